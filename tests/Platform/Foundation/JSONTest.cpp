#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/JSONDOM.h"
#include "Platform/Foundation/JSONErrorLocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

#include <cmath>
#include <limits>

using fnd::Value;

TEST(JSON, ReadsEveryType) {
    std::string error = "stale";
    const Value v = fnd::parseJSON(
        R"({"id": 42, "name": "Caf\u00e9 ✓", "price": 2.5, "open": true, "closed": false, "none": null,
            "tags": ["a", 1, [], {}], "nested": {"deep": {"x": -7}}})",
        error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(v["id"].asInt(), 42);
    EXPECT_TRUE(v["id"].isInteger());
    EXPECT_EQ(v["name"].asText(), "Café ✓");
    EXPECT_DOUBLE_EQ(v["price"].asReal(), 2.5);
    EXPECT_TRUE(v["open"].isBool());
    EXPECT_EQ(v["open"].asInt(), 1);
    EXPECT_FALSE(v["closed"].asBool(true));
    EXPECT_TRUE(v["none"].isNull());
    EXPECT_TRUE(v.contains("none"));
    EXPECT_EQ(v["tags"].size(), 4u);
    EXPECT_TRUE(v["tags"][2].isArray());
    EXPECT_TRUE(v["tags"][3].isDictionary());
    EXPECT_EQ(v["nested"]["deep"]["x"].asInt(), -7);
    EXPECT_EQ(v.asDictionary().keys(),
              (std::vector<std::string>{"id", "name", "price", "open", "closed", "none", "tags", "nested"}));
}

TEST(JSON, NumbersAtAndBeyondTheIntegerRange) {
    const struct {
        const char* json;
        bool integer;
        double value;
    } cases[] = {
        {"9223372036854775807", true, 9223372036854775807.0},
        {"-9223372036854775808", true, -9223372036854775808.0},
        {"9223372036854775808", false, 9223372036854775808.0},
        {"18446744073709551615", false, 18446744073709551615.0},
        {"18446744073709551616", false, 18446744073709551616.0},
        {"-9223372036854775809", false, -9223372036854775809.0},
        {"123456789012345678901234567890", false, 1.2345678901234568e29},
        {"1.0", false, 1.0},
        {"1e2", false, 100.0},
    };
    for (const auto& c : cases) {
        std::string error;
        const Value v = fnd::parseJSON(c.json, error);
        EXPECT_EQ(error, "") << c.json;
        EXPECT_EQ(v.isInteger(), c.integer) << c.json;
        EXPECT_DOUBLE_EQ(v.asReal(), c.value) << c.json;
    }
    // A big integer among other values, and one inside a string that must stay untouched.
    const Value v =
        fnd::parseJSON(R"({"s": "123456789012345678901234567890", "n": [99999999999999999999999, 7]})");
    EXPECT_EQ(v["s"].asText(), "123456789012345678901234567890");
    EXPECT_TRUE(v["n"][0].isReal());
    EXPECT_EQ(v["n"][1].asInt(), 7);
    EXPECT_EQ(fnd::parseJSON("9223372036854775807").asInt(), std::numeric_limits<std::int64_t>::max());
}

TEST(JSON, ToleratesAByteOrderMarkAndSurroundingSpace) {
    std::string error;
    EXPECT_EQ(fnd::parseJSON("\xEF\xBB\xBF {\"a\": [1]}\n", error),
              Value::dictionary({{"a", Value::array({1})}}));
    EXPECT_EQ(error, "");
    EXPECT_EQ(fnd::parseJSON(R"({"a": 1, "a": 2})")["a"].asInt(), 2) << "the last duplicate key wins";
    EXPECT_EQ(fnd::parseJSON(R"("\u0000x")").size(), 2u) << "an escaped NUL stays in the text";
}

TEST(JSON, MalformedInputGivesAnErrorAndNull) {
    for (const char* bad : {"", "   ", "{", "[1,2", "{\"a\" 1}", "{\"a\":}", "[1,]", "tru", "\"unterminated",
                            "{\"a\":1}}", "[\"\\x\"]", "01", "1e400", "\xff\xfe", "[\"\xC3\"]", "NaN"}) {
        std::string error;
        const Value v = fnd::parseJSON(bad, error);
        EXPECT_TRUE(v.isNull()) << bad;
        EXPECT_TRUE(error.starts_with("Invalid JSON: ")) << bad << " -> " << error;
    }
    EXPECT_TRUE(fnd::parseJSON("{").isNull()) << "no error out-parameter is fine";
    std::string deep(5000, '[');
    std::string error;
    EXPECT_TRUE(fnd::parseJSON(deep + std::string(5000, ']'), error).isNull());
    EXPECT_FALSE(error.empty());
}

