/*
 * Tests how a beacon module imports triggers from JSON and mirrors them as evaluators in the user
 * defaults, in a dictionary keyed by event id. An import refreshes the entry of its own event,
 * resetTriggersDictionary() drops evaluators whose trigger is gone, and updateTriggersDictionary()
 * lets a caller change the stored dictionary as one step. The tests look at the result by decoding
 * it again through evaluators(). The set of beacons in range is stored separately and has its own
 * round trip.
 */
#include "Base/Model/HVBeaconModule.h"
#include "Base/Model/HVBeaconTrigger.h"
#include "Base/Model/HVBeaconTriggerEvaluator.h"
#include "ModelTestSupport.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

class BeaconModuleTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // One defaults file for this test process, emptied for each test.
        const char* root = std::getenv("SARVIK_TEST_TMP");
        auto folder = std::filesystem::path(root && *root ? root : "/tmp") / "BaseModel";
        std::filesystem::create_directories(folder);
        fnd::UserDefaults::setStandardPath(
            (folder / ("beacons-" + std::to_string(::getpid()) + ".plist")).string());
        // The defaults are shared by the process, so a flag or dictionary left by a previous test
        // would make exists() or a decode succeed here.
        auto& defaults = fnd::UserDefaults::standard();
        for (const char* key :
             {HVBeaconModule::existKey, HVBeaconModule::beaconsKey, HVBeaconModule::triggersKey})
            defaults.removeObjectForKey(key);
        // The event id becomes the key 42 of the stored dictionary, which the tests pass to
        // evaluators().
        event->setIdValue(42);
        module = HVBeaconModule::insertInManagedObjectContext(*context);
        module->setEvent(event);
    }

    // The evaluators stored for an event, by trigger id.
    std::map<std::string, std::shared_ptr<HVBeaconTriggerEvaluator>> evaluators(const std::string& eventKey) {
        // The dictionary is decoded on each call, so a result obtained earlier does not follow a
        // later import and must be fetched again.
        std::map<std::string, std::shared_ptr<HVBeaconTriggerEvaluator>> found;
        auto dictionary = HVBeaconModule::decodeTriggersDictionary();
        if (!dictionary)
            return found;
        if (const auto* set = dictionary->find(eventKey))
            for (const auto& evaluator : set->objectsAs<HVBeaconTriggerEvaluator>())
                found[evaluator->triggerId] = evaluator;
        return found;
    }

    std::shared_ptr<HVBeaconModule> module;
};

} // namespace

TEST_F(BeaconModuleTest, ImportMirrorsTriggersIntoTheUserDefaults) {
    EXPECT_FALSE(HVBeaconModule::exists());
    // White space and the doubled && are gone in the stored evaluator, the empty triggerCount
    // becomes nullopt, and the empty link is left out, so three actions give two.
    ASSERT_TRUE(module->parseJSON(json(R"js({"elements":{"list":[
        {"_id":"t1","name":"Hall","triggerAction":" beacon(A) &&\n interval(60) ","triggerCount":"",
         "actions":["sarvik://h/42/notification?q=1","","sarvik://h/42/schedulerNow"]},
        {"_id":"t2","triggerAction":"beacon(B) || beacon(C)"}]}})js"),
                                  &parser, 4, &error));
    EXPECT_TRUE(HVBeaconModule::exists());
    ASSERT_EQ(module->triggers().size(), 2u);

    auto stored = evaluators("42");
    ASSERT_EQ(stored.size(), 2u);
    const auto& hall = *stored["t1"];
    EXPECT_EQ(hall.triggerName, "Hall");
    EXPECT_EQ(hall.triggerAction, "beacon(A)&interval(60)");
    EXPECT_FALSE(hall.triggerCount);
    EXPECT_EQ(hall.triggerActions,
              (std::vector<std::string>{"sarvik://h/42/notification?q=1", "sarvik://h/42/schedulerNow"}));
    EXPECT_EQ(stored["t2"]->triggerAction, "beacon(B)|beacon(C)");

    // The same JSON again updates in place; a deleted trigger goes but its evaluator stays until a reset.
    ASSERT_TRUE(module->parseJSON(
        json(R"({"elements":{"delete":["t2","nope"],"list":[{"_id":"t1","name":"Hall 2"}]}})"), &parser, 4,
        &error));
    // Absent keys keep their values: the second JSON has no actions for t1, and its two stay. The
    // unknown id nope in the delete list is passed over.
    ASSERT_EQ(module->triggers().size(), 1u);
    EXPECT_EQ(module->triggers().front()->sortedActions().size(), 2u);
    stored = evaluators("42");
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored["t1"]->triggerName, "Hall 2");

    module->resetTriggersDictionary();
    stored = evaluators("42");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored.count("t1"));
}

