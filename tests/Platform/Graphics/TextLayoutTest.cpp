/*
 * Holds font metrics and text layout to fixed numbers for one known font, to Pango's own font
 * metrics, and to a second layout of the same text made another way. The first tests check
 * wrapping, limits, runs, hits and drawing on small strings whose ranges can be counted by hand.
 * The later ones lay a text out twice through expectLaidOutAsTheWholeText() and compare everything
 * down to the pixels, or compare a layout made after a measure with one made on a new thread.
 * Ranges are a start and a length in UTF-16 units, and y grows downwards.
 */
#include "Platform/Graphics/TextLayout.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/TextEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

using namespace gfx;

namespace {

// The fixed test font: Liberation Sans (Helvetica's metrics) at 20 points.
const Font& testFont() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The name has to resolve to an installed font, since the optional is dereferenced unchecked.
    static const Font font = *Font::named("Helvetica", 20);
    return font;
}

// The font covers the whole string, so a test that adds no other font can compare its lines with
// testFont()'s metrics.
AttributedString text(std::string_view s) {
    return AttributedString(s, {{attr::Font, testFont()}});
}

// Lays the string out without a width, so nothing wraps. Tests derive their frame widths from it
// instead of writing down numbers that depend on the font.
double widthOf(std::string_view s) {
    TextLayout layout(text(s));
    return layout.size().width;
}

// Lays the text out in paragraphs apart and as a whole: the lines, runs, carets, hits and pixels must be the
// same.
void expectLaidOutAsTheWholeText(const AttributedString& text, double width, std::size_t minimumLines) {
    // The switch to whole-text layout comes before the first call that reads lines. From then on
    // neither layout is changed, because the references to lines and runs below point into them.
    TextLayout apart(text, width), whole(text, width);
    whole.setLaysOutWholeText(true);
    const auto &a = apart.lines(), &w = whole.lines();
    // The counts must agree before both lists are walked with one index. A failed ASSERT leaves
    // only this helper, so the calling test goes on with its next case. The minimum guards against
    // a comparison that passes because both layouts gave too few lines.
    ASSERT_EQ(a.size(), w.size());
    ASSERT_GE(a.size(), minimumLines);
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        // Positions and sizes are compared exactly, with no tolerance: laying paragraphs out apart
        // may not shift anything even by a rounding step.
        EXPECT_EQ(a[i].range, w[i].range);
        EXPECT_EQ(a[i].origin, w[i].origin);
        EXPECT_EQ(a[i].ascent, w[i].ascent);
        EXPECT_EQ(a[i].descent, w[i].descent);
        EXPECT_EQ(a[i].width, w[i].width);
        const auto &ar = apart.runs(i), &wr = whole.runs(i);
        ASSERT_EQ(ar.size(), wr.size());
        for (std::size_t r = 0; r < ar.size(); ++r) {
            EXPECT_EQ(ar[r].range, wr[r].range);
            EXPECT_EQ(ar[r].x, wr[r].x);
            EXPECT_EQ(ar[r].width, wr[r].width);
        }
    }
    EXPECT_EQ(apart.size(), whole.size());
    // The end of the text is a caret position too, hence <=. The walk also takes indexes inside
    // surrogate pairs and combined characters, where both layouts must settle on the same caret.
    for (std::size_t index = 0; index <= text.length(); ++index) {
        EXPECT_EQ(apart.positionForIndex(index), whole.positionForIndex(index)) << index;
        // One layout picks the line and both are asked about that line, so the second comparison
        // concerns the offset alone.
        std::size_t line = apart.lineIndexForIndex(index);
        EXPECT_EQ(apart.offsetForIndex(line, index), whole.offsetForIndex(line, index)) << index;
    }
    // Sweeps each line from left of its start to beyond the frame. For a width of 150 that is 19
    // points, from -5 to 169.6, so hits outside the text are compared as well. The points lie 2
    // above the baseline, inside the line.
    for (std::size_t i = 0; i < a.size(); ++i)
        for (double x = -5; x < width + 20; x += 9.7) {
            Point p{x, a[i].origin.y - 2};
            EXPECT_EQ(apart.indexAtPoint(p), whole.indexAtPoint(p)) << i << " " << x;
            EXPECT_EQ(apart.characterAtPoint(p), whole.characterAtPoint(p)) << i << " " << x;
            EXPECT_EQ(apart.indexForOffset(i, x), whole.indexForOffset(i, x)) << i << " " << x;
        }
    // The extra unit of height leaves room for a last line that ends on a fraction of a pixel.
    Size canvas{width, whole.size().height + 1};
    BitmapContext da(canvas), dw(canvas);
    apart.draw(da);
    whole.draw(dw);
    ImagePtr ia = da.makeImage(), iw = dw.makeImage();
    ASSERT_EQ(ia->pixelWidth(), iw->pixelWidth());
    ASSERT_EQ(ia->pixelHeight(), iw->pixelHeight());
    // Counted first and checked once, so a shifted line gives one failure with a number rather
    // than one for each pixel.
    int differing = 0;
    for (int y = 0; y < ia->pixelHeight(); ++y)
        for (int x = 0; x < ia->pixelWidth(); ++x)
            differing += !(ia->pixel(x, y) == iw->pixel(x, y));
    EXPECT_EQ(differing, 0) << "the same pixels";
}

} // namespace