TEST(JSON, WrittenValuesReadBack) {
    const Value original = Value::dictionary({
        {"text", "ctl \x01\x1f \" \\ / é 日本 😀"},
        {"reals",
         Value::array({0.1, 1.0 / 3.0, -2.0, 1e-300, 5e-324, 1.7976931348623157e308, 123456789.125})},
        {"ints", Value::array({0, -1, std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max()})},
        {"bools", Value::array({true, false})},
        {"null", Value()},
        {"nested", Value::dictionary({{"z", 1}, {"a", Value::array({Value::dictionary()})}})},
    });
    std::string error;
    const Value back = fnd::parseJSON(original.toJSON(), error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(back, original);
    EXPECT_EQ(back.toJSON(), original.toJSON());
    for (const Value& real : back["reals"].asArray())
        EXPECT_TRUE(real.isReal()) << real.toJSON();
    EXPECT_TRUE(back["bools"][0].isBool());
}

TEST(JSON, DOMWalkFollowsTheValueRules) {
    simdjson::dom::parser parser;
    fnd::json::Element root;
    std::string error;
    ASSERT_TRUE(
        fnd::json::parse(parser, R"({"n": 3, "b": true, "r": 2.75, "s": "txt", "a": [1]})", root, &error));
    EXPECT_EQ(fnd::json::asInt(root["n"].value()), 3);
    EXPECT_EQ(fnd::json::asInt(root["b"].value()), 1);
    EXPECT_EQ(fnd::json::asInt(root["r"].value()), 2);
    EXPECT_EQ(fnd::json::asInt(root["s"].value(), -1), -1);
    EXPECT_DOUBLE_EQ(fnd::json::asReal(root["r"].value()), 2.75);
    EXPECT_TRUE(fnd::json::asBool(root["n"].value()));
    EXPECT_EQ(fnd::json::asText(root["s"].value()), "txt");
    EXPECT_EQ(fnd::json::asText(root["n"].value()), "");
    EXPECT_EQ(fnd::json::toValue(root["a"].value()), Value::array({1}));
    EXPECT_FALSE(fnd::json::parse(parser, "[", root, &error));
    EXPECT_FALSE(error.empty());
}

TEST(JSON, TextsWithAndWithoutSpareCapacityReadTheSame) {
    // Long enough to live outside the string's own small buffer; a byte order mark, a number beyond int64,
    // escapes and malformed input take the other paths.
    const std::string filler(200, 'x');
    const std::vector<std::string> texts = {
        R"({"a": [1, 2.5, true, null], "s": ")" + filler + R"("})",
        "\xEF\xBB\xBF"
        R"({"bom": ")" +
            filler + R"("})",
        R"({"big": 18446744073709551616, "s": ")" + filler + R"("})",
        R"({"esc": "\u00e9\n", "s": ")" + filler + R"("})",
        R"({"cut": ")" + filler,
    };
    for (const auto& source : texts) {
        std::string exact(source.begin(), source.end());
        exact.shrink_to_fit();
        std::string padded;
        padded.reserve(source.size() + fnd::kJSONPadding);
        padded = source;
        ASSERT_GE(padded.capacity() - padded.size(), fnd::kJSONPadding);
        std::string viewError, exactError, paddedError;
        const fnd::Value fromView = fnd::parseJSON(std::string_view(source), viewError);
        EXPECT_EQ(fnd::parseJSON(exact, exactError), fromView) << source;
        EXPECT_EQ(fnd::parseJSON(padded, paddedError), fromView) << source;
        EXPECT_EQ(exactError, viewError);
        EXPECT_EQ(paddedError, viewError);
    }
}

