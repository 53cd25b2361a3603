// The import operation alone: its outcomes for each kind of text, on a serial queue over an in-memory store.
#include "NetworkTestSupport.h"

#include "Base/Model/EventModel.h"
#include "Base/Model/HVEvent.h"
#include "Base/Network/HVEventParser.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"


namespace {

// Keeps the order of the callbacks and copies the parser's results while it is reporting, so a
// test can compare them once the import is over.
struct ParserResults : HVEventParserDelegate {
    std::vector<std::string> calls;
    std::optional<std::string> error;
    std::set<std::string> filesToLoad;
    bool collected = false;
    // Called as the import is about to save, on the main thread while the import waits.
    std::function<void(HVEventParser&)> onWillSave;
    void eventParserWillSave(HVEventParser& parser) override {
        // Recorded before the hook runs, so the call is listed even when the hook cancels the
        // import.
        calls.push_back("willSave");
        if (onWillSave)
            onWillSave(parser);
    }
    void eventParserDidSave(HVEventParser&) override { calls.push_back("didSave"); }
    void eventParserSucceded(HVEventParser& parser) override {
        calls.push_back("succeeded");
        // Read on success only; after a failure or a cancellation both fields keep their initial
        // values.
        collected = parser.collectsFiles();
        filesToLoad = parser.filesToLoad();
    }
    void eventParserFailed(HVEventParser& parser) override {
        calls.push_back("failed");
        error = parser.error();
    }
};

} // namespace

// One coordinator serves all imports of a test, so a later import finds what an earlier one saved.
// GoogleTest builds a new fixture for each test, which therefore begins with an empty store.
class EventParserTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        coordinator = store::Coordinator::create(eventModel());
        ASSERT_TRUE(coordinator->addInMemoryStore());
    }

    // Runs one import to its report.
    std::shared_ptr<ParserResults> import(std::optional<std::string> eventText,
                                          std::optional<std::string> modulesText) {
        auto results = std::make_shared<ParserResults>();
        auto parser = std::make_shared<HVEventParser>(42, std::move(eventText), std::move(modulesText), "1.1",
                                                      coordinator);
        // The delegate is set before the parser is queued, since the operation may begin at once.
        parser->setDelegate(results);
        queue.addOperation(parser);
        // The results are complete only once the queue has settled. EXPECT is used because
        // GoogleTest's fatal ASSERT cannot appear in a function that returns a value.
        EXPECT_TRUE(settled());
        return results;
    }

    // Reads through a new context on each call, so the answer comes from what was saved. Returns
    // null when the store holds no event.
    std::shared_ptr<HVEvent> storedEvent() {
        auto context = store::Context::create(coordinator);
        auto events = context->fetch(store::FetchRequest("HVEvent"));
        // Keeps the context alive while the caller uses the returned event; the next call replaces
        // it.
        keep = context;
        return events.empty() ? nullptr : std::dynamic_pointer_cast<HVEvent>(events.front());
    }

    std::shared_ptr<store::Coordinator> coordinator;
    std::shared_ptr<store::Context> keep;
    fnd::OperationQueue queue{1};
};

