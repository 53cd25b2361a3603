/*
 * Exercises a value type that holds null, booleans, integers, reals, texts, dates, bytes, arrays
 * or dictionaries, through its typed readings, container edits, equality and text output. Strict
 * readings answer a fallback for the wrong type, while the lenient ones at the end parse texts.
 * Copies share storage until one of them is changed, so several tests edit a copy and then look at
 * the original. The packed, shared-text and release-run tests make many values, keep a sparse
 * sample and often destroy it on another thread, since storage has to outlive both its neighbours
 * and the thread that made it.
 */
#include "Platform/Foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using fnd::Value;

TEST(Value, ScalarsReadAsTheirTypeAndFallBackOnTheWrongOne) {
    const Value null;
    EXPECT_TRUE(null.isNull());
    // The argument is what comes back when the type does not fit; without one, the text and array
    // readings give an empty result.
    EXPECT_EQ(null.asInt(7), 7);
    EXPECT_EQ(null.asText(), "");
    EXPECT_TRUE(null.asArray().empty());

    const Value integer(42);
    EXPECT_TRUE(integer.isInteger());
    EXPECT_TRUE(integer.isNumber());
    EXPECT_EQ(integer.asInt(), 42);
    EXPECT_DOUBLE_EQ(integer.asReal(), 42.0);
    EXPECT_TRUE(integer.asBool());
    EXPECT_EQ(integer.asText(), "");
    EXPECT_EQ(integer.textOr("none"), "none");

    const Value text("42");
    EXPECT_TRUE(text.isText());
    EXPECT_EQ(text.asText(), "42");
    EXPECT_EQ(text.asInt(-1), -1) << "texts never read as numbers";
    EXPECT_FALSE(text.asBool());

    const Value date(fnd::Date(5));
    EXPECT_EQ(date.asDate(), fnd::Date(5));
    EXPECT_EQ(date.asReal(-1), -1);
    EXPECT_EQ(Value(3).asDate(fnd::Date(9)), fnd::Date(9));
}

// A fallback is for a wrong type, not for a false or zero reading: false read with fallback 5
// gives 0, and 0 read with fallback true gives false.
TEST(Value, BooleansCountAsNumbers) {
    EXPECT_EQ(Value(true).asInt(), 1);
    EXPECT_EQ(Value(false).asInt(5), 0);
    EXPECT_DOUBLE_EQ(Value(true).asReal(), 1.0);
    EXPECT_TRUE(Value(true).isNumber());
    EXPECT_FALSE(Value(0).asBool(true));
    EXPECT_TRUE(Value(0.5).asBool());
    EXPECT_NE(Value(true), Value(1)) << "booleans equal only booleans";
}