// Beyond a few megabytes a text is read in pieces (or, where it is malformed, by a parser of its own, which
// goes with the read): the values and the errors are those of a small text, and small texts still read after
// it.
TEST(JSON, LargeTextsReadAsSmallOnes) {
    std::string text = "[";
    for (int i = 0; i < 120000; ++i)
        text +=
            fmt::format(R"({}{{"id": {}, "name": "Exhibitor number {} of the fair"}})", i ? "," : "", i, i);
    text += "]";
    ASSERT_GT(text.size(), std::size_t(4) << 20);
    std::string error = "stale";
    const fnd::Value read = fnd::parseJSON(text, error);
    EXPECT_TRUE(error.empty());
    ASSERT_EQ(read.size(), 120000u);
    EXPECT_EQ(read[119999]["id"].asInt(), 119999);
    EXPECT_EQ(read[119999]["name"].asText(), "Exhibitor number 119999 of the fair");
    EXPECT_EQ(fnd::parseJSON(std::string_view(text)), read);
    text.back() = ',';
    EXPECT_TRUE(fnd::parseJSON(text, error).isNull());
    EXPECT_NE(error.find(fmt::format("of {})", text.size())), std::string::npos) << error;
    EXPECT_EQ(fnd::parseJSON(R"({"small": [1, "two"]})")["small"][1].asText(), "two");
}

// Read in pieces, whatever their size, a text gives the values of the whole parse, in the same order; a
// malformed one gives nothing (the whole parse then says why), and so do the shapes the pieces leave to it.
TEST(JSON, PiecesReadAsTheWholeText) {
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    // A long array: its many runs are read on several threads and must come back in their order, around
    // the elements too large for a run. With `bad`, one late element is malformed.
    auto longArray = [](const char* bad) {
        std::string text = "[";
        for (int i = 0; i < 3000; ++i) {
            text += i ? ", " : "";
            if (bad && i == 2900)
                text += bad;
            else if (i % 250 == 7)
                text += "{\"t\": \"" + std::string(100, char('a' + i % 26)) + "\"}";
            else
                text += std::to_string(i);
        }
        return text + "]";
    };
    const std::string good[] = {
        "[]",
        " { } ",
        "[1]",
        "\n\t{ \"a\" :\r\n[ 1 , 2 ] , \"b\":{}}\n",
        R"({"a": [1, {"b": "c\"]}{"}], "d": {"e": [[], {}, [[["x"]]]]}, "": null, "f": -2.5e3})",
        // A repeated key keeps its first place and its last value, also when the two fall in different
        // pieces.
        R"({"k": 1, "x": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], "k": {"y": [true, false]}})",
        // Keys with escapes before large members.
        R"({"k\u00e9y": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12], "a\"b": {"c": [true, false, null]}})",
        "[18446744073709551616, 1, -9223372036854775809, [99999999999999999999]]",
        R"(["\u00e9\n", "✓", "a\\", "\ud83d\ude00", 1e5, -0.0, 3.25])",
        R"("a text alone")",
        "42",
        "null",
        std::string(60, '[') + "7" + std::string(60, ']'),
        // Texts much longer than a piece, alone.
        "[\"" + std::string(200, 'y') + "\", 1, {\"k\": \"" + std::string(300, 'z') + "\"}]",
        longArray(nullptr),
    };
    for (const std::size_t piece : {1, 3, 8, 32, 1 << 20}) {
        for (const auto& text : good) {
            std::string error;
            const Value whole = fnd::parseJSON(text, error);
            ASSERT_TRUE(error.empty()) << text;
            const auto pieces = fnd::json::parseInPieces(text, piece);
            ASSERT_TRUE(pieces.has_value()) << text << " in pieces of " << piece;
            EXPECT_EQ(pieces->toJSON(), whole.toJSON()) << text << " in pieces of " << piece;
            EXPECT_EQ(*pieces, whole);
        }
    }
    const std::string bad[] = {
        "",
        "   ",
        "[1 2]",
        "[1,]",
        "[,1]",
        "{\"a\" 1}",
        "{\"a\":1,}",
        "{\"a\":}",
        "{a:1}",
        "[1,2}",
        "{\"a\":1]",
        "[1,2] x",
        "[1,2]]",
        "[\"\\x\"]",
        "[\"a\tb\"]",
        "[tru]",
        "[01]",
        "{\"\xC3\": [1, 2, 3, 4]}",
        "[\"\xC3\", 1, 2]",
        "{\"a\": [1, 2], \"b\"}",
        "[[1, 2], [3, 4]",
        // A byte order mark is skipped at the start of a text only.
        "{\"a\": \xEF\xBB\xBF\"x\", \"b\": [1, 2, 3]}",
        longArray("01"),
    };
    for (const std::size_t piece : {1, 3, 8, 1 << 20}) {
        for (const auto& text : bad) {
            EXPECT_FALSE(fnd::json::parseInPieces(text, piece).has_value())
                << text << " in pieces of " << piece;
            std::string error;
            EXPECT_TRUE(fnd::parseJSON(text, error).isNull());
            EXPECT_FALSE(error.empty()) << text;
        }
    }
    // Too deep for the whole parse, also where the split containers around a deep piece make it so.
    std::string tooDeep = std::string(1000, '[') + std::string(1000, ']');
    for (int level = 0; level < 30; ++level)
        tooDeep = "[" + tooDeep + ", \"" + std::string(3000, 'x') + "\"]";
    EXPECT_TRUE(fnd::parseJSON(tooDeep).isNull());
    EXPECT_FALSE(fnd::json::parseInPieces(tooDeep, 2500).has_value());
    // Left to the whole parse, which reads them.
    for (const std::string& text : {std::string("\xEF\xBB\xBF[1, 2]"), deep}) {
        EXPECT_FALSE(fnd::json::parseInPieces(text, 1).has_value());
        EXPECT_FALSE(fnd::parseJSON(text).isNull());
    }
}

