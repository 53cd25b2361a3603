// Layout, drawing and geometry of the rich text view.
#include "Base/UI/TroviTextAttachment.h"
#include "tests/Base/UI/TroviTextFixture.h"

#include <cmath>

using gfx::Range;
using gfx::Rect;

namespace {

// Compares red, green and blue one by one and leaves alpha out. The tolerance of 0.04 is about 10
// steps of 255, enough for rounding in the drawn image but far less than the 0.4 of red between
// the yellow and the green below.
bool near(const gfx::Color& c, const gfx::Color& expected, double tolerance = 0.04) {
    gfx::Color::RGBA a = c.rgba(), e = expected.rgba();
    return std::abs(a.red - e.red) <= tolerance && std::abs(a.green - e.green) <= tolerance &&
           std::abs(a.blue - e.blue) <= tolerance;
}

// Both colours have 0.4 of blue where white has 1. The test for touching rectangles relies on
// this: a pixel with 0.75 or more of blue counts as white showing through, whichever highlight it
// borders.
const gfx::Color yellow = gfx::Color::rgb(1, 1, 0.4);
const gfx::Color green = gfx::Color::rgb(0.6, 1, 0.4);

} // namespace

TEST_F(TroviTextTest, TheContentIsTheTextsHeightAndOneLineMoreAndAttachmentsMakeRoom) {
    show("aaa bbb ccc ddd eee fff ggg hhh iii jjj kkk lll mmm nnn ooo ppp qqq rrr sss ttt uuu vvv www");
    auto content = view->textContentView();
    EXPECT_EQ(content->frame().x(), 8);
    EXPECT_EQ(content->frame().y(), 8);
    // The view is 320 wide and the content is inset by 8 on each side: 320 - 2 * 8 = 304. The
    // height is therefore measured for 304 too.
    EXPECT_EQ(content->frame().width(), 304);
    double textHeight = view->boundingHeightForWidth(304);
    gfx::TextLayout expected = layoutOf(view->attributedString());
    ASSERT_GE(expected.lines().size(), 3u);
    EXPECT_NEAR(textHeight, expected.size().height, 1);
    // The extra line height belongs to the content view and to the content size, but not to
    // boundingHeightForWidth, which gives the text alone.
    EXPECT_DOUBLE_EQ(content->frame().height(), textHeight + testFont().lineHeight());
    EXPECT_EQ(view->contentSize(), (gfx::Size{320, textHeight + testFont().lineHeight()}));
    EXPECT_LT(view->boundingHeightForWidth(1000), textHeight) << "wider, fewer lines";

    // An attachment with a view takes the view's size in its line and has the view laid over its place; one
    // that draws itself draws standing on its baseline.
    auto badge = std::make_shared<ui::View>(Rect{0, 0, 40, 30});
    auto withView = std::make_shared<TroviTextAttachment>();
    // The size comes from the view itself, 40 by 30, so none is set here. The other attachment has
    // no view and must state its size.
    withView->troviAttachmentView = badge;
    std::vector<Rect> drawnIn;
    auto drawn = std::make_shared<TroviTextAttachment>();
    drawn->troviAttachmentSize = gfx::Size{12, 10};
    // The closure writes to a local vector, so it must not run after the test body has ended. The
    // view keeps the attachment only until the plain text at the end replaces this one.
    drawn->attachmentDrawInRect = [&](gfx::Context&, const Rect& r) { drawnIn.push_back(r); };
    gfx::AttributedString text = styled("ab");
    text.append(gfx::AttributedString::attachment(withView, {{gfx::attr::Font, testFont()}}));
    text.append(styled("cd"));
    text.append(gfx::AttributedString::attachment(drawn, {{gfx::attr::Font, testFont()}}));
    text.append(styled("e"));
    // Each attachment is one character: "ab" is 0 and 1, the first attachment 2, "cd" 3 and 4, the
    // second 5. The attribute has to cover just that character.
    text.addAttribute(TroviTextAttachmentAttribute, std::shared_ptr<gfx::TextAttachment>(withView), {2, 1});
    text.addAttribute(TroviTextAttachmentAttribute, std::shared_ptr<gfx::TextAttachment>(drawn), {5, 1});
    view->setAttributedString(text);
    driver.settle();

    ASSERT_EQ(view->attachmentViews().size(), 1u);
    // The badge is laid in the text view, not in its content view. Its frame and
    // firstRectForNSRange therefore share the text view's coordinates, which include the inset of
    // 8.
    EXPECT_EQ(badge->superviewPointer(), view.get());
    auto first = view->firstRectForNSRange({2, 1});
    ASSERT_TRUE(first);
    EXPECT_EQ(badge->frame().origin, first->origin);
    EXPECT_EQ(badge->frame().size, (gfx::Size{40, 30}));
    EXPECT_NEAR(first->x(), 8 + widthOf("ab"), 0.5);
    EXPECT_NEAR(view->firstRectForNSRange({3, 1})->x() - first->x(), 40, 0.5) << "the attachment made room";
    EXPECT_GE(layoutOf(view->attributedString()).lines()[0].ascent, 30) << "its height stands above the baseline";

    // Drawing while the view settled may already have called the closure; only the one drawing
    // that follows is to be counted.
    drawnIn.clear();
    drawContent();
    ASSERT_EQ(drawnIn.size(), 1u);
    gfx::TextLayout laid = layoutOf(view->attributedString());
    double baseline = laid.lines()[0].origin.y;
    EXPECT_NEAR(drawnIn[0].maxY(), baseline, 0.01);
    EXPECT_EQ(drawnIn[0].size, (gfx::Size{12, 10}));
    // The attachment is drawn in the content's coordinates, so the inset of 8 is taken off the
    // rectangle given in the view's.
    EXPECT_NEAR(drawnIn[0].x(), view->firstRectForNSRange({5, 1})->x() - 8, 0.5);

    // A new text takes the old attachment views away.
    show("plain");
    EXPECT_TRUE(view->attachmentViews().empty());
    EXPECT_EQ(badge->superviewPointer(), nullptr);
}

