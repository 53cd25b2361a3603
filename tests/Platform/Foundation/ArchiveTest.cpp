/*
 * Checks that values, sets, dictionaries and application objects survive being archived to bytes
 * and read back, and that bad input gives an error text instead of a value. Evaluator stands for
 * the objects: encode writes its fields under keys and the decoding constructor reads the same
 * keys, so the two must change together. roundTrip carries a value through both directions. A
 * class has to be registered under its archive name before its objects can be read, so the tests
 * that use Evaluator register it first.
 */
#include "Platform/Foundation/Archive.h"

#include <gtest/gtest.h>

#include <set>

using fnd::Archived;
using fnd::Value;

namespace {

// An application object shaped like the ones the application archives: scalars, a list, an optional date.
class Evaluator : public fnd::Archivable {
public:
    Evaluator(std::string id, std::int64_t count, std::vector<std::string> actions,
              std::optional<fnd::Date> changed)
        : id(std::move(id)), count(count), actions(std::move(actions)), changed(changed) {}
    explicit Evaluator(const fnd::KeyedDecoder& coder)
        : id(coder.decodeValue("triggerId").asText()), count(coder.decodeValue("count").asInt()),
          actions(coder.decode("triggerActions").texts()) {
        // encode leaves this key out when there is no date, so the presence of the key is what
        // tells an empty optional from a date.
        if (coder.contains("changed"))
            changed = coder.decodeValue("changed").asDate();
        // There is no contains check here although encode omits the key for an empty child;
        // objects without one, such as "7" below, must still decode.
        child = coder.decodeObject<Evaluator>("child");
    }
    // This must equal the name given to registerArchivableClass, or reading the object back fails.
    std::string archiveClassName() const override { return "TestEvaluator"; }
    void encode(fnd::KeyedEncoder& coder) const override {
        coder.encode("triggerId", id);
        coder.encode("count", count);
        coder.encode("triggerActions", Archived::arrayOf(actions));
        if (changed)
            coder.encode("changed", *changed);
        // Encoding the child runs its own encode in turn, so the depth of the archive follows the
        // chain of children.
        if (child)
            coder.encode("child", child);
    }

    std::string id;
    std::int64_t count = 0;
    std::vector<std::string> actions;
    std::optional<fnd::Date> changed;
    std::shared_ptr<Evaluator> child;
};

Archived roundTrip(const Archived& root) {
    std::string error;
    const fnd::Bytes bytes = fnd::archive(root, &error);
    EXPECT_EQ(error, "");
    auto back = fnd::unarchive(bytes, &error);
    EXPECT_TRUE(back) << error;
    // The failure is already reported above; a null value lets the caller go on without reading an
    // empty optional.
    return back ? *back : Archived();
}

} // namespace

TEST(Archive, SetsOfTextsReadBackExactly) {
    const std::set<std::string> beacons{"B9407F30-F5F8-466E-AFF9-25556B57FE6D_1_2", "UUID_10_20"};
    const Archived back = roundTrip(Archived::setOf(beacons));
    EXPECT_EQ(back.kind(), Archived::Kind::Set);
    const auto texts = back.texts();
    // Comparing as std::set keeps the check independent of the order in which the texts come back.
    EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()), beacons);
    EXPECT_EQ(Archived::set({"a", "b", "a"}).items().size(), 2u);
    // 1 and 1.0 count as one element and true as another, which makes two.
    EXPECT_EQ(Archived::set({1, 1.0, true}).items().size(), 2u) << "a boolean is not the number 1 here";
}