// The cases share one store and must stay in this order. The first needs it to be empty, and the
// later ones with modules alone need the event saved before them.
TEST_F(EventParserTest, OutcomesOfEachKindOfText) {
    const std::string event = R"({"event":{"version":3,"data":{"id":42,"name":"Fair","version":3}}})";
    // Modules read a kind at a time fail as the whole text's reading does, before anything is saved.
    const std::string brokenKind = R"({"version":15,"modules":{"menu":[],"info":[{"id":"1",]}}})";
    // The expected message is taken from the JSON reader itself, so the test does not depend on
    // its wording. It must not be empty, or the last case would compare little more than the fixed
    // prefix.
    std::string wholeError;
    fnd::parseJSON(brokenKind, wholeError);
    ASSERT_FALSE(wholeError.empty());
    // The error is a prefix of the expected message. The version is the one in the store after the
    // case, also after a failure, and is left unchecked when empty.
    struct Case {
        std::string name;
        std::optional<std::string> eventText, modulesText;
        std::optional<std::string> error; // nothing: success
        std::optional<int> modulesVersion;
    };
    // The stored version runs through the table: 9 is saved by the third case and survives the
    // codes 403, 400 and 500, "{}" with new modules raises it to 12, and the escaped key to 14.
    // The broken text carries 15 and leaves 14. Codes 403 and 400 still count as success, while
    // 500 fails.
    const std::vector<Case> cases = {
        {"modules without any event", std::nullopt, R"({"version":2,"modules":{}})",
         "HVEventParser cannot parse No event available for modules parsing.", std::nullopt},
        {"event text not JSON", "not json", std::nullopt,
         "HVEventParser cannot parse Invalid JSON: Problem while parsing an atom starting with the letter 'n' "
         "(at byte 1 of 8) near: not json",
         std::nullopt},
        {"event and modules", event, R"({"version":9,"modules":{}})", std::nullopt, 9},
        {"forbidden modules change nothing", std::nullopt, R"({"error":{"code":403}})", std::nullopt, 9},
        {"bad request modules change nothing", std::nullopt, R"({"error":{"code":400,"devMsge":"x"}})",
         std::nullopt, 9},
        {"server error modules", std::nullopt, R"({"error":{"code":500,"devMsge":"Modules broken"}})",
         "HVEventParser cannot parse Modules broken", 9},
        {"server error without message still fails", std::nullopt, R"({"error":{"code":500}})",
         "HVEventParser cannot parse (no description)", 9},
        {"empty event object keeps the event for its modules", "{}", R"({"version":12,"modules":{}})",
         std::nullopt, 12},
        {"modules text not an object", std::nullopt, "[1,2]",
         "HVEventParser cannot parse HVEventParser cannot parse", 12},
        {"modules whose keys need unescaping", std::nullopt, R"({"version":14,"mod\u0075les":{}})", std::nullopt,
         14},
        {"a malformed kind of modules", std::nullopt, brokenKind,
         "HVEventParser cannot parse " + wholeError + " near: ", 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto results = import(c.eventText, c.modulesText);
        if (c.error) {
            // A failure is the only call: the import stops before it announces a save.
            EXPECT_EQ(results->calls, std::vector<std::string>{"failed"});
            // Cut to the expected length, so text after "near: " is not compared. A missing error
            // becomes an empty string and fails the comparison.
            EXPECT_EQ(results->error.value_or("").substr(0, c.error->size()), *c.error);
        } else {
            EXPECT_EQ(results->calls, (std::vector<std::string>{"willSave", "didSave", "succeeded"}));
        }
        if (c.modulesVersion) {
            ASSERT_TRUE(storedEvent());
            EXPECT_EQ(storedEvent()->modulesVersionValue(), *c.modulesVersion);
        }
    }
}

// Runs the same event text under two configurations, with an import of modules alone in between.
TEST_F(EventParserTest, OnlyAnEventTextCollectsFiles) {
    const std::string event =
        R"({"event":{"version":3,"data":{"id":42,"splash":"http://h.test/a.png,http://h.test/b.png"},)"
        R"("ressources":{"load":["http://h.test/icon.png"]}}})";
    auto results = import(event, std::nullopt);
    ASSERT_EQ(results->calls.back(), "succeeded");
    EXPECT_TRUE(results->collected);
    // A single-event build prefetches no splash images of its own.
    EXPECT_EQ(results->filesToLoad, std::set<std::string>{"http://h.test/icon.png"});

    // Works only because the import above saved an event; modules without one are refused.
    results = import(std::nullopt, R"({"version":3,"modules":{}})");
    ASSERT_EQ(results->calls.back(), "succeeded");
    EXPECT_FALSE(results->collected);

    // The catalogue build fetches every splash image of the event.
    fnd::Value info = NetworkTest::info(server->baseURL());
    // The section is taken out, changed and set back into the whole. Without "eventId" the
    // configuration describes the catalogue build, and it has to be current before the next
    // import.
    fnd::Value sarvik = info["Sarvik"];
    sarvik.remove("eventId");
    info.set("Sarvik", sarvik);
    config = std::make_shared<HVAppConfig>(info);
    HVAppConfig::setCurrent(config);
    results = import(event, std::nullopt);
    ASSERT_EQ(results->calls.back(), "succeeded");
    // The text is unchanged, so the two additional files come from the configuration alone: the
    // splash value is split at its comma into a.png and b.png.
    EXPECT_EQ(results->filesToLoad, (std::set<std::string>{"http://h.test/icon.png", "http://h.test/a.png",
                                                           "http://h.test/b.png"}));
}

// Covers two moments of cancelling: before the operation is queued, and inside the callback that
// precedes the save.
TEST_F(EventParserTest, ACancelledImportReportsNothing) {
    auto results = std::make_shared<ParserResults>();
    auto parser = std::make_shared<HVEventParser>(42, R"({"event":{"version":3,"data":{"id":42}}})",
                                                  std::nullopt, "1.1", coordinator);
    parser->setDelegate(results);
    parser->cancel();
    queue.addOperation(parser);
    ASSERT_TRUE(settled());
    // Not even a failure is reported for an import cancelled before it ran.
    EXPECT_TRUE(results->calls.empty());
    EXPECT_FALSE(storedEvent());

    // Cancelled as it is about to save: nothing is saved either.
    results = std::make_shared<ParserResults>();
    // The import waits while this runs, so the cancellation is in place before it goes on to save.
    results->onWillSave = [](HVEventParser& saving) { saving.cancel(); };
    parser = std::make_shared<HVEventParser>(42, R"({"event":{"version":3,"data":{"id":42}}})", std::nullopt,
                                             "1.1", coordinator);
    parser->setDelegate(results);
    queue.addOperation(parser);
    ASSERT_TRUE(settled());
    // The announcement had already gone out, but neither a save, a success nor a failure follows
    // it.
    EXPECT_EQ(results->calls, std::vector<std::string>{"willSave"});
    EXPECT_FALSE(storedEvent());
}
