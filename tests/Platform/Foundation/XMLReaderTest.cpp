/*
 * Checks an XML reader that reports elements and text to a delegate as it parses. A recording
 * delegate flattens the callbacks into one line, which the tests compare with the expected order,
 * and the failure and external-entity cases go through the same helper.
 */
#include "Platform/Foundation/XMLReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The callbacks as one line: <name a=v>, text in quotes, </name>.
class Transcript : public fnd::XMLReaderDelegate {
public:
    void didStartElement(const std::string& name,
                         const std::map<std::string, std::string>& attributes) override {
        line += "<" + name;
        for (const auto& [key, value] : attributes)
            line += " " + key + "=" + value;
        line += ">";
    }
    // Quotes go round each callback's text, so a split shows: 'A & B''<raw>' means the CDATA
    // section arrived separately, while the entity did not break its text.
    void foundCharacters(const std::string& text) override { line += "'" + text + "'"; }
    void didEndElement(const std::string& name) override { line += "</" + name + ">"; }
    std::string line;
};

// Returns what was recorded even when parsing fails, so success has to be read through ok.
std::string read(const std::string& xml, bool* ok = nullptr, std::string* error = nullptr) {
    Transcript transcript;
    bool read = fnd::readXML(xml, transcript, error);
    if (ok)
        *ok = read;
    return transcript.line;
}

} // namespace

TEST(XMLReader, ElementsAttributesAndTextInOrder) {
    bool ok = false;
    EXPECT_EQ(
        read(
            R"(<?xml version="1.0" encoding="utf-8"?><a x="1" y="&lt;2&gt;"><b/><c>A &amp; B<![CDATA[<raw>]]></c></a>)",
            &ok),
        "<a x=1 y=<2>><b></b><c>'A & B''<raw>'</c></a>");
    EXPECT_TRUE(ok);
    EXPECT_EQ(read("<s>caf\xc3\xa9</s>"), "<s>'caf\xc3\xa9'</s>");
}

TEST(XMLReader, ABrokenDocumentFailsWithItsReason) {
    for (const char* broken : {"", "<a>", "<a></b>", "<s>A & B</s>", "not xml", "<s>&undefined;</s>"}) {
        // Starts as true so that only a reported failure can clear it.
        bool ok = true;
        std::string error;
        read(broken, &ok, &error);
        EXPECT_FALSE(ok) << broken;
        EXPECT_FALSE(error.empty()) << broken;
    }
}

TEST(XMLReader, NeverReadsAnythingOutsideTheDocument) {
    // A file an external entity names: its text must never show up.
    auto secret = std::filesystem::temp_directory_path() / ("xmlreader-secret-" + std::to_string(::getpid()));
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // parsing starts.
    std::ofstream(secret) << "SECRET";
    const std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY ext SYSTEM \"file://" +
                            secret.string() +
                            "\"><!ENTITY net SYSTEM \"http://127.0.0.1:1/x\">]><s>a&ext;b&net;c</s>";
    std::string line = read(doc);
    EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
    EXPECT_NE(line.find("'a'"), std::string::npos) << line;
    // An outside DTD is not loaded either.
    bool ok = false;
    // The file's content is no valid DTD, so success also suggests it was not parsed as one.
    EXPECT_EQ(read("<!DOCTYPE s SYSTEM \"file://" + secret.string() + "\"><s>x</s>", &ok), "<s>'x'</s>");
    EXPECT_TRUE(ok);
    std::filesystem::remove(secret);
}