// A refused text is described by its reason, the byte where it goes wrong and a short excerpt there, however
// large the text.
TEST(JSON, ErrorsSayWhereTheTextGoesWrongWithoutHoldingIt) {
    struct Case {
        std::string text;
        std::size_t offset;
    };
    const Case cases[] = {
        {"", 0},
        {"{", 1},
        {"[1,2", 4},
        {"{\"a\" 1}", 5},
        {"{\"a\":}", 5},
        {"[1,]", 3},
        {"tru", 3},
        {"\"unterminated", 13},
        {"{\"a\":1}}", 7},
        {"[\"\\x\"]", 3},
        {"[\"\\u12G4\"]", 6},
        {"01", 1},
        {"\xff\xfe", 0},
        {"[\"\xC3\"]", 2},
        {"[\"a\tb\"]", 3},
        {"NaN", 0},
        {"{\"a\":[1,2,{\"b\":-}]}", 16},
        {std::string(5000, '[') + std::string(5000, ']'), 1024},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fnd::jsonErrorOffset(c.text), c.offset) << c.text.substr(0, 40);
        std::string error;
        EXPECT_TRUE(fnd::parseJSON(c.text, error).isNull());
        EXPECT_NE(error.find(fmt::format("(at byte {} of {})", c.offset, c.text.size())), std::string::npos)
            << error;
    }
    for (const char* good :
         {"{}", "[1, -0.5e+3, \"\\u00e9\", true, null]", "\xEF\xBB\xBF{\"a\":\"\xC3\xA9\"}"})
        EXPECT_EQ(fnd::jsonErrorOffset(good), std::strlen(good)) << good;

    // 8 MB of garbage after a good start: the message and the excerpt stay small.
    std::string huge = "{\"event\":[" + std::string(8 << 20, 'x');
    std::string error;
    EXPECT_TRUE(fnd::parseJSON(huge, error).isNull());
    EXPECT_LT(error.size(), 300u);
    const std::string excerpt = fnd::excerptAround(huge, fnd::jsonErrorOffset(huge));
    EXPECT_LE(excerpt.size(), 2048u);
    EXPECT_TRUE(excerpt.starts_with("{\"event\":[xxx")) << excerpt.substr(0, 40);
    EXPECT_TRUE(excerpt.ends_with("xxx...")) << excerpt.substr(excerpt.size() - 40);

    // Far into a text the excerpt starts before the place, on a whole character, and shows stray bytes.
    std::string text =
        std::string(5000, 'a') + "\xC3\xA9" + std::string(3000, 'b') + "\xff" + std::string(3000, 'c');
    const std::string middle = fnd::excerptAround(text, 8002, 100);
    EXPECT_LE(middle.size(), 100u);
    EXPECT_EQ(middle, "..." + std::string(47, 'b') + "\\xFF" + std::string(43, 'c') + "...");
    EXPECT_LE(fnd::excerptOfValue(fnd::Value(std::string(1 << 20, 'v'))).size(), 2051u);
    EXPECT_EQ(fnd::excerptOfValue(fnd::Value::array({1, "two"})), "[1,\"two\"]");
}