// A long text is drawn a band at a time around what the view shows: wherever it is scrolled to, a step inside
// a band or across to the next one, the screen shows what the whole of the text drawn at once shows there.
TEST_F(TroviTextTest, ALongTextScrolledShowsWhatItsWholeDrawingShowsThere) {
    std::string text;
    for (int i = 0; i < 90; ++i)
        text += "Line " + std::to_string(i) + " of the long programme of the fair\n";
    show(text);
    // The furthest the view can scroll: beyond it the content would end above the view's lower
    // edge.
    const double end = view->contentSize().height - view->bounds().height();
    // The text must be several views long, or scrolling would never leave what was drawn for the
    // first position.
    ASSERT_GT(end, 3 * view->bounds().height());
    const Rect frame = view->frame();
    // Compares only the part of the screenshots that the view covers. Its frame is in points and
    // pixels are counted by the image's scale, so the bounds are multiplied by it. What the
    // unclipped view draws outside its frame is left out.
    auto differingPixels = [&](const gfx::ImagePtr& shown, const gfx::ImagePtr& whole) {
        const double scale = shown->scale();
        int differing = 0;
        for (int y = int(frame.minY() * scale); y < int(frame.maxY() * scale); ++y)
            for (int x = int(frame.minX() * scale); x < int(frame.maxX() * scale); ++x)
                differing += shown->pixel(x, y) != whole->pixel(x, y);
        return differing;
    };
    // The offsets take in both ends, a small step of 37, and two places 1.5 points apart, of which
    // 261.5 falls on half a point. The count of differing pixels must be exactly 0, so even a
    // shift in smoothing would show.
    for (double offset : {0.0, 37.0, 260.0, 261.5, end / 2, end - 13, end}) {
        view->setContentOffset({0, offset}, false);
        driver.settle();
        gfx::ImagePtr shown = driver.screenshot();
        // Unclipped, the view draws all of its text.
        view->setClipsToBounds(false);
        driver.settle();
        gfx::ImagePtr whole = driver.screenshot();
        // Clipping must be back on before the next offset. Otherwise the next screenshot would
        // also show the whole drawing, and the two would agree without testing anything.
        view->setClipsToBounds(true);
        EXPECT_EQ(differingPixels(shown, whole), 0) << "scrolled to " << offset;
    }
}

