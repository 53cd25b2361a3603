/*
 * Tests reading and writing XML property lists, as text, as bytes and as files. Reading turns each
 * element into a Value of the matching type, and writing must give text that reads back equal,
 * including extreme numbers and control characters. Failures come back as a null value, an empty
 * text or false, with a message in the optional error string. The file test also checks that a
 * failed write leaves the folder as it was.
 */
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

using fnd::Value;

namespace {

// Wraps the body in the declaration and root element. The body goes in as it is, so callers escape
// it themselves.
std::string plist(std::string_view body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + std::string(body) +
           "</plist>";
}

// Deletes and recreates the folder, so two tests sharing a name would wipe each other's files.
std::filesystem::path testFolder(const std::string& name) {
    const char* root = std::getenv("SARVIK_TEST_TMP");
    auto folder = std::filesystem::path(root ? root : "/tmp") / ("PropertyList-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace

TEST(PropertyList, ReadsEveryType) {
    // Starts non-empty to show that a successful read clears the message.
    std::string error = "stale";
    const Value v = fnd::readPropertyListText(plist(R"(
        <dict>
            <key>name</key><string>Hall &amp; Stage &lt;A&gt; é</string>
            <key>count</key><integer>-42</integer>
            <key>huge</key><integer>99999999999999999999</integer>
            <key>ratio</key><real>2.5</real>
            <key>whole</key><real>3</real>
            <key>on</key><true/>
            <key>off</key><false/>
            <key>when</key><date>2024-05-01T09:30:00Z</date>
            <key>bytes</key><data>
                aGVs
                bG8=
            </data>
            <key>list</key><array><string></string><integer>1</integer><array/><dict/></array>
            <key>spaced</key><string>  two  spaces  </string>
        </dict>)"),
                                              &error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(v["name"].asText(), "Hall & Stage <A> é");
    EXPECT_EQ(v["count"].asInt(), -42);
    // The number is beyond the 64-bit maximum of about 9.22e18, so it is kept as a real, near
    // 1e20, rather than wrapped or refused.
    EXPECT_TRUE(v["huge"].isReal());
    EXPECT_DOUBLE_EQ(v["huge"].asReal(), 1e20);
    EXPECT_DOUBLE_EQ(v["ratio"].asReal(), 2.5);
    // The element decides the type: a real stays real even when its value is whole.
    EXPECT_TRUE(v["whole"].isReal());
    EXPECT_TRUE(v["on"].asBool());
    EXPECT_TRUE(v["off"].isBool());
    EXPECT_EQ(v["when"].asDate(), fnd::Date(1714555800));
    // The line break and indentation within the base64 text are skipped.
    EXPECT_EQ(v["bytes"].asData(), (fnd::Bytes{'h', 'e', 'l', 'l', 'o'}));
    // Empty elements keep their place in the array and their own type.
    EXPECT_EQ(v["list"], Value::array({"", 1, Value::array(), Value::dictionary()}));
    // White space counts inside a string, unlike between elements.
    EXPECT_EQ(v["spaced"].asText(), "  two  spaces  ");
    // Keys keep the order of the document; sorted, "bytes" would be first.
    EXPECT_EQ(v.asDictionary().keys().front(), "name");
}

TEST(PropertyList, WrittenValuesReadBack) {
    // These values are easily lost on the way: a bare carriage return is read by XML as a line
    // feed, 1/3 needs 17 significant digits, 5e-324 is the smallest positive double, and two of
    // the dates carry fractions of a second, one of them before 1970.
    const Value original = Value::dictionary({
        {"text", "tab\tline\nreturn\r & < > \" ' é 日本 😀"},
        {"empty", ""},
        {"ints", Value::array({0, -1, std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max()})},
        {"reals",
         Value::array({0.1, 1.0 / 3.0, 2.0, -1e300, 5e-324, std::numeric_limits<double>::infinity()})},
        {"flags", Value::array({true, false})},
        {"dates", Value::array({fnd::Date(1714555800), fnd::Date(-1.5), fnd::Date(1714555800.125)})},
        {"data", Value::array({fnd::Bytes{}, fnd::Bytes{0, 1, 2, 253, 254, 255}})},
        {"nested", Value::dictionary({{"z", Value::dictionary()}, {"a", Value::array()}})},
    });
    std::string error;
    const std::string text = fnd::writePropertyListText(original, &error);
    ASSERT_EQ(error, "");
    EXPECT_NE(text.find("<plist version=\"1.0\">"), std::string::npos);
    const Value back = fnd::readPropertyListText(text, &error);
    ASSERT_EQ(error, "") << text;
    EXPECT_EQ(back, original) << text;
    // Compares the keys as a sequence, so a change of order fails here.
    EXPECT_EQ(back.asDictionary().keys(), original.asDictionary().keys());
    // Written as plain "2" in an integer element, this 2.0 would have come back as an integer.
    EXPECT_TRUE(back["reals"][2].isReal());
    // NaN is not equal to itself, so it cannot take part in the comparison above and is checked
    // alone.
    EXPECT_TRUE(std::isnan(fnd::readPropertyListText(fnd::writePropertyListText(std::nan(""))).asReal()));
}

TEST(PropertyList, WritingWhatAPropertyListCannotHoldFails) {
    // A null is refused at the top and at any depth tried here. The texts hold a control character
    // that XML 1.0 does not allow, or a UTF-8 lead byte with nothing after it, and keys are held
    // to the same rule as values.
    const Value cases[] = {
        Value(),
        Value::array({1, Value()}),
        Value::dictionary({{"ok", 1}, {"bad", Value()}}),
        Value("bell \x07"),
        Value(std::string("not utf8 \xC3")),
        Value::dictionary({{std::string("key\x01"), 1}}),
    };
    for (const Value& value : cases) {
        std::string error;
        // One bad value fails the whole write; no partial text is returned.
        EXPECT_EQ(fnd::writePropertyListText(value, &error), "");
        EXPECT_TRUE(error.starts_with("Cannot write property list: ")) << error;
    }
}

TEST(PropertyList, MalformedInputGivesAnError) {
    const std::string cases[] = {
        "",
        "not xml",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>a</string><string>b</string></dict></plist>",
        "<plist><dict><key>a</key><string>b</string></plist>",
        "<plist><integer>12x</integer></plist>",
        "<plist><integer></integer></plist>",
        "<plist><real>one</real></plist>",
        "<plist><date>yesterday</date></plist>",
        "<plist><data>@@@@</data></plist>",
        "<plist><widget/></plist>",
        "<plist><string>a</string><string>b</string></plist>",
        "<plist></plist>",
        "<plist><array>loose text<string>a</string></array></plist>",
        "<plist><true>yes</true></plist>",
        // An external entity is never fetched or expanded into the value.
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<plist><string>&x;</string></plist>",
    };
    for (const auto& text : cases) {
        std::string error;
        const Value v = fnd::readPropertyListText(text, &error);
        // This case may end in an error or in a value, so only the absence of the file's contents
        // is checked, "root:" being how a password file usually begins.
        if (text.find("ENTITY") != std::string::npos) {
            EXPECT_EQ(v.asText().find("root:"), std::string::npos);
            continue;
        }
        EXPECT_TRUE(v.isNull()) << text;
        EXPECT_TRUE(error.starts_with("Invalid property list: ")) << text << " -> " << error;
    }
}

TEST(PropertyList, FilesAreReplacedWholeAndMissingFilesReportTheError) {
    const auto folder = testFolder("Files");
    const auto path = folder / "settings.plist";
    std::string error;
    EXPECT_TRUE(fnd::readPropertyList(path, &error).isNull());
    // The message names the file, so the caller can tell which one is missing.
    EXPECT_NE(error.find("settings.plist"), std::string::npos) << error;

    ASSERT_TRUE(fnd::writePropertyList(Value::dictionary({{"v", 1}}), path, &error)) << error;
    // The second write goes over an existing file, which must be replaced and not refused.
    ASSERT_TRUE(fnd::writePropertyList(Value::dictionary({{"v", 2}}), path, &error)) << error;
    EXPECT_EQ(fnd::readPropertyList(path, &error)["v"].asInt(), 2);
    const auto bytes = fnd::writePropertyList(Value::array({"x"}));
    EXPECT_EQ(fnd::readPropertyList(bytes), Value::array({"x"}));

    // A value that cannot be written leaves the file as it was, and no temporary file behind.
    EXPECT_FALSE(fnd::writePropertyList(Value::dictionary({{"v", Value()}}), path, &error));
    EXPECT_EQ(fnd::readPropertyList(path)["v"].asInt(), 2);
    // Counts the folder's entries; a leftover temporary file would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    // Writing does not create the missing parent folder.
    EXPECT_FALSE(fnd::writePropertyList(Value(1), folder / "missing" / "x.plist", &error));
    EXPECT_FALSE(error.empty());
}