TEST(Font, NamesMapToInstalledFontsWithMetrics) {
    // The font reports the family it was mapped to but keeps the name it was asked for, so both
    // are checked. The test needs Liberation Sans and DejaVu Sans installed.
    std::optional<Font> bold = Font::named("HelveticaNeue-Bold", 14);
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->family(), "Liberation Sans");
    EXPECT_TRUE(bold->isBold());
    EXPECT_EQ(bold->name(), "HelveticaNeue-Bold");
    EXPECT_EQ(Font::named("HelveticaNeue-Light", 14)->weight(), Font::Weight::Light);
    EXPECT_EQ(Font::named("HelveticaNeue-Medium", 14)->weight(), Font::Weight::Medium);
    EXPECT_FALSE(Font::named("NoSuchFontAnywhere", 14));
    EXPECT_TRUE(Font::named("DejaVu Sans", 14)) << "installed families are found by name";

    const Font& f = testFont();
    // At 20 points the ascent is 0.905 * 20 = 18.1 and the descent 0.212 * 20 = 4.24. The
    // descender is negative, as it lies below the baseline, so the line height subtracts it: 18.1
    // + 4.24 plus the leading.
    EXPECT_NEAR(f.ascender(), 0.905 * 20, 0.3);
    EXPECT_NEAR(f.descender(), -0.212 * 20, 0.3);
    EXPECT_GE(f.leading(), 0);
    EXPECT_NEAR(f.lineHeight(), f.ascender() - f.descender() + f.leading(), 1e-9);
    EXPECT_GT(f.capHeight(), f.xHeight());
    EXPECT_NEAR(f.withSize(40).ascender(), 2 * f.ascender(), 0.3);
}