TEST_F(TroviTextTest, HighlightsFillSquareRectanglesFromDescentToAscentThatTouch) {
    // Highlighted spaces: nothing is drawn over the colour.
    gfx::AttributedString text = styled("first\nab          cd");
    // "first" and its newline take 0 to 5 and "ab" takes 6 and 7, so the ten spaces are 8 to 17.
    // The yellow ends at 13, where the green begins.
    text.addAttribute(TroviBackgroundColorAttribute, yellow, {8, 5});
    text.addAttribute(TroviBackgroundColorAttribute, green, {13, 5});
    show(text);
    gfx::TextLayout laid = layoutOf(view->attributedString());
    const auto& line = laid.lines()[1];
    // Here y grows downwards and the font's descender is negative, so subtracting it gives a
    // bottom below the baseline.
    double top = line.origin.y - testFont().ascender(), bottom = line.origin.y - testFont().descender();
    double left = laid.offsetForIndex(1, 8), middle = laid.offsetForIndex(1, 13), right = laid.offsetForIndex(1, 18);
    gfx::ImagePtr image = drawContent();

    // Takes points as pixels and rounds down, which gives the pixel that holds the point.
    auto at = [&](double x, double y) { return image->pixel(int(std::floor(x)), int(std::floor(y))); };
    // Square corners: the pixels just inside each corner are filled.
    EXPECT_TRUE(near(at(left + 1, top + 1), yellow));
    EXPECT_TRUE(near(at(left + 1, bottom - 1), yellow));
    EXPECT_TRUE(near(at(right - 1, top + 1), green));
    EXPECT_TRUE(near(at(right - 1, bottom - 1), green));
    // From the descent to the ascent, no further.
    EXPECT_TRUE(near(at(left + 5, top - 2), gfx::Color::white()));
    EXPECT_TRUE(near(at(left + 5, bottom + 2), gfx::Color::white()));
    // Touching: no white shows between them on any row (the pixel they share is only smoothed).
    for (double y = top + 1; y < bottom - 1; y += 1)
        for (double x = middle - 2; x <= middle + 2; x += 1)
            EXPECT_LT(at(x, y).rgba().blue, 0.75) << "gap at " << x << "," << y;
}

TEST_F(TroviTextTest, AReadOnlyViewUnderlinesAddressesInBlueAndReportsTheChangeTwice) {
    // Clears what was logged before, so that exactly the two reports of this one change are left.
    delegate->log.clear();
    view->setAttributedString(styled("Write to info@example.com or see www.example.com today; call 0123456789"));
    ASSERT_EQ(delegate->log, (std::vector<std::string>{"change", "change"}));
    const gfx::AttributedString& shown = view->attributedString();
    for (const gfx::AttributedString& heard : delegate->changedTexts)
        EXPECT_TRUE(heard == shown) << "both times with the links";
    // The mail address is 9 to 24 and the web address 33 to 47. Colour is read at the first
    // character and underline at the last, end() - 1, so the styling is seen to reach both ends.
    for (Range link : {Range{9, 16}, Range{33, 15}}) {
        const gfx::Color* color = shown.get<gfx::Color>(gfx::attr::ForegroundColor, link.location);
        ASSERT_TRUE(color);
        EXPECT_TRUE(near(*color, gfx::Color::rgb(0, 0, 1)));
        const std::int64_t* underline = shown.get<std::int64_t>(gfx::attr::UnderlineStyle, link.end() - 1);
        ASSERT_TRUE(underline);
        EXPECT_EQ(*underline, std::int64_t(gfx::UnderlineStyle::Single));
        // Since the styling leaves no link behind, linkAtIndex can't read the address from an
        // attribute; it has to find it in the text again.
        EXPECT_FALSE(shown.get<std::string>(gfx::attr::Link, link.location)) << "no link attribute is added";
    }
    EXPECT_FALSE(shown.get<std::int64_t>(gfx::attr::UnderlineStyle, 5));
    EXPECT_FALSE(shown.get<std::int64_t>(gfx::attr::UnderlineStyle, 64)) << "phone numbers are no links here";

    // An editable view leaves its text as it is.
    auto editable = std::make_shared<TroviTextView>(Rect{0, 0, 320, 100});
    editable->setAttributedString(styled("see www.example.com"));
    // Index 6 lies inside the address, which begins at 4, so it would be underlined if this view
    // styled addresses.
    EXPECT_FALSE(editable->attributedString().get<std::int64_t>(gfx::attr::UnderlineStyle, 6));
}

