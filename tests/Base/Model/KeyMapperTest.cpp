/*
 * Checks how a parsing method is chosen for an API version and how the members of a JSON
 * dictionary are copied onto the properties of an object. Two small helpers make the effects
 * visible: one keeps named properties in a map and can refuse a value, the other records which
 * calls reached it and with what version. Option tables then rename, ignore or transform members
 * on the way, and the last test requests such tables from several threads at once.
 */
#include "Base/Model/KeyMapper.h"
#include "Base/Model/JSONVersioning.h"
#include "Platform/Foundation/Value.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <map>
#include <thread>

using fnd::Value;

namespace {

// Properties by name; "count" takes numbers only.
class Target : public MapperTarget {
public:
    // "name" starts as "old", so a property left alone can be told from one that was cleared. The
    // transparent std::less<> lets find() take a string_view without building a string.
    std::map<std::string, Value, std::less<>> properties{{"name", Value("old")},
                                                         {"lat", Value()},
                                                         {"lattitude", Value()},
                                                         {"count", Value()},
                                                         {"start", Value()}};
    std::string_view className() const override { return "Target"; }
    bool hasProperty(std::string_view key) const override { return properties.find(key) != properties.end(); }
    bool setValueForKey(std::string_view key, const Value& value, std::string& failure) override {
        // Null is accepted for "count", so clearing it works; other values that are not numbers
        // are refused. The text put in failure ends up in the mapper's error message.
        if (key == "count" && !value.isNull() && !value.isNumber()) {
            failure = "count takes a number";
            return false;
        }
        // Dereferences the result of find() unchecked, so a key must have passed hasProperty()
        // before it gets here.
        properties.find(key)->second = value;
        return true;
    }
};

// Target of the version dispatch. Each call adds a label, the tag followed by the JSON text,
// together with the version the method was given.
class Parsed {
public:
    std::vector<std::pair<std::string, unsigned>> calls;
    // A null tag and a value without text both become "nil", so empty arguments still show up in
    // the label and in their order.
    bool v3(const Value& json, const char* tag, unsigned version, std::optional<HVError>*) {
        calls.emplace_back(std::string(tag ? tag : "nil") + json.textOr("nil"), version);
        return true;
    }
    bool v4(const Value& json, const char* tag, unsigned version, std::optional<HVError>*) {
        calls.emplace_back(std::string(tag ? tag : "nil") + json.textOr("nil"), version);
        return true;
    }
    using Method = bool (Parsed::*)(const Value&, const char*, unsigned, std::optional<HVError>*);
    bool parse(std::initializer_list<VersionedMethod<Method>> methods, unsigned version,
               std::optional<HVError>* error) {
        // The fixed arguments "j" and "t" give the label "tj", because the tag is written first.
        return invokeParsingMethod(*this, "Parsed", methods, version, error, Value("j"), "t");
    }
};

} // namespace

TEST(VersionedDispatch, FallsBackFromFourDownToThreeOnly) {
    Parsed p;
    std::optional<HVError> error;
    // Version 5 with only a method for 3 falls back to it, and the method is told 3, not the 5
    // that was asked for, as the recorded calls show.
    EXPECT_TRUE(p.parse({{3, &Parsed::v3}}, 5, &error));
    EXPECT_TRUE(p.parse({{3, &Parsed::v3}, {4, &Parsed::v4}}, 4, &error));
    EXPECT_EQ(p.calls, (std::vector<std::pair<std::string, unsigned>>{{"tj", 3}, {"tj", 4}}));

    // The fallback goes down only: a request for 2 does not reach up to the method for 3, nor a
    // request for 3 to the one for 4.
    EXPECT_FALSE(p.parse({{3, &Parsed::v3}}, 2, &error));
    EXPECT_EQ(error->code(), 110);
    EXPECT_EQ(error->localizedDescription(), "Parsed has no selector for API 2");
    EXPECT_FALSE(p.parse({{4, &Parsed::v4}}, 3, &error));
    EXPECT_EQ(error->localizedDescription(), "Parsed has no selector for API 3");
    // No error out-parameter: the failure is still reported, without a fault.
    EXPECT_FALSE(p.parse({{4, &Parsed::v4}}, 3, nullptr));
    // The failed requests called nothing, so the two earlier calls remain the only ones.
    EXPECT_EQ(p.calls.size(), 2u);
}

TEST(VersionedDispatch, EmptyArgumentsKeepTheirPlace) {
    Parsed p;
    std::optional<HVError> error;
    Parsed::Method m = &Parsed::v3;
    EXPECT_TRUE(invokeParsingMethod(p, "Parsed", {VersionedMethod<Parsed::Method>{3, m}}, 3, &error, Value(),
                                    static_cast<const char*>(nullptr)));
    EXPECT_EQ(p.calls.back().first, "nilnil");
}