// Ascent, descent and leading are what Pango's own font metrics give, for each kind of face the names map to,
// odd sizes, and a slant that fontconfig makes up for a family without italics.
TEST(Font, VerticalMetricsAreThoseOfPangosFontMetrics) {
    // The fractional sizes would show a size that was cut to whole points on one side only. The
    // last font is built directly, with its slant asked for by flag instead of by a mapped name.
    const Font fonts[] = {*Font::named("Helvetica", 17),
                          *Font::named("HelveticaNeue-Bold", 9.5),
                          Font::italicSystem(31.3),
                          *Font::named("Times", 14),
                          *Font::named("Courier-BoldOblique", 12),
                          *Font::named("DejaVu Sans", 20.25),
                          Font("DejaVu Math TeX Gyre", 15, Font::Weight::Regular, true)};
    for (const Font& font : fonts) {
        // The description is needed only until the font is loaded. The loaded font and its metrics
        // are references owned here, so both are released after the numbers are read and before
        // any expectation runs.
        PangoFontDescription* desc = detail::fontDescription(font);
        PangoFont* loaded = pango_context_load_font(detail::pangoContext(), desc);
        pango_font_description_free(desc);
        ASSERT_TRUE(loaded) << font.description();
        PangoFontMetrics* metrics = pango_font_get_metrics(loaded, nullptr);
        // Pango counts in units of 1/1024, so dividing by PANGO_SCALE gives the unit Font reports
        // in.
        double ascent = double(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
        double descent = double(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
        double height = double(pango_font_metrics_get_height(metrics)) / PANGO_SCALE;
        pango_font_metrics_unref(metrics);
        g_object_unref(loaded);
        EXPECT_EQ(font.ascender(), ascent) << font.description();
        EXPECT_EQ(font.descender(), -descent) << font.description();
        // Leading is what the line height has beyond ascent and descent, and never less than zero:
        // with 18 and 5, a height of 24 gives 1 and a height of 22 gives 0.
        EXPECT_EQ(font.leading(), std::max(0.0, height - (ascent + descent))) << font.description();
    }
}

TEST(TextLayout, WrapsWordsIntoLinesWithRangesAndOrigins) {
    // Two units more than the first two words need: enough for them, too little for a third. The
    // 13 characters then split into "aaa bbb " (8), "ccc" with its feed (4) and "d" (1).
    double width = widthOf("aaa bbb") + 2;
    TextLayout layout(text("aaa bbb ccc\nd"), width);
    const auto& lines = layout.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].range, (Range{0, 8}));
    EXPECT_EQ(lines[1].range, (Range{8, 4})) << "a line owns the break that ends it";
    EXPECT_EQ(lines[2].range, (Range{12, 1}));
    // A line's origin is on its baseline, so the first lies one ascent below the top and the next
    // a full line height further down.
    EXPECT_NEAR(lines[0].origin.y, testFont().ascender(), 0.5);
    EXPECT_NEAR(lines[1].origin.y - lines[0].origin.y, testFont().lineHeight(), 0.5);
    EXPECT_EQ(lines[0].origin.x, 0);
    // The space at the wrap belongs to the first line's range but may not push the layout past its
    // frame.
    EXPECT_LE(layout.size().width, width);
    EXPECT_EQ(layout.visibleRange(), (Range{0, 13}));
    EXPECT_EQ(layout.lineIndexForIndex(9), 1u);
}

TEST(TextLayout, HeightAndLineLimitsKeepWholeLines) {
    TextLayout layout(text("one\ntwo\nthree"));
    // Room for two lines and one unit of a third, which is left out whole instead of being cut.
    // What stays visible is "one" and "two" with their feeds, 4 + 4 = 8 characters.
    layout.setHeight(testFont().lineHeight() * 2 + 1);
    ASSERT_EQ(layout.lines().size(), 2u);
    EXPECT_EQ(layout.visibleRange(), (Range{0, 8}));
    // The layout has already given its lines, so this also checks that new limits take effect on a
    // layout in use.
    layout.setHeight(0);
    layout.setMaximumLines(1);
    EXPECT_EQ(layout.lines().size(), 1u);

    TextLayout truncated(text("a rather long line of text that cannot fit"), 80);
    truncated.setLineBreakMode(LineBreakMode::TruncatingTail);
    truncated.setMaximumLines(1);
    ASSERT_EQ(truncated.lines().size(), 1u);
    EXPECT_LE(truncated.size().width, 80);
    // The lower bound rules out a truncation that drops nearly everything: the line has to fill
    // more than half of its 80 units.
    EXPECT_GT(truncated.size().width, 40);
}

TEST(TextLayout, GlyphRunsSplitWhereAttributesChange) {
    AttributedString s = text("redblue");
    // The two ranges cut the text into "red", "bl" and "ue". The custom attribute draws nothing,
    // yet it must split the run and be found again in that run's attributes.
    s.addAttribute(attr::ForegroundColor, Color::rgb(1, 0, 0), {0, 3});
    s.addAttribute("com.example.Custom", std::string("mark"), {3, 2});
    TextLayout layout(s);
    ASSERT_EQ(layout.lines().size(), 1u);
    const auto& runs = layout.runs(0);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].range, (Range{0, 3}));
    EXPECT_EQ(runs[1].range, (Range{3, 2}));
    EXPECT_EQ(std::get<std::string>(runs[1].attributes.at("com.example.Custom")), "mark");
    EXPECT_NEAR(runs[0].width, widthOf("red"), 0.5);
    // Runs join without a gap, and the last one ends where the line ends.
    EXPECT_NEAR(runs[1].x, runs[0].x + runs[0].width, 0.01);
    EXPECT_NEAR(runs[2].x + runs[2].width, layout.lines()[0].width, 0.5);
    // The bounds are relative to the baseline, so the top is the ascent with a minus sign.
    Rect box = runs[0].typographicBounds();
    EXPECT_NEAR(box.minY(), -testFont().ascender(), 0.01);
}