TEST_F(TroviTextTest, SelectionsArePaintedOverOneTwoAndThreeLines) {
    // Letters without descenders, so the row just under the baseline shows only the selection.
    std::string words = "aaa bbb ccc ddd eee fff aaa bbb ccc ddd eee fff aaa bbb ccc ddd eee fff aaa bbb ccc ddd";
    show(words);
    gfx::TextLayout laid = layoutOf(view->attributedString());
    ASSERT_GE(laid.lines().size(), 3u);
    // The content's width, not the text's: selected lines that run on are painted up to this edge,
    // past their last letter.
    double width = view->textContentView()->bounds().width();
    auto lineRow = [&](std::size_t i) { return laid.lines()[i].origin.y + 2; };
    auto selected = [&](const gfx::ImagePtr& image, double x, double y) {
        return near(image->pixel(int(x), int(y)), TroviTextView::selectionColor());
    };
    Range second = laid.lines()[1].range;

    // One line: from the start of the selection to its end.
    view->setSelectedRange({second.location + 4, 7}, false);
    gfx::ImagePtr one = drawContent();
    // The range starts 4 into the line and is 7 long, so it ends at 4 + 7 = 11.
    double x0 = laid.offsetForIndex(1, second.location + 4), x1 = laid.offsetForIndex(1, second.location + 11);
    EXPECT_TRUE(selected(one, x0 + 5, lineRow(1))) << "past the edge's caret";
    EXPECT_TRUE(selected(one, x1 - 1, lineRow(1)));
    EXPECT_FALSE(selected(one, x0 - 2, lineRow(1)));
    EXPECT_FALSE(selected(one, x1 + 2, lineRow(1)));
    EXPECT_FALSE(selected(one, width - 2, lineRow(1)));

    // Two lines: the first widened to the right edge, the second from its start to the selection's end.
    Range first = laid.lines()[0].range;
    // The rest of the first line and three characters of the second. With a first line of 40
    // characters that would be 40 - 8 + 3 = 35.
    view->setSelectedRange({first.location + 8, first.length - 8 + 3}, false);
    gfx::ImagePtr two = drawContent();
    double start = laid.offsetForIndex(0, first.location + 8), end = laid.offsetForIndex(1, second.location + 3);
    EXPECT_TRUE(selected(two, start + 5, lineRow(0)));
    EXPECT_FALSE(selected(two, start - 2, lineRow(0)));
    EXPECT_TRUE(selected(two, width - 1, lineRow(0)));
    EXPECT_TRUE(selected(two, 1, lineRow(1)));
    EXPECT_TRUE(selected(two, end - 1, lineRow(1)));
    EXPECT_FALSE(selected(two, end + 2, lineRow(1)));

    // Three lines: the middle ones whole.
    Range third = laid.lines()[2].range;
    view->setSelectedRange({first.location + 8, third.location + 3 - (first.location + 8)}, false);
    gfx::ImagePtr three = drawContent();
    // Only the end is measured again. The selection starts at the same index as before, so start
    // still holds.
    end = laid.offsetForIndex(2, third.location + 3);
    EXPECT_TRUE(selected(three, width - 1, lineRow(0)));
    EXPECT_FALSE(selected(three, start - 2, lineRow(0)));
    EXPECT_TRUE(selected(three, 1, lineRow(1)));
    EXPECT_TRUE(selected(three, width - 1, lineRow(1)));
    EXPECT_TRUE(selected(three, end - 1, lineRow(2)));
    EXPECT_FALSE(selected(three, end + 2, lineRow(2)));
    // Only lines that the selection runs on from are widened to the right edge; the last one stops
    // at the selection's end.
    EXPECT_FALSE(selected(three, width - 1, lineRow(2)));
}