TEST(KeyMapper, ClearsSetsAndIgnoresUnknownOrNestedMembers) {
    // One payload and the value "name" should have after it is mapped over "old".
    struct Case {
        Value json;
        Value expectedName;
    };
    // Empty text and null clear the property, while an unknown key, an array or a dictionary
    // leaves it alone. The mapping succeeds for all six, so a skipped member is no failure.
    for (const auto& c : {Case{Value::dictionary({{"name", ""}}), Value()},
                          Case{Value::dictionary({{"name", nullptr}}), Value()},
                          Case{Value::dictionary({{"name", "Hall"}}), Value("Hall")},
                          Case{Value::dictionary({{"other", "x"}}), Value("old")},
                          Case{Value::dictionary({{"name", Value::array({1})}}), Value("old")},
                          Case{Value::dictionary({{"name", Value::dictionary({{"a", 1}})}}), Value("old")}}) {
        // A new target for each case, so that finding "old" really means nothing was written.
        Target t;
        std::optional<HVError> error;
        EXPECT_TRUE(mapper::mapToObject(c.json, t, nullptr, 3, &error)) << c.json.description();
        EXPECT_EQ(t.properties["name"], c.expectedName) << c.json.description();
    }
}

TEST(KeyMapper, OptionsRenameIgnoreAndTransform) {
    // The table is keyed by the JSON member, not by the property: "lat" in the payload is written
    // to "lattitude".
    MapperOptionTable options{{"lat", MapperOptions::renamed("lattitude")},
                              {"name", MapperOptions::ignored()},
                              {"start", MapperOptions::transformer(transformers::date(4))},
                              {"count", MapperOptions::transformer(transformers::point())}};
    Target t;
    // Both start with a value, so the test can tell overwriting and clearing from doing nothing.
    t.properties["start"] = Value(fnd::Date(1));
    t.properties["count"] = Value(3);
    std::optional<HVError> error;
    ASSERT_TRUE(mapper::mapToObject(
        Value::dictionary({{"lat", 48.8}, {"name", "ignored"}, {"start", 1400659200999}, {"count", "bad"}}),
        t, &options, 4, &error));
    EXPECT_EQ(t.properties["lattitude"], Value(48.8));
    EXPECT_TRUE(t.properties["lat"].isNull());
    EXPECT_EQ(t.properties["name"], Value("old"));
    // Milliseconds become whole seconds by cutting off the rest: 1400659200999 / 1000 is
    // 1400659200.999, and rounding would give 1400659201.
    EXPECT_EQ(t.properties["start"], Value(fnd::Date(1400659200)));
    // A transformer that gives nothing clears the property.
    EXPECT_TRUE(t.properties["count"].isNull());
}

TEST(KeyMapper, RefusedValueFailsWithCannotMapAndStopsThere) {
    Target t;
    std::optional<HVError> error;
    // "count" comes before "name" both as written and in alphabetical order, so "name" keeps its
    // old value because the mapper stopped at the refusal.
    EXPECT_FALSE(
        mapper::mapToObject(Value::dictionary({{"count", "12"}, {"name", "after"}}), t, nullptr, 3, &error));
    EXPECT_EQ(error->code(), 110);
    EXPECT_EQ(error->localizedDescription(),
              "cannot map 12 to key count of object Target\nexception : count takes a number");
    EXPECT_EQ(t.properties["name"], Value("old"));
    // The error pointer may be null; the refusal then shows in the return value alone.
    EXPECT_FALSE(mapper::mapToObject(Value::dictionary({{"count", "12"}}), t, nullptr, 3, nullptr));
}

TEST(KeyMapper, ImageListsExpandPartByPart) {
    // Addresses without a variant query stand for themselves; a text that is no address expands to nothing.
    EXPECT_EQ(mapper::transformedValueForVariableRatioImageWithValue("http://h/a.png,http://h/b.png", 4),
              "http://h/a.png,http://h/b.png");
    // The dropped part leaves no empty entry or stray comma behind.
    EXPECT_EQ(mapper::transformedValueForVariableRatioImageWithValue("a.png,http://h/b.png", 4),
              "http://h/b.png");
    // The image option also names its destination: the target has no "icon" property, and the
    // address lands in "name".
    MapperOptionTable options{{"icon", MapperOptions::image("name")}};
    Target t;
    ASSERT_TRUE(
        mapper::mapToObject(Value::dictionary({{"icon", "http://h/i.png"}}), t, &options, 3, nullptr));
    EXPECT_EQ(t.properties["name"], Value("http://h/i.png"));
}

TEST(KeyMapper, OptionTablesAreBuiltOncePerVersionAcrossThreads) {
    // Static, so the lambda can count without a capture; atomic, because it may run on several
    // threads.
    static std::atomic<int> built{0};
    VersionedOptionTables tables([](unsigned version) {
        ++built;
        return MapperOptionTable{{"start", MapperOptions::transformer(transformers::date(version))}};
    });
    std::vector<std::thread> threads;
    // Sized before the threads start. Each thread writes only its own element, so the vector needs
    // no lock.
    std::vector<const MapperOptionTable*> seen(8);
    // The index is captured by value because the loop goes on changing i while threads run. Odd
    // indices ask for version 3, even ones for 4.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = &tables.forVersion(i % 2 ? 3 : 4); });
    for (auto& thread : threads)
        thread.join();
    // Eight requests for two versions must run the builder twice, not eight times.
    EXPECT_EQ(built, 2);
    auto* v3 = &tables.forVersion(3);
    auto* v4 = &tables.forVersion(4);
    EXPECT_NE(v3, v4);
    // The addresses seen in the threads are still those returned now, so building one version's
    // table does not move the other's.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(seen[i], i % 2 ? v3 : v4);
    // Casting to a reference throws if the transformer is of another type, which fails the test
    // without a null check.
    auto& dateTransformer = dynamic_cast<const HVNSDateTransformer&>(*v4->find("start")->valueTransformer);
    EXPECT_EQ(dateTransformer.version(), 4u);
}