TEST(TextLayout, CharacterAtPointAndCaretPositions) {
    double width = widthOf("aaa bbb") + 2;
    TextLayout layout(text("aaa bbb ccc"), width);
    const auto& lines = layout.lines();
    ASSERT_EQ(lines.size(), 2u);
    double x = widthOf("c") * 1.5; // inside the second "c"
    // The second line starts at index 8, so its second letter is 9. characterAtPoint() names the
    // character under the point and gives NotFound beside or below the text.
    EXPECT_EQ(layout.characterAtPoint({x, lines[1].origin.y - 5}), 9u);
    EXPECT_EQ(layout.characterAtPoint({width + 50, lines[1].origin.y}), Range::NotFound);
    EXPECT_EQ(layout.characterAtPoint({x, lines[1].origin.y + 100}), Range::NotFound);
    // indexAtPoint() always has an answer here, the closest caret position, so a point left of the
    // first line gives 0.
    EXPECT_EQ(layout.indexAtPoint({-10, 1}), 0u);
    // At 0.9 of the first "c" the character under the point is still 8, but the edge after it is
    // closer, which makes the caret index 9.
    EXPECT_EQ(layout.indexAtPoint({widthOf("c") * 0.9, lines[1].origin.y}), 9u) << "the nearer edge";
    Point caret = layout.positionForIndex(9);
    EXPECT_NEAR(caret.x, widthOf("c"), 0.5);
    EXPECT_NEAR(caret.y, lines[1].origin.y, 0.01);
    EXPECT_NEAR(layout.caretRect(9).height(), lines[1].ascent + lines[1].descent, 0.01);
}

TEST(TextLayout, AttachmentsTakeTheirAscentAndWidth) {
    auto attachment = std::make_shared<TextAttachment>();
    // The ascent of 40 exceeds the font's 18 or so, so the attachment alone sets the line's ascent
    // and pushes the baseline down to 40. The image is 42 high, ascent plus descent.
    attachment->ascent = 40;
    attachment->descent = 2;
    attachment->width = 30;
    attachment->image = Image::filled(30, 42, Color::rgb(0, 1, 0));
    AttributedString s = text("a");
    s.append(AttributedString::attachment(attachment, {{attr::Font, testFont()}}));
    s.append(text("b"));
    TextLayout layout(s);
    ASSERT_EQ(layout.lines().size(), 1u);
    const auto& line = layout.lines()[0];
    EXPECT_NEAR(line.ascent, 40, 0.5);
    EXPECT_NEAR(line.origin.y, 40, 0.5);
    // An attachment takes up one index, here 1, so the carets on its two sides are its width
    // apart.
    EXPECT_NEAR(layout.positionForIndex(2).x - layout.positionForIndex(1).x, 30, 0.01);
    ASSERT_EQ(layout.runs(0).size(), 3u);
    EXPECT_NEAR(layout.runs(0)[1].width, 30, 0.01);
    EXPECT_NEAR(layout.runs(0)[1].ascent, 40, 0.01);

    BitmapContext c(layout.size());
    layout.draw(c);
    ImagePtr image = c.makeImage();
    Point mid{layout.runs(0)[1].x + 15, 20};
    EXPECT_EQ(image->pixel(int(mid.x), int(mid.y)), Color::rgb(0, 1, 0)) << "the attachment's image is drawn";
}