TEST_F(TroviTextTest, CaretRectanglesForAnEmptyTextAfterAFinalNewlineAndInsideALine) {
    const gfx::Font& f = testFont();
    // An empty text has no line to measure, so the caret is built from the font alone. Its y
    // counts from the bottom of the content, so a caret on the first line lies near the content's
    // full height.
    show("");
    double height = view->textContentView()->bounds().height();
    EXPECT_EQ(view->caretRectForIndex(0),
              (Rect{0, height - f.leading(), 3, f.ascender() + std::abs(2 * f.descender())}));

    show("Hello world\nsecond line\n");
    height = view->textContentView()->bounds().height();
    gfx::TextLayout laid = layoutOf(view->attributedString());
    const auto& last = laid.lines()[1];
    // The line's baseline measured from the bottom, as caret rectangles are; the layout measures
    // it from the top.
    double lastOrigin = height - last.origin.y;
    Rect afterNewline = view->caretRectForIndex(view->attributedString().length());
    EXPECT_EQ(afterNewline.x(), 0);
    EXPECT_EQ(afterNewline.y(), std::floor(float(lastOrigin - f.leading() - last.descent)))
        << "on the last line, lowered by the leading";
    EXPECT_EQ(afterNewline.height(), std::ceil(float(2 * last.descent + last.ascent)));

    const auto& firstLine = laid.lines()[0];
    Rect inside = view->caretRectForIndex(5);
    EXPECT_NEAR(inside.x(), widthOf("Hello"), 0.5);
    EXPECT_EQ(inside.width(), 3);
    // The caret's lower side is one descent under the baseline, and its height is the ascent and
    // twice the descent, so it reaches one descent above the ascent. The y is rounded down and the
    // height up.
    EXPECT_EQ(inside.y(), std::floor(float(height - firstLine.origin.y - firstLine.descent)));
    EXPECT_EQ(inside.height(), std::ceil(float(2 * firstLine.descent + firstLine.ascent)));
    // The start of the second line, right after the first line's break.
    Rect next = view->caretRectForIndex(12);
    EXPECT_EQ(next.x(), 0);
    // The second line lies lower on the screen and so has the smaller y.
    EXPECT_LT(next.y(), inside.y());
    // The length is 24, and 23 is the end of the last line, before its newline. An index too large
    // goes there, and not to the place below it that index 24 itself gets.
    EXPECT_EQ(view->caretRectForIndex(500), view->caretRectForIndex(23)) << "past the end: on the last line's end";
}

TEST_F(TroviTextTest, TheFirstRectangleOfARangeStaysOnItsFirstLine) {
    show("Hello world and more words to wrap onto the next line of this view");
    gfx::TextLayout laid = layoutOf(view->attributedString());
    const auto& line = laid.lines()[0];
    auto rect = view->firstRectForNSRange({6, 5});
    ASSERT_TRUE(rect);
    EXPECT_NEAR(rect->x(), 8 + widthOf("Hello "), 0.5);
    EXPECT_NEAR(rect->width(), widthOf("world"), 0.5);
    // The rectangle starts one descent above the ascent, and with a height of ascent + 2 * descent
    // it ends one descent under the baseline. The 8 is the content's inset, since the result is in
    // the view's coordinates.
    EXPECT_NEAR(rect->y(), 8 + line.origin.y - line.ascent - line.descent, 0.01);
    EXPECT_NEAR(rect->height(), line.ascent + 2 * line.descent, 0.01);

    // A range running past the line ends with it.
    auto running = view->firstRectForNSRange({6, 200});
    ASSERT_TRUE(running);
    EXPECT_NEAR(running->maxX(), 8 + laid.offsetForIndex(0, line.range.end()), 0.5);
    // A range that begins past the text has no first line, so there is no rectangle at all, unlike
    // one that only ends past it.
    EXPECT_FALSE(view->firstRectForNSRange({500, 1}));
}