TEST_F(BeaconModuleTest, ImportRestartsCountsButKeepsOtherEvents) {
    ASSERT_TRUE(module->parseJSON(json(R"({"elements":{"list":[{"_id":"t1"}]}})"), &parser, 4, &error));
    HVBeaconModule::updateTriggersDictionary([this](fnd::Archived& dictionary) {
        for (const auto& entry : dictionary.entries())
            for (const auto& evaluator : entry.second.objectsAs<HVBeaconTriggerEvaluator>()) {
                evaluator->count = 3;
                evaluator->changed = fnd::Date(5);
            }
        auto other = std::make_shared<HVBeaconTriggerEvaluator>(*module->triggers().front());
        other->triggerId = "elsewhere";
        // Evaluators are shared pointers and can be changed in place, but a new event needs the
        // entries copied, extended and made into a new dictionary. Assigning that to the reference
        // is what gets it stored.
        auto entries = dictionary.entries();
        entries.emplace_back("7", fnd::Archived::set(std::vector<fnd::Archived>{fnd::Archived(other)}));
        dictionary = fnd::Archived::dictionary(entries);
    });
    EXPECT_EQ(evaluators("42")["t1"]->count, 3);
    EXPECT_EQ(evaluators("42")["t1"]->changed, fnd::Date(5));

    // Even JSON without elements rebuilds the evaluators of event 42 from its triggers, which sets
    // count to 0 and clears changed. Event 7 is carried over.
    ASSERT_TRUE(module->parseJSON(json("{}"), &parser, 4, &error));
    EXPECT_EQ(evaluators("42")["t1"]->count, 0);
    EXPECT_FALSE(evaluators("42")["t1"]->changed);
    EXPECT_EQ(evaluators("7").count("elsewhere"), 1u);
}

TEST_F(BeaconModuleTest, ConcurrentReadChangeWriteLosesNoUpdate) {
    ASSERT_TRUE(module->parseJSON(json(R"({"elements":{"list":[{"_id":"t1"}]}})"), &parser, 4, &error));
    // Two threads make 20 updates each on the same evaluator. Read, change and write must form one
    // step: if both read 5 and both write 6, one update is lost and the sum stays below 40.
    auto bump = [] {
        for (int i = 0; i < 20; ++i)
            HVBeaconModule::updateTriggersDictionary([](fnd::Archived& dictionary) {
                for (const auto& entry : dictionary.entries())
                    for (const auto& evaluator : entry.second.objectsAs<HVBeaconTriggerEvaluator>())
                        ++evaluator->count;
            });
    };
    std::thread other(bump);
    bump();
    other.join();
    EXPECT_EQ(evaluators("42")["t1"]->count, 40);
}

TEST_F(BeaconModuleTest, BeaconsInRangeRoundTrip) {
    std::vector<std::string> lines;
    // The former sink is put back before the lines are compared, since this one refers to a local
    // vector.
    auto previous = fnd::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_TRUE(HVBeaconModule::decodeBeacons().empty());
    HVBeaconModule::encodeBeacons({"UUID_1_2", "UUID_1_3"});
    EXPECT_EQ(HVBeaconModule::decodeBeacons(), (std::set<std::string>{"UUID_1_2", "UUID_1_3"}));
    fnd::setLogSink(previous);
    EXPECT_EQ(lines, (std::vector<std::string>{"No beacon to restore.", "Saved beacons: UUID_1_2, UUID_1_3.",
                                               "Restored beacons: UUID_1_2, UUID_1_3."}));
}

TEST_F(BeaconModuleTest, BadElementsFailWithoutRefreshing) {
    // The number 5 as a name fails the whole import. Although the first element is valid, neither
    // the exist flag nor the dictionary is written.
    EXPECT_FALSE(module->parseJSON(json(R"({"elements":{"list":[{"_id":"a"},{"_id":"b","name":5}]}})"),
                                   &parser, 4, &error));
    EXPECT_FALSE(HVBeaconModule::exists());
    EXPECT_FALSE(HVBeaconModule::decodeTriggersDictionary());
    EXPECT_FALSE(module->parseJSON(json("7"), &parser, 4, &error));
}