// An object split at a key holding an object of parts: the other members read at once, each part only when
// asked for, all as the whole text's reading gives them.
TEST(JSON, PartsReadAsTheWholeText) {
    const std::string text = " \xEF\xBB\xBF{\"version\": 4, \"modules\" : {\"a\": [1, \"}]\\\"{\", {\"k\": "
                             "null}],\n\"b\":{\"x\":\"\\\\\"},"
                             " \"c\": -2.5e3, \"d\": \"tex}t\"} , \"infos\": {\"n\": [true, false]}}\n";
    fnd::JSONParts parts;
    // A byte order mark counts only at the very start.
    EXPECT_FALSE(parts.split(text, "modules"));
    ASSERT_TRUE(parts.split(std::string_view(text).substr(1), "modules"));
    const Value whole = fnd::parseJSON(text.substr(1));
    ASSERT_TRUE(whole.isDictionary());
    std::string error = "stale";
    const Value head = parts.head(&error);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(head, Value::dictionary({{"version", 4}, {"infos", whole["infos"]}}));
    EXPECT_EQ(head.asDictionary().keys(), (std::vector<std::string>{"version", "infos"}));
    ASSERT_EQ(parts.partCount(), 4u);
    const auto& modules = whole["modules"].asDictionary();
    for (std::size_t i = 0; i < parts.partCount(); ++i) {
        EXPECT_EQ(parts.partKey(i), modules.at(i).first);
        EXPECT_EQ(parts.part(i, &error), modules.at(i).second) << i;
        EXPECT_TRUE(error.empty());
    }
    EXPECT_TRUE(parts.split(R"({"modules":{}})", "modules"));
    EXPECT_EQ(parts.partCount(), 0u);
    EXPECT_EQ(parts.head(), Value::dictionary());
}

// Parts longer than the blocks the split reads at once: strings holding quotes, backslashes and brackets,
// and brackets outside them, fall on every place across a block's edge and still end where they end.
TEST(JSON, PartsSplitAlikeWhereverBlocksEnd) {
    // Then an escaped quote alone among a block's worth of bytes, and a run of backslashes longer than a
    // block before an escaped quote.
    const std::string tricky = R"({"s": "a\"]}\\", "t": ["\\\"{[", "\\"], "u": {"v": "}}]]\\\\"}, "w": "\")" +
                               std::string(70, 'y') + R"(]", "x": ")" + std::string(66, '\\') + R"(\"]"})";
    for (std::size_t shift = 0; shift < 130; ++shift) {
        const std::string text = "{\"modules\": {\"a\": [\"" + std::string(shift, 'x') + "\", " + tricky + ", " +
                                 tricky + "], \"b\": [" + tricky + "]}, \"v\": 1}";
        const Value whole = fnd::parseJSON(text);
        ASSERT_TRUE(whole.isDictionary()) << shift;
        fnd::JSONParts parts;
        ASSERT_TRUE(parts.split(text, "modules")) << shift;
        ASSERT_EQ(parts.partCount(), 2u);
        EXPECT_EQ(parts.part(0), whole["modules"]["a"]) << shift;
        EXPECT_EQ(parts.part(1), whole["modules"]["b"]) << shift;
        EXPECT_EQ(parts.head(), Value::dictionary({{"v", 1}})) << shift;
        // Cut short, within or after a long part: the part never closes.
        for (std::size_t cut : {text.size() / 2, text.size() - 12}) {
            fnd::JSONParts shortened;
            EXPECT_FALSE(shortened.split(std::string_view(text).substr(0, cut), "modules")) << shift << " " << cut;
        }
    }
}

// Both block readers end a container where it ends, wherever the blocks fall: after strings holding quotes,
// brackets and runs of backslashes of every length (escaping the next byte or not), and never when it does
// not close.
TEST(JSON, ContainersEndAlikeInBlocksOfEveryWidth) {
    std::vector<std::string> closed = {
        R"([1, {"a": "]}", "b": "\"]"}, ["\\"], "\\\"]"])",
        R"({"k": ")" + std::string(70, '\\') + R"(", "l": [")" + std::string(64, '\\') + R"(\"]"]})",
    };
    for (int run = 1; run <= 5; ++run)
        closed.push_back("[\"" + std::string(std::size_t(run), '\\') + (run % 2 ? "\"]\"]" : "\"]"));
    for (std::size_t shift = 0; shift < 130; ++shift) {
        const std::string before(shift, ' ');
        for (const std::string& container : closed) {
            ASSERT_FALSE(fnd::parseJSON(container).isNull()) << container;
            const std::string text = before + container + ", [] ]";
            EXPECT_EQ(fnd::json::containerEnd(text, shift), shift + container.size()) << container << " " << shift;
            EXPECT_EQ(fnd::json::containerEnd(text, shift, true), shift + container.size())
                << container << " " << shift;
            const std::string open = before + container.substr(0, container.size() - 1);
            EXPECT_EQ(fnd::json::containerEnd(open, shift), std::string::npos) << container << " " << shift;
            EXPECT_EQ(fnd::json::containerEnd(open, shift, true), std::string::npos) << container << " " << shift;
        }
    }
}