TEST_F(TroviTextTest, HitTestingFindsIndexesWordBoundariesAndWords) {
    show("Hello world again\nlast line.");
    gfx::TextLayout laid = layoutOf(view->attributedString());
    double first = laid.lines()[0].origin.y, second = laid.lines()[1].origin.y;
    double world = widthOf("Hello "), worldWidth = widthOf("world");
    std::size_t length = view->attributedString().length();

    // Each point is asked three things: the nearest place between characters, the nearest word
    // boundary, and the word under it. They differ on purpose. At 80% of "world" they are 10, 11
    // and the range {6, 5}; past the first line's end the index is 18, after the newline, but the
    // boundary is 17, before it.
    struct Case {
        const char* what;
        gfx::Point point;
        std::size_t index, boundary;
        Range word;
    };
    const Case cases[] = {
        {"first half of a word", pointOnLine(first, world + worldWidth * 0.2), 7, 6, {6, 5}},
        {"second half of a word", pointOnLine(first, world + worldWidth * 0.8), 10, 11, {6, 5}},
        {"line start", pointOnLine(first, 1), 0, 0, {0, 5}},
        {"past the first line's end", pointOnLine(first, 300), 18, 17, {Range::NotFound, 0}},
        {"second line", pointOnLine(second, widthOf("last lin") + 1), 26, 27, {23, 4}},
        {"past the last line", pointOnLine(second, 300), length, length, {Range::NotFound, 0}},
        {"below every line", {100, 380}, length, length, {Range::NotFound, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(view->closestIndexToPoint(c.point), c.index);
        EXPECT_EQ(view->closestWhiteSpaceIndexToPoint(c.point), c.boundary);
        EXPECT_EQ(view->characterRangeAtPoint(c.point), c.word);
    }

    // The word holding an index, its ends included; none between a word's end and punctuation's.
    EXPECT_EQ(view->characterRangeAtIndex(8), (Range{6, 5}));
    EXPECT_EQ(view->characterRangeAtIndex(11), (Range{6, 5}));
    EXPECT_EQ(view->characterRangeAtIndex(6), (Range{6, 5}));
    EXPECT_EQ(view->characterRangeAtIndex(length), (Range{Range::NotFound, 0}));
    // Index 27 is the end of "line", just before the full stop, and still belongs to the word. One
    // further, at the length of 28, the full stop lies between and there is none.
    EXPECT_EQ(view->characterRangeAtIndex(length - 1), (Range{23, 4}));
}

TEST(TroviTextGeometry, RangesIntersectOnlyWhereTheyOverlap) {
    // The overlap runs from the larger start to the smaller end: {0, 5} and {3, 4} give 3 to 5, so
    // {3, 2}, in either order. When nothing is left, as for ranges that only touch at 5 or an
    // empty one inside another, the result is NotFound with length 0.
    struct Case {
        Range a, b, overlap;
    };
    const Case cases[] = {
        {{0, 5}, {5, 3}, {Range::NotFound, 0}},
        {{0, 5}, {3, 4}, {3, 2}},
        {{3, 4}, {0, 5}, {3, 2}},
        {{2, 10}, {4, 2}, {4, 2}},
        {{0, 5}, {7, 1}, {Range::NotFound, 0}},
        {{0, 0}, {0, 5}, {Range::NotFound, 0}},
        {{Range::NotFound, 0}, {0, 5}, {Range::NotFound, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TroviTextView::rangeIntersection(c.a, c.b), c.overlap)
            << c.a.location << "," << c.a.length << " and " << c.b.location << "," << c.b.length;
}