// Fractions drop toward zero, so -2.9 gives -2 and not -3. A plain C++ cast of 1e300 to a 64-bit
// integer is undefined, so values out of range have to stop at the nearest limit instead.
TEST(Value, RealsTruncateAndClampAsIntegers) {
    const struct {
        double real;
        std::int64_t expected;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {1e300, std::numeric_limits<std::int64_t>::max()},
        {-1e300, std::numeric_limits<std::int64_t>::min()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Value(c.real).asInt(), c.expected) << c.real;
    // NaN has no nearest limit to clamp to, so it is treated like a wrong type and gives the
    // fallback.
    EXPECT_EQ(Value(std::nan("")).asInt(-3), -3);
}

TEST(Value, IntegerConstructorsKeepMagnitude) {
    EXPECT_TRUE(Value(std::uint64_t(5)).isInteger());
    // The largest unsigned value does not fit a signed 64-bit integer, so it is held as a real
    // instead of wrapping to -1. The double nearest to it is 2^64, which the literal below rounds
    // to as well.
    const Value huge(std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(huge.isReal());
    EXPECT_DOUBLE_EQ(huge.asReal(), 18446744073709551615.0);
    EXPECT_EQ(Value(std::numeric_limits<std::int64_t>::min()).asInt(),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(Value(short(-3)).asInt(), -3);
}

TEST(Value, SubscriptsAnswerNullWhenAbsent) {
    // Chained lookups need no checks in between: a missing key, an index past either end or the
    // wrong kind of container answers null, and subscripting null answers null again.
    const Value v = Value::dictionary({{"name", "Hall A"}, {"ids", Value::array({1, 2, 3})}});
    EXPECT_EQ(v["name"].asText(), "Hall A");
    EXPECT_EQ(v["ids"][1].asInt(), 2);
    EXPECT_TRUE(v["ids"][3].isNull());
    EXPECT_TRUE(v["ids"][-1].isNull());
    // Indexes of other widths and signs must compile without ambiguity and reach the same element
    // lookup as a plain int.
    EXPECT_EQ(v["ids"][2u].asInt(), 3);
    EXPECT_EQ(v["ids"][std::size_t(0)].asInt(), 1);
    EXPECT_EQ(v["ids"][std::int64_t(1)].asInt(), 2);
    // C++ converts a pointer to bool implicitly, so a constructor taking bool would accept one
    // unless it is constrained.
    static_assert(!std::is_constructible_v<Value, int*>, "pointers do not read as booleans");
    EXPECT_TRUE(v["missing"]["deeper"][0].isNull());
    EXPECT_TRUE(v[0].isNull()) << "an index into a dictionary";
    EXPECT_TRUE(v["ids"]["key"].isNull()) << "a key into an array";
    // Absence is a null pointer here, where the subscript answers a null value.
    EXPECT_EQ(v.find("missing"), nullptr);
    EXPECT_TRUE(v.contains("ids"));
    EXPECT_EQ(v.size(), 2u);
}

TEST(Value, DictionaryKeepsInsertionOrderAcrossGrowthAndRemoval) {
    Value v;
    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i) {
        // 37 and 200 share no factor, so the 200 steps make each of k0 to k199 once, in scattered
        // order: k0, k37, k74, k111 and so on. Sorted output could not pass for insertion order.
        const std::string key = "k" + std::to_string((i * 37) % 200);
        v.set(key, i);
        expected.push_back(key);
    }
    v.set("k74", "replaced"); // keeps its place
    // k0 went in first, so its removal moves the position of each remaining key down by one. The
    // lookups below would miss or hit a neighbour if the index were not kept in step. The second
    // removal finds nothing and says so.
    EXPECT_TRUE(v.remove("k0"));
    EXPECT_FALSE(v.remove("k0"));
    expected.erase(std::find(expected.begin(), expected.end(), "k0"));
    EXPECT_EQ(v.asDictionary().keys(), expected);
    EXPECT_EQ(v["k74"].asText(), "replaced");
    for (int i = 1; i < 200; ++i) {
        // k74 holds a text since the replacement, so it is left out of the integer check.
        if (i != 74) {
            EXPECT_TRUE(v["k" + std::to_string(i)].isInteger()) << i;
        }
    }
    EXPECT_TRUE(v["k0"].isNull());
    EXPECT_TRUE(v["k200"].isNull());
}

TEST(Value, CopiesShareStorageUntilOneChanges) {
    Value original = Value::dictionary({{"a", 1}, {"list", Value::array({"x"})}});
    Value copy = original;
    EXPECT_EQ(&original.asDictionary(), &copy.asDictionary()) << "a copy shares storage";
    copy.set("a", 2);
    copy.set("b", 3);
    EXPECT_EQ(original["a"].asInt(), 1);
    EXPECT_FALSE(original.contains("b"));
    EXPECT_EQ(copy["a"].asInt(), 2);

    // The dictionary in original still holds this array, so the first append has to detach. After
    // that list is the only owner, and the second append may leave the array object at the same
    // address.
    Value list = original["list"];
    list.append("y");
    EXPECT_EQ(original["list"].size(), 1u);
    EXPECT_EQ(list.size(), 2u);

    // A sole owner mutates in place.
    const auto* storage = &list.asArray();
    list.append("z");
    EXPECT_EQ(&list.asArray(), storage);
}

// Editing as another kind discards what was there: 5 gives way to a one-element array, which in
// turn gives way to a dictionary. Removing a key from a number changes nothing and reports false.
TEST(Value, MutationTurnsOtherTypesIntoContainers) {
    Value v(5);
    v.append("first");
    EXPECT_TRUE(v.isArray());
    EXPECT_EQ(v[0].asText(), "first");
    v.set("key", true);
    EXPECT_TRUE(v.isDictionary());
    EXPECT_TRUE(v["key"].asBool());
    EXPECT_FALSE(Value(3).remove("key"));
}

// Numbers compare by value across integer and real, also inside containers, and dictionaries
// ignore key order while arrays do not. A date never equals the number it was made from.
TEST(Value, EqualityIsDeep) {
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_NE(Value(1), Value(1.5));
    EXPECT_NE(Value(1), Value("1"));
    EXPECT_EQ(Value(), Value(nullptr));
    EXPECT_EQ(Value::dictionary({{"a", 1}, {"b", "x"}}), Value::dictionary({{"b", "x"}, {"a", 1.0}}));
    EXPECT_NE(Value::dictionary({{"a", 1}}), Value::dictionary({{"a", 1}, {"b", 2}}));
    EXPECT_NE(Value::dictionary({{"a", 1}}), Value::dictionary({{"b", 1}}));
    EXPECT_EQ(Value::array({1, "x", Value()}), Value::array({1, "x", Value()}));
    EXPECT_NE(Value::array({1, 2}), Value::array({2, 1}));
    const std::uint8_t bytes[] = {0, 1, 255};
    EXPECT_EQ(Value::data(bytes, 3), Value(fnd::Bytes{0, 1, 255}));
    EXPECT_NE(Value(fnd::Date(1)), Value(1));
}

TEST(Value, SharedStorageIsSafeToReadAndCopyAcrossThreads) {
    Value shared = Value::dictionary({{"items", Value::array({1, 2, 3})}, {"name", "x"}});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Capturing by value gives each thread its own handle on one common storage, so the copies
        // and detachments of four threads overlap on the same holder count.
        threads.emplace_back([shared] {
            for (int i = 0; i < 2000; ++i) {
                Value copy = shared;
                copy.set("n", i); // detaches, never touches the shared storage
                ASSERT_EQ(copy["items"][2].asInt(), 3);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(shared.contains("n"));
}

TEST(Value, PackedValuesBehaveLikeOthersAndOutliveTheirNeighbours) {
    // More values than one block holds, made on one thread; some survive the rest and die elsewhere.
    std::vector<Value> made;
    // Each round adds a text, an array and a dictionary, so round i sits at 3i, 3i+1 and 3i+2.
    // Index 21 is the text of round 7: seven letters, then "7".
    for (int i = 0; i < 1000; ++i) {
        made.push_back(Value::packedText(std::string(i % 40, 'a') + std::to_string(i)));
        made.push_back(Value::packedArray({i, Value::packedText("x")}));
        made.push_back(Value::packedDictionary(fnd::Dictionary{{"i", i}}));
    }
    EXPECT_EQ(made[3 * 7].asText(), "aaaaaaa7");
    EXPECT_EQ(made[3 * 7 + 1], Value::array({7, "x"}));
    EXPECT_EQ(made[3 * 7 + 2]["i"].asInt(), 7);

    // Copy on write leaves the packed original as it was.
    Value copy = made[3 * 5 + 1];
    copy.append(1);
    EXPECT_EQ(made[3 * 5 + 1].size(), 2u);
    EXPECT_EQ(copy.size(), 3u);

    std::vector<Value> survivors;
    // 97 leaves remainder 1 when divided by 3, so the sample cycles through text, array and
    // dictionary. Index 291 is the text of round 97 and must end with "97".
    for (std::size_t i = 0; i < made.size(); i += 97)
        survivors.push_back(made[i]);
    made.clear();
    std::thread([kept = std::move(survivors)]() mutable {
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const std::size_t i = k * 97;
            if (i % 3 == 0) {
                EXPECT_TRUE(kept[k].asText().ends_with(std::to_string(i / 3)));
            }
        }
        kept.clear();
    }).join();

    // Packed values made on a thread that has ended still live.
    Value fromThread;
    std::thread([&fromThread] { fromThread = Value::packedText("made elsewhere"); }).join();
    EXPECT_EQ(fromThread.asText(), "made elsewhere");
}

TEST(Value, ValuesLetGoOfInARunGoByItsEndAndNoSooner) {
    // Two threads let go, each in a run, of packed values, arrays holding packed texts and copies of texts
    // shared with each other and with values kept outside: the kept ones stay readable, and whatever a run
    // held goes as it ends (the sanitizer build reports storage read after it went or kept past its last
    // holder; a thread's runs end with the thread).
    std::vector<Value> shared;
    for (int i = 0; i < 300; ++i)
        shared.push_back(Value::packedText("shared text " + std::to_string(i) + " past the short texts"));
    std::vector<Value> keptByThread[2];
    auto letGo = [&shared](int thread, std::vector<Value>& kept) {
        // Declared before the vector, so it is destroyed after it, and whatever the vector still
        // held would also be let go within the run.
        fnd::ValueReleaseRun run;
        std::vector<Value> made;
        for (int i = 0; i < 1500; ++i) {
            made.push_back(Value::packedText(std::string(i % 40, 'x') + std::to_string(i)));
            made.push_back(shared[static_cast<std::size_t>(i * 7 + thread) % shared.size()]);
            made.push_back(Value::packedArray({i, shared[static_cast<std::size_t>(i) % shared.size()],
                                               Value::packedText("inner text " + std::to_string(i))}));
        }
        // Copies taken here outlive the run, which must therefore release only storage whose last
        // holder has gone. The step of 101 leaves remainder 2 modulo 3, so the sample covers all
        // three kinds.
        for (std::size_t i = 0; i < made.size(); i += 101)
            kept.push_back(made[i]);
        {
            fnd::ValueReleaseRun inner; // nested: the outer run gives back what both let go of
            made.resize(made.size() / 2);
        }
        made.clear();
    };
    // Each thread fills a vector of its own, so no lock is needed; std::ref is required because
    // std::thread would otherwise copy its arguments.
    std::thread first(letGo, 0, std::ref(keptByThread[0])), second(letGo, 1, std::ref(keptByThread[1]));
    first.join();
    second.join();
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(shared[static_cast<std::size_t>(i)].asText(),
                  "shared text " + std::to_string(i) + " past the short texts");
    for (int thread = 0; thread < 2; ++thread)
        for (std::size_t k = 0; k < keptByThread[thread].size(); ++k) {
            const Value& value = keptByThread[thread][k];
            // Rebuilds the round from the sample position. For k = 2 the index was 202, so round
            // 67 and remainder 1: a copy of shared text (67 * 7 + thread) % 300, which is 169 or
            // 170.
            const int i = static_cast<int>(k * 101 / 3);
            switch (k * 101 % 3) {
            case 0:
                EXPECT_EQ(value.asText(),
                          std::string(static_cast<std::size_t>(i % 40), 'x') + std::to_string(i));
                break;
            case 1:
                EXPECT_EQ(value, shared[static_cast<std::size_t>(i * 7 + thread) % shared.size()]);
                break;
            default:
                EXPECT_EQ(value[2].asText(), "inner text " + std::to_string(i));
            }
        }
    // The last holders go inside a run on a thread of its own.
    std::thread([values = std::move(shared)]() mutable {
        // The captured vector outlives this local, so it has to be cleared explicitly for its
        // values to go before the run ends.
        fnd::ValueReleaseRun run;
        values.clear();
    }).join();
}

TEST(Value, SharedTextsReadAsTheirTextWhateverTheThreadRemembers) {
    // Far more texts than the thread remembers, each asked for again after others have taken its place;
    // the short ones come back as one storage while remembered, and outlive the thread that made them.
    std::vector<Value> made;
    std::thread([&made] {
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < 3000; ++i)
                made.push_back(Value::sharedText(i % 7 == 0 ? std::string(20, 'x') + std::to_string(i)
                                                            : std::to_string(i)));
    }).join();
    for (std::size_t n = 0; n < made.size(); ++n) {
        const int i = static_cast<int>(n % 3000);
        ASSERT_EQ(made[n].asText(),
                  i % 7 == 0 ? std::string(20, 'x') + std::to_string(i) : std::to_string(i));
    }
    EXPECT_EQ(Value::sharedText(""), Value(""));
    EXPECT_TRUE(Value::sharedText("").isText());
    Value a = Value::sharedText("A"), b = Value::sharedText("A");
    EXPECT_EQ(a.asText().data(), b.asText().data());
}

TEST(Value, PackedDictionariesGrowShrinkAndDieAnywhere) {
    // Small ones share chunks; one too big for a chunk gets storage of its own. Some outgrow what they
    // were made for, one loses a key, and the survivors die on another thread.
    std::vector<Value> made;
    for (int i = 0; i < 3000; ++i) {
        // Six of the 3000 ask for room for 400 keys. Each seventh one gets 12 keys, mostly against
        // a capacity of 3, and so has to grow: number 14 ends with key11 = 1411.
        const std::size_t capacity = i % 500 == 0 ? 400 : 3;
        fnd::Dictionary d = fnd::Dictionary::packed(capacity);
        const int keys = i % 7 == 0 ? 12 : 3;
        for (int k = 0; k < keys; ++k)
            d.set("key" + std::to_string(k), i * 100 + k);
        d.set("key1", "again"); // a repeated key keeps its place
        made.push_back(Value::packedDictionary(std::move(d)));
    }
    EXPECT_EQ(made[14].size(), 12u);
    EXPECT_EQ(made[14]["key11"].asInt(), 1411);
    EXPECT_EQ(made[15].asDictionary().keys(), (std::vector<std::string>{"key0", "key1", "key2"}));
    EXPECT_EQ(made[15]["key1"].asText(), "again");

    Value copy = made[20];
    copy.set("extra", true);
    EXPECT_TRUE(copy.remove("key0"));
    EXPECT_EQ(made[20].size(), 3u);
    EXPECT_EQ(copy.asDictionary().keys(), (std::vector<std::string>{"key1", "key2", "extra"}));
    EXPECT_TRUE(made[22].remove("key1"));
    EXPECT_EQ(made[22], Value::dictionary({{"key0", 2200}, {"key2", 2202}}));

    std::vector<Value> survivors;
    // The sampled dictionaries still have key0 = i * 100, so the third one, number 502, must read
    // 50200 on the other thread.
    for (std::size_t i = 0; i < made.size(); i += 251)
        survivors.push_back(made[i]);
    made.clear();
    std::thread([kept = std::move(survivors)]() mutable {
        for (std::size_t k = 0; k < kept.size(); ++k)
            EXPECT_EQ(kept[k]["key0"].asInt(), std::int64_t(k * 251 * 100)) << k;
        kept.clear();
    }).join();

    Value fromThread;
    std::thread([&fromThread] {
        fnd::Dictionary d = fnd::Dictionary::packed(2);
        d.set("made", "elsewhere");
        fromThread = Value::packedDictionary(std::move(d));
    }).join();
    EXPECT_EQ(fromThread["made"].asText(), "elsewhere");
}

TEST(Value, WritesCompactJSON) {
    const Value v = Value::dictionary({
        {"text", "quote \" slash \\ nl \n tab \t bell \x07 é ✓"},
        {"int", -12},
        {"real", 0.1},
        {"whole", 2.0},
        {"big", 1e300},
        {"nan", std::nan("")},
        {"flags", Value::array({true, false, Value()})},
        {"date", fnd::Date(1714555800)},
        {"data", fnd::Bytes{'h', 'i', '!'}},
        {"empty", Value::dictionary()},
    });
    // Keys come out in insertion order. A whole real keeps its ".0", NaN becomes null because JSON
    // has no such number, dates are written in UTC and bytes as base64.
    EXPECT_EQ(v.toJSON(), R"({"text":"quote \" slash \\ nl \n tab \t bell \u0007 é ✓","int":-12,"real":0.1,)"
                          R"("whole":2.0,"big":1e+300,"nan":null,"flags":[true,false,null],)"
                          R"("date":"2024-05-01T09:30:00Z","data":"aGkh","empty":{}})");
    // The cut-off sequence gives one replacement character, while the encoded surrogate gives one
    // for each of its three bytes.
    EXPECT_EQ(Value(std::string("bad \xC3 utf8 \xED\xA0\x80")).toJSON(),
              R"("bad \ufffd utf8 \ufffd\ufffd\ufffd")");
}

// A text's leading number counts and the rest is ignored, with overflow held at the integer
// limits. The flag does not follow the real reading: ".5" reads as 0.5 yet is false, and "YES" is
// true though it reads as 0.
TEST(Value, LenientReadingsCountTexts) {
    const struct {
        Value value;
        std::int64_t integer;
        double real;
        bool flag;
        const char* text;
    } cases[] = {
        {"42", 42, 42, true, "42"},
        {"  -3 apples", -3, -3, true, "  -3 apples"},
        {"+7", 7, 7, true, "+7"},
        {"42.9", 42, 42.9, true, "42.9"},
        {".5", 0, 0.5, false, ".5"},
        {"12abc", 12, 12, true, "12abc"},
        {"YES", 0, 0, true, "YES"},
        {"true", 0, 0, true, "true"},
        {"no", 0, 0, false, "no"},
        {"007", 7, 7, true, "007"},
        {"000", 0, 0, false, "000"},
        {"inf", 0, 0, false, "inf"},
        {"", 0, 0, false, ""},
        {"99999999999999999999", std::numeric_limits<std::int64_t>::max(), 1e20, true,
         "99999999999999999999"},
        {"-99999999999999999999", std::numeric_limits<std::int64_t>::min(), -1e20, true,
         "-99999999999999999999"},
        {2.0, 2, 2, true, "2"},
        {2.5, 2, 2.5, true, "2.5"},
        {-4, -4, -4, true, "-4"},
        {true, 1, 1, true, "1"},
        {fnd::Date(3), 0, 0, false, ""},
        {Value(), 0, 0, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.integerValue(), c.integer) << c.value.toJSON();
        EXPECT_DOUBLE_EQ(c.value.doubleValue(), c.real) << c.value.toJSON();
        EXPECT_EQ(c.value.boolValue(), c.flag) << c.value.toJSON();
        EXPECT_EQ(c.value.stringValue(), c.text) << c.value.toJSON();
    }
}