// Texts of another shape are left to the whole text's reading; members that are no JSON fail when read.
TEST(JSON, PartsLeaveOtherShapesWhole) {
    const char* unsplit[] = {
        "",
        "[1]",
        R"({"version": 4})",
        R"({"modules": [1]})",
        R"({"modules": {"a": 1, "a": 2}})",
        R"({"modules": {}, "modules": {}})",
        R"({"mod\u0075les": {}})",
        R"({"modules": {"\u0061": 1}})",
        "{\"modules\": {\"a\tb\": 1}}",
        "{\"modules\": {\"\xC3\": 1}}",
        R"({"modules": {"a": [1, 2})",
        R"({"modules": {"a": "open}})",
        R"({"modules": {}} x)",
        R"({"v": 1 "modules": {}})",
        R"({"modules": {"a" 1}})",
        R"({"modules": {"a": }})",
        R"({"modules": {"a": 1,}})",
    };
    for (const char* text : unsplit) {
        fnd::JSONParts parts;
        EXPECT_FALSE(parts.split(text, "modules")) << text;
    }
    fnd::JSONParts parts;
    ASSERT_TRUE(parts.split(R"({"v": tru, "modules": {"a": [1, 2}, "b": 01, "c": [3]}})", "modules"));
    std::string error;
    EXPECT_TRUE(parts.head(&error).isNull());
    EXPECT_NE(error.find("Invalid JSON"), std::string::npos) << error;
    ASSERT_EQ(parts.partCount(), 3u);
    EXPECT_TRUE(parts.part(0, &error).isNull());
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(parts.part(1, &error).isNull());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(parts.part(2, &error), Value::array({3}));
    EXPECT_TRUE(error.empty());
}

// Parts of a kept text are read after the caller's hold on it is gone, each part's pages going once taken; a
// malformed one says where the whole text goes wrong.
TEST(JSON, PartsOfAKeptTextOutliveTheCallersHold) {
    std::string text = R"({"v": 1, "modules": {"a": [1, {"k": "x"}], "b": [2, ]}})";
    std::string whole;
    fnd::parseJSON(text, &whole);
    ASSERT_FALSE(whole.empty());
    fnd::JSONParts parts;
    ASSERT_TRUE(parts.split(text, "modules"));
    EXPECT_EQ(parts.head(), Value::dictionary({{"v", 1}}));
    parts.keep(std::move(text));
    std::string().swap(text);
    std::string error;
    EXPECT_EQ(parts.partKey(0), "a");
    EXPECT_EQ(parts.take(0, &error), Value::array({1, Value::dictionary({{"k", "x"}})}));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(parts.partKey(1), "b");
    EXPECT_TRUE(parts.take(1, &error).isNull());
    EXPECT_EQ(error, whole);
    EXPECT_NE(parts.excerptOfFailure().find("[2, ]"), std::string::npos) << parts.excerptOfFailure();

    // Parts of many pages and of a few bytes, taken in any order: what one leaves behind is never another's.
    std::string large = R"({"modules": {"a": [)";
    for (int i = 0; i < 3000; ++i)
        large += (i ? ", " : "") + std::to_string(i);
    large += R"(], "b": "x", "c": [)";
    for (int i = 0; i < 9000; ++i)
        large += (i ? ", \"" : "\"") + std::to_string(i) + "\"";
    large += R"(], "d": {"e": 1}}})";
    const Value modules = fnd::parseJSON(large)["modules"];
    ASSERT_TRUE(modules.isDictionary());
    fnd::JSONParts many;
    ASSERT_TRUE(many.split(large, "modules"));
    many.keep(std::move(large));
    std::string().swap(large);
    for (std::size_t i : {2u, 0u, 3u, 1u}) {
        EXPECT_EQ(many.take(i, &error), modules.asDictionary().at(i).second) << i;
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_EQ(many.partKey(i), modules.asDictionary().at(i).first);
    }
}
