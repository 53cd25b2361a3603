// What the rich text view shows: highlights, a link, an attachment and a selection with its handles; the
// loupe and the magnifier over the text.
#include "Base/UI/TroviTextAttachment.h"
#include "tests/Base/UI/TroviTextFixture.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <filesystem>

namespace {

// Golden image tests for what the view draws in read-only use. Each test shows the same styled
// abstract, brings the view into a state by selecting or by holding a finger down, and compares
// the screen with a stored picture.
const std::filesystem::path goldenDir = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Base/UI/golden";

} // namespace

class TroviTextGoldenTest : public TroviTextTest {
protected:
    // An abstract with a plain highlight, an annotated passage, a link and a drawn attachment.
    double showAbstract() {
        gfx::AttributedString text = styled("The keynote opens the fair at nine in Hall 2. ");
        auto badge = std::make_shared<TroviTextAttachment>();
        badge->troviAttachmentSize = gfx::Size{18, 18};
        badge->attachmentDrawInRect = [](gfx::Context& context, const gfx::Rect& r) {
            context.setFillColor(TroviTextView::caretColor());
            context.fillEllipse(r.insetBy(1, 1));
        };
        text.append(gfx::AttributedString::attachment(badge, {{gfx::attr::Font, testFont()}}));
        // An attachment takes one character in the text, so after appending it sits at the last
        // index, 46 here. The view's own attribute goes on that same character with the same
        // badge.
        std::size_t at = text.length() - 1;
        text.addAttribute(TroviTextAttachmentAttribute, std::shared_ptr<gfx::TextAttachment>(badge), {at, 1});
        text.append(styled(" Speakers from twelve countries present their work on quiet cities, and the "
                           "programme is on www.example.com for everyone. Workshops run all afternoon."));
        text.addAttribute(TroviBackgroundColorAttribute, gfx::Color::rgb(1, 1, 0.4), {4, 7});
        text.addAttribute(TroviBackgroundColorAttribute, gfx::Color::rgb(0.6, 1, 0.4), {48 + 10, 25});
        show(text);
        // The first line's baseline lets tests work out where to put a finger.
        return layoutOf(view->attributedString()).lines()[0].origin.y;
    }
};

TEST_F(TroviTextGoldenTest, HighlightsALinkAnAttachmentAndASelectionWithItsHandles) {
    showAbstract();
    gfx::TextLayout laid = layoutOf(view->attributedString());
    // Guards the line indexes below, which reach up to 3.
    ASSERT_GE(laid.lines().size(), 5u);
    // From inside the second line to inside the fourth, so the selection has a partial first line,
    // a full middle one and a partial last one.
    std::size_t start = laid.lines()[1].range.location + 4, end = laid.lines()[3].range.location + 9;
    view->setSelectedRange({start, end - start});
    driver.settle();
    EXPECT_TRUE(screenMatchesGolden(driver, goldenDir, "trovi-text", "rich-text"));
}

TEST_F(TroviTextGoldenTest, TheLoupeAndTheMagnifierOverTheText) {
    double baseline = showAbstract();
    gfx::Point finger = screen(pointOnLine(baseline + 20 + testFont().lineHeight(), widthOf("The keynote op")));
    driver.touchDown(finger);
    // The finger is held still until the loupe is up; the picture must be taken before it lifts.
    driver.wait(0.8);
    EXPECT_TRUE(screenMatchesGolden(driver, goldenDir, "trovi-text", "rich-text-loupe"));
    driver.touchUp(finger);
    driver.wait(0.3);

    view->setSelectedRange({4, 7});
    driver.settle();
    // The selection 4,7 ends at 11, the length of "The keynote", so this x is its right edge. The
    // finger goes down 17 below the baseline to take hold there.
    gfx::Point edge = screen(pointOnLine(baseline + 17, widthOf("The keynote")));
    driver.touchDown(edge);
    driver.wait(0.3);
    EXPECT_TRUE(screenMatchesGolden(driver, goldenDir, "trovi-text", "rich-text-magnifier"));
    driver.touchUp(edge);
    driver.wait(0.3);
}