TEST(TextLayout, LineOffsetsAndIndexesStayOnTheirLine) {
    double width = widthOf("aaa bbb") + 2;
    TextLayout layout(text("aaa bbb ccc\nd"), width);
    ASSERT_EQ(layout.lines().size(), 3u);
    EXPECT_EQ(layout.offsetForIndex(0, 0), 0);
    EXPECT_NEAR(layout.offsetForIndex(0, 4), widthOf("aaa "), 0.5);
    // The index that starts the next line is the end of this one, on this one.
    EXPECT_NEAR(layout.offsetForIndex(0, 8), layout.lines()[0].width, 0.5);
    EXPECT_EQ(layout.offsetForIndex(1, 8), 0);
    EXPECT_EQ(layout.offsetForIndex(1, 2), 0) << "clamped to the line";

    EXPECT_EQ(layout.indexForOffset(1, -5), 8u);
    EXPECT_EQ(layout.indexForOffset(1, widthOf("c") * 0.4), 8u) << "the nearer edge";
    EXPECT_EQ(layout.indexForOffset(1, widthOf("c") * 0.6), 9u);
    EXPECT_EQ(layout.indexForOffset(1, 500), 12u) << "past the glyphs: after the line's break";
    EXPECT_EQ(layout.indexForOffset(7, 0), 13u) << "no such line: the text's end";
}

TEST(TextLayout, DrawingALineUsesTheColourForTextWithoutOne) {
    // The first letter has no colour and takes the one passed to drawLine(); the second carries
    // red and has to keep it.
    AttributedString s(std::string("II"), {{attr::Font, testFont()}});
    s.addAttribute(attr::ForegroundColor, Color::rgb(1, 0, 0), {1, 1});
    TextLayout layout(s);
    const auto& line = layout.lines()[0];
    BitmapContext c(layout.size());
    layout.drawLine(c, 0, line.origin, Color::rgb(0, 0, 1));
    ImagePtr image = c.makeImage();
    // The stem of an "I" fills the middle of its advance, so the sample hits full ink and not a
    // blended edge. The limits of 0.8 and 0.2 allow for some antialiasing.
    auto inkOf = [&](std::size_t index) {
        // The middle of the letter's stem, half way up.
        double x = (layout.offsetForIndex(0, index) + layout.offsetForIndex(0, index + 1)) / 2;
        return image->pixel(int(x), int(line.origin.y - testFont().capHeight() / 2));
    };
    EXPECT_GT(inkOf(0).rgba().blue, 0.8);
    EXPECT_LT(inkOf(0).rgba().red, 0.2);
    EXPECT_GT(inkOf(1).rgba().red, 0.8) << "its own colour stands";

    BitmapContext plain(layout.size());
    layout.draw(plain);
    EXPECT_LT(
        plain.makeImage()->pixel(int(layout.offsetForIndex(0, 1) / 2), int(line.origin.y - 5)).rgba().blue,
        0.2)
        << "draw() keeps black";
}

