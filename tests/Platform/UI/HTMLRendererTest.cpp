/*
 * Parses small pieces of HTML and checks the blocks, links and styles that come out. parseHTML
 * yields a document of text and image blocks, with addresses resolved against the page's own;
 * attributedStringFromHTML gives the same content as one string. Styles are checked by character
 * position, so a change to a sample's wording also moves the indices used below it.
 */
#include "Platform/UI/HTMLRenderer.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Flattens the blocks to strings, with an image shown as its resolved source in brackets, so that
// one comparison covers order, text and kind.
std::vector<std::string> texts(const HTMLDocument& doc) {
    std::vector<std::string> out;
    for (const HTMLBlock& b : doc.blocks)
        out.push_back(b.kind == HTMLBlock::Kind::Text ? b.text.string() : "[img " + b.source + "]");
    return out;
}

const gfx::Font* fontAt(const gfx::AttributedString& s, std::size_t i) {
    return s.get<gfx::Font>(gfx::attr::Font, i);
}

} // namespace

TEST(HTMLRenderer, BlocksWhiteSpaceAndStyles) {
    HTMLStyle style;
    style.font = gfx::Font("Helvetica", 10);
    HTMLDocument doc = parseHTML(R"html(<html><head><title> The Show </title><style>p{color:red}</style>
        <script>alert("no")</script></head><body>
        <h1>Welcome</h1>
        <p>Doors   open <b>at  9</b>,<br>close at <i>six</i>.</p>
        <p style="color: #ff0000">Red <u>line</u> <s>gone</s></p>
        <ul><li>One</li> <li>Two <em>too</em></li></ul>
        <ol><li>First</li><li>Second</li></ol>
        <img src="pics/hall.png" width="120" height="80" alt="Hall">
        <div>Broken <b>markup <i>still</div> reads
        </body></html>)html",
                                 style, "http://127.0.0.1:8642/event/about.html");
    EXPECT_EQ(doc.title, "The Show");
    // Runs of white space, line breaks in the source included, shrink to one space, and only br
    // makes a new line. The contents of style and script are dropped. A closing div ends its block
    // even with b and i still open, so "reads" stands alone.
    EXPECT_EQ(texts(doc),
              (std::vector<std::string>{"Welcome", "Doors open at 9,\nclose at six.", "Red line gone",
                                        "\u2022\tOne", "\u2022\tTwo too", "1.\tFirst", "2.\tSecond",
                                        "[img http://127.0.0.1:8642/event/pics/hall.png]",
                                        "Broken markup still", "reads"}));
    const gfx::AttributedString& heading = doc.blocks[0].text;
    EXPECT_TRUE(fontAt(heading, 0)->isBold());
    // A first-level heading is twice the base size of 10.
    EXPECT_EQ(fontAt(heading, 0)->size(), 20);
    const gfx::AttributedString& doors = doc.blocks[1].text;
    EXPECT_FALSE(fontAt(doors, 0)->isBold());
    // In "Doors open at 9," the bold part starts at character 11. The line break is character 16,
    // which puts "six" at 26 to 28.
    EXPECT_TRUE(fontAt(doors, 11)->isBold()) << "at 9";
    EXPECT_TRUE(fontAt(doors, 27)->isItalic()) << "six";
    const gfx::AttributedString& red = doc.blocks[2].text;
    EXPECT_EQ(*red.get<gfx::Color>(gfx::attr::ForegroundColor, 0), gfx::Color::rgb(1, 0, 0));
    // The text is "Red line gone": position 5 lies in "line" and position 9 starts "gone".
    EXPECT_EQ(*red.get<std::int64_t>(gfx::attr::UnderlineStyle, 5), 1);
    EXPECT_TRUE(red.get<std::int64_t>(gfx::attr::StrikethroughStyle, 9));
    // The indent sets the wrapped lines of an item in from the margin.
    EXPECT_GT(doc.blocks[3].text.get<gfx::ParagraphStyle>(gfx::attr::ParagraphStyle, 0)->headIndent, 0);
    const HTMLBlock& image = doc.blocks[7];
    EXPECT_EQ(image.width, 120);
    EXPECT_EQ(image.height, 80);
    EXPECT_EQ(image.alt, "Hall");
}

TEST(HTMLRenderer, LinksAreResolvedAndScriptLinksDropped) {
    // The default style is passed here, which is why the link colour can be compared with that of
    // a fresh HTMLStyle below.
    HTMLDocument doc = parseHTML(R"html(<p>See <a href="../programme.html#day1">the programme</a>,
        <a href="javascript:steal()">this</a>, <a href="mailto:info@example.org">mail</a>
        and <a href="https://example.org/x?a=1&amp;b=2">more</a>.</p>)html",
                                 {}, "http://127.0.0.1:8642/event/about/index.html");
    // The ../ climbs out of about/ and the fragment is kept. The mail link passes unchanged, &amp;
    // is decoded in the address, and the script link is absent.
    EXPECT_EQ(doc.links,
              (std::vector<std::string>{"http://127.0.0.1:8642/event/programme.html#day1",
                                        "mailto:info@example.org", "https://example.org/x?a=1&b=2"}));
    ASSERT_EQ(doc.blocks.size(), 1u);
    const gfx::AttributedString& text = doc.blocks[0].text;
    EXPECT_EQ(text.string(), "See the programme, this, mail and more.");
    // Position 5 is inside "the programme" and position 20 inside "this".
    EXPECT_EQ(*text.get<std::string>(gfx::attr::Link, 5), "http://127.0.0.1:8642/event/programme.html#day1");
    EXPECT_FALSE(text.get<std::string>(gfx::attr::Link, 20)) << "a script link is plain text";
    EXPECT_EQ(*text.get<gfx::Color>(gfx::attr::ForegroundColor, 5), HTMLStyle().linkColor);
}

TEST(HTMLRenderer, OneAttributedStringAndBadInput) {
    gfx::AttributedString text =
        attributedStringFromHTML("<p>First</p><p>Second <b>bold</b></p><img src='a.png' alt='Map'>", {});
    // Blocks are joined by a line break, and an image is represented by its alt text.
    EXPECT_EQ(text.string(), "First\nSecond bold\nMap");
    EXPECT_EQ(attributedStringFromHTML("").length(), 0u);
    EXPECT_EQ(attributedStringFromHTML("plain words, no tags").string(), "plain words, no tags");
    // Damaged input never fails: unclosed tags, stray bytes, a cut-off entity.
    std::string junk = "<p><b><i>cut \xff\xfe off &am";
    EXPECT_NO_FATAL_FAILURE(parseHTML(junk));
    EXPECT_EQ(resolveURL("", "a.png"), "a.png");
    // A path with a leading slash replaces the base's whole path and keeps only its scheme and
    // host.
    EXPECT_EQ(resolveURL("http://h/x/y.html", "/z.png"), "http://h/z.png");
}