TEST(Archive, DictionaryOfSetsOfObjectsReadsBackExactly) {
    fnd::registerArchivableClass<Evaluator>("TestEvaluator");
    auto first =
        std::make_shared<Evaluator>("7", 3, std::vector<std::string>{"hv://a", "hv://b"}, fnd::Date(1.5e9));
    auto second = std::make_shared<Evaluator>("8", 0, std::vector<std::string>{}, std::nullopt);
    second->child = std::make_shared<Evaluator>("9", -1, std::vector<std::string>{"x"}, std::nullopt);
    // "42" lists one object twice and "43" is an empty set, which has to come back as a set and
    // not as null or a missing key.
    const Archived root = Archived::dictionary({
        {"42", Archived::setOf(std::vector<std::shared_ptr<Evaluator>>{first, second, first})},
        {"43", Archived::set({})},
    });
    EXPECT_EQ(root.find("42")->items().size(), 2u) << "the same object twice is one element of a set";

    const Archived back = roundTrip(root);
    ASSERT_EQ(back.kind(), Archived::Kind::Dictionary);
    ASSERT_EQ(back.entries().size(), 2u);
    EXPECT_EQ(back.entries()[0].first, "42");
    // The checks by position below rely on the set keeping its insertion order through the
    // archive.
    const auto evaluators = back.find("42")->objectsAs<Evaluator>();
    ASSERT_EQ(evaluators.size(), 2u);
    EXPECT_EQ(evaluators[0]->id, "7");
    EXPECT_EQ(evaluators[0]->count, 3);
    EXPECT_EQ(evaluators[0]->actions, (std::vector<std::string>{"hv://a", "hv://b"}));
    EXPECT_EQ(evaluators[0]->changed, fnd::Date(1.5e9));
    EXPECT_EQ(evaluators[1]->changed, std::nullopt);
    ASSERT_TRUE(evaluators[1]->child);
    EXPECT_EQ(evaluators[1]->child->id, "9");
    EXPECT_EQ(back.find("43")->kind(), Archived::Kind::Set);
    EXPECT_TRUE(back.find("43")->items().empty());
}

TEST(Archive, PlainValuesReadBackWithTheirTypes) {
    // The inner dictionary uses a key with a dollar sign, like the archive's own $archiver and
    // $top; it must come back as plain data and not be taken for an object.
    const Value plain = Value::dictionary({
        {"token", "abc"},
        {"n", 5},
        {"r", 0.5},
        {"flag", false},
        {"when", fnd::Date(10)},
        {"bytes", fnd::Bytes{1, 2}},
        {"list", Value::array({Value::dictionary({{"$class", "not an object"}}), "x"})},
    });
    const Archived back = roundTrip(plain);
    EXPECT_EQ(back.toValue(), plain);
    EXPECT_TRUE(back.toValue()["flag"].isBool());
    EXPECT_TRUE(back.toValue()["r"].isReal());
    EXPECT_TRUE(roundTrip(Archived()).isNull());
    EXPECT_EQ(roundTrip(Archived::array({Archived(), 1})).items()[0].isNull(), true);
}

TEST(Archive, DamagedOrUnknownArchivesGiveAnError) {
    struct Unregistered : fnd::Archivable {
        std::string archiveClassName() const override { return "NeverRegistered"; }
        void encode(fnd::KeyedEncoder&) const override {}
    };
    // Writing an object of an unregistered class succeeds; only reading it back fails.
    const fnd::Bytes unknown = fnd::archive(Archived(std::make_shared<Unregistered>()));
    ASSERT_FALSE(unknown.empty());
    const std::string notArchive = "<plist><dict><key>a</key><integer>1</integer></dict></plist>";
    // This one carries the archiver's name, but its $top is an empty array.
    const std::string untagged = "<plist><dict><key>$archiver</key><string>fnd.KeyedArchive</string>"
                                 "<key>$top</key><array/></dict></plist>";
    const fnd::Bytes cases[] = {
        unknown,
        fnd::Bytes{'x', 'y'},
        fnd::Bytes(notArchive.begin(), notArchive.end()),
        fnd::Bytes(untagged.begin(), untagged.end()),
        fnd::Bytes(),
    };
    for (const auto& bytes : cases) {
        // A new text for each case keeps a message from an earlier case from satisfying the check.
        std::string error;
        EXPECT_FALSE(fnd::unarchive(bytes, &error));
        EXPECT_TRUE(error.starts_with("Invalid archive: ")) << error;
    }
    std::string error;
    fnd::unarchive(unknown, &error);
    EXPECT_NE(error.find("NeverRegistered"), std::string::npos) << error;
}

TEST(Archive, AnObjectThatHoldsItselfFailsInsteadOfRecursingForever) {
    fnd::registerArchivableClass<Evaluator>("TestEvaluator");
    auto loop = std::make_shared<Evaluator>("loop", 0, std::vector<std::string>{}, std::nullopt);
    loop->child = loop;
    std::string error;
    EXPECT_TRUE(fnd::archive(Archived(loop), &error).empty());
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
    // The object owns itself through child; without this reset its count would never reach zero
    // and it would not be destroyed.
    loop->child.reset();
}