// Texts of several paragraphs are laid out one paragraph at a time: the lines, runs, carets and hits must be
// those of the whole text laid out at once.
TEST(TextLayout, ParagraphsLaidOutApartGiveTheLinesOfTheWholeText) {
    Font big = testFont().withSize(34);
    Font small = testFont().withSize(11);
    // Changes font between paragraphs and has empty paragraphs in two fonts, whose height comes
    // from the font on their feed alone. The emoji takes two UTF-16 units, which would show
    // indexes counted in characters.
    auto mixed = [&] {
        AttributedString s = text("A first paragraph long enough to wrap over lines\n");
        s.append(AttributedString("Big heading\n", {{attr::Font, big}}));
        s.append(text("\n"));
        s.append(AttributedString("small print that also wraps somewhere along the way\n\n",
                                  {{attr::Font, small}}));
        s.append(text("caf\u00e9 \U0001F600 last"));
        // Colours "first paragraph long enough to", so runs begin and end inside a paragraph.
        s.addAttribute(attr::ForegroundColor, Color::rgb(1, 0, 0), {2, 30});
        return s;
    };
    struct Case {
        const char* name;
        AttributedString text;
        ParagraphStyle style;
    };
    ParagraphStyle spaced;
    spaced.lineSpacing = 6;
    ParagraphStyle centred;
    centred.alignment = TextAlignment::Center;
    centred.firstLineHeadIndent = 12;
    ParagraphStyle justified;
    // Justified text normally leaves a paragraph's last line unstretched, so this case depends on
    // where each paragraph ends.
    justified.alignment = TextAlignment::Justified;
    ParagraphStyle tall;
    tall.minimumLineHeight = 40;
    std::vector<Case> cases = {
        {"mixed fonts", mixed(), {}},
        {"line spacing", mixed(), spaced},
        {"centred and indented", mixed(), centred},
        {"justified", mixed(), justified},
        {"minimum line height", mixed(), tall},
        {"ends with a break", text("one\ntwo\n"), {}},
        {"only breaks", text("\n\n\n"), {}},
        {"starts with breaks", text("\n\nthree"), {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases with the default style get no paragraph attribute at all, so text without one is
        // covered too.
        if (!(c.style == ParagraphStyle{}))
            c.text.addAttribute(attr::ParagraphStyle, c.style, {0, c.text.length()});
        // Three lines is the least any case gives. "one\ntwo\n" gets there only with the empty
        // line after its last feed.
        expectLaidOutAsTheWholeText(c.text, 150, 3);
    }
}

// Paragraphs that fit their frame are measured from their shaped items, without a layout until one is drawn
// or hit: in any script, font and width, and at the widths where a paragraph just fits or just does not, the
// lines, runs, carets, hits and pixels must be those of the whole text laid out by Pango.
TEST(TextLayout, ParagraphsMeasuredWithoutALayoutGiveTheLinesOfTheWholeText) {
    Font bold = *Font::named("Helvetica-Bold", 20);
    Font small = testFont().withSize(9);
    Font serif = *Font::named("Times", 16);
    // Pairs that kern and letters that may join into ligatures: widths added up letter by letter
    // would be wrong here.
    AttributedString paragraphs = text("AVATAR Wa To. Office affine fjord\n");
    // The font changes inside the word "Boldface", where a line may not break.
    paragraphs.append(AttributedString("Bold", {{attr::Font, bold}}));
    paragraphs.append(text("face mid-word, then small\n"));
    paragraphs.append(
        AttributedString("small print \u00e9 e\u0301 \u00fc 1,234.50 \u20ac\n", {{attr::Font, small}}));
    paragraphs.append(AttributedString("A serif line\n\n", {{attr::Font, serif}}));
    paragraphs.append(text(
        "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u0420\u0443\u0441\u0441\u043a\u0438\u0439\n"));
    paragraphs.append(text("\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 \u4e2d\u6587\n"));
    paragraphs.append(
        text("\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22 \u0939\u093f\u0928\u094d\u0926\u0940\n"));
    paragraphs.append(text("\U0001F600 \U0001F44D\U0001F3FD \U0001F469\u200D\U0001F4BB flags\n"));
    // The no-break space forbids a break, the zero-width space allows one without any width, and
    // the trailing spaces may hang past the frame. The next paragraph is nothing but spaces.
    paragraphs.append(text("no\u00a0break and zero\u200bwidth   \n"));
    paragraphs.append(text("   \n"));
    paragraphs.append(text("last paragraph without a feed"));
    // Blue starts inside "AVATAR" and ends between the two f's of "affine", cutting across kerning
    // and a possible ligature. The link further down starts in "small" and runs over the feed into
    // the next paragraph.
    paragraphs.addAttribute(attr::ForegroundColor, Color::rgb(0, 0, 1), {3, 20});
    paragraphs.addAttribute(attr::BackgroundColor, Color::rgb(1, 1, 0), {40, 12});
    paragraphs.addAttribute(attr::Link, std::string("https://x"), {60, 30});

    // What a layout adds to: left to Pango, and still the same lines beside measured ones.
    AttributedString added = text("tab\tstop\nsoft\u00adhyphen\nline\u2028separator\nunderlined\nkerned\n"
                                  "risen\nplain after them\n");
    // Searches the UTF-16 text because ranges count in its units; the soft hyphen and line
    // separator would put UTF-8 offsets off by three. The length is fixed at 5, so only "under"
    // and "kerne" are marked in the longer words.
    auto at = [&added](std::u16string_view word) { return Range{added.utf16().find(word), 5}; };
    added.addAttribute(attr::UnderlineStyle, std::int64_t(1), at(u"underlined"));
    added.addAttribute(attr::Kern, 1.5, at(u"kerned"));
    added.addAttribute(attr::BaselineOffset, 3.0, at(u"risen"));

    for (const AttributedString* t : {&paragraphs, &added}) {
        // Each paragraph's width as Pango measures it: the widths where it just fits.
        TextLayout natural(*t);
        std::vector<double> widths = {60, 173, 1000};
        for (const TextLayout::Line& line : natural.lines())
            if (line.width > 0)
                for (double w : {line.width, line.width - 1.0 / 1024, line.width + 1.0 / 1024})
                    widths.push_back(w);
        for (double width : widths) {
            SCOPED_TRACE(width);
            // No frame can give fewer lines than the text has without a width, so that count is
            // the minimum.
            expectLaidOutAsTheWholeText(*t, width, natural.lines().size());
        }
    }
}

// Texts measured without a width are shaped once and kept: a frame the text fits in takes those lines, any
// other frame shapes it anew. The expected lines come from a thread of their own, where nothing is kept.
TEST(TextLayout, LayoutsAfterAMeasureMatchFreshOnes) {
    struct Frame {
        const char* name;
        AttributedString text;
        double width;
        std::optional<TextAlignment> alignment;
        std::optional<LineBreakMode> mode;
        int maximumLines = 0;
    };
    AttributedString twoLines = text("short\nand a second line");
    // Starts with Hebrew, so with no alignment set its place depends on the frame's width, and
    // lines kept from a measure without a width have to be moved.
    AttributedString rightToLeft = text("\u05e9\u05dc\u05d5\u05dd abc");
    ParagraphStyle indented;
    indented.firstLineHeadIndent = 14;
    AttributedString withIndent = text("indented line");
    withIndent.addAttribute(attr::ParagraphStyle, indented, {0, withIndent.length()});
    std::vector<Frame> frames = {
        {"fits", text("fits easily"), 300, {}, {}},
        {"fits on two lines", twoLines, 300, {}, {}},
        {"wraps", text("a text too long for the frame it is put in"), 120, {}, {}},
        {"truncated",
         text("a text too long for the frame it is put in"),
         120,
         {},
         LineBreakMode::TruncatingTail,
         1},
        {"two lines truncated", twoLines, 300, {}, LineBreakMode::TruncatingTail, 1},
        {"centred", text("fits easily"), 300, TextAlignment::Center, {}},
        {"right", text("fits easily"), 300, TextAlignment::Right, {}},
        {"right to left", rightToLeft, 300, {}, {}},
        {"indented", withIndent, 300, {}, {}},
    };
    // Returns copies, because the layout ends with the call. The second list holds the right edge
    // of every run, line after line, so a run out of place shows even where the line's own width
    // agrees.
    auto lay = [](const Frame& f, double width) {
        TextLayout layout(f.text, width);
        if (f.alignment)
            layout.setAlignment(*f.alignment);
        if (f.mode)
            layout.setLineBreakMode(*f.mode);
        layout.setMaximumLines(f.maximumLines);
        std::vector<TextLayout::Line> lines = layout.lines();
        std::vector<double> runs;
        for (std::size_t i = 0; i < lines.size(); ++i)
            for (const auto& run : layout.runs(i))
                runs.push_back(run.x + run.width);
        return std::make_pair(lines, runs);
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        decltype(lay(f, 0)) fresh;
        // A new thread for each frame starts with nothing kept. Joining it at once makes the
        // result ready to read and keeps the two threads from running side by side.
        std::thread([&] { fresh = lay(f, f.width); }).join();
        // The measure without a width comes first, so that the framed layout on this thread can
        // take up what was kept.
        lay(f, 0);
        auto measured = lay(f, f.width);
        EXPECT_EQ(measured.first.size(), fresh.first.size());
        // The loop below indexes both lists by one count, so unequal ones end this frame here.
        if (measured.first.size() != fresh.first.size())
            continue;
        for (std::size_t i = 0; i < fresh.first.size(); ++i) {
            EXPECT_EQ(measured.first[i].range, fresh.first[i].range) << i;
            EXPECT_EQ(measured.first[i].origin, fresh.first[i].origin) << i;
            EXPECT_EQ(measured.first[i].width, fresh.first[i].width) << i;
        }
        EXPECT_EQ(measured.second, fresh.second);
        EXPECT_EQ(lay(f, f.width).first.size(), fresh.first.size()) << "asked again";
    }
}
