/*
 * Checks a header view that stacks an optional background picture above a band holding an icon, a
 * title and a subtitle. Expected heights are computed from labels measured separately, so they
 * follow the font instead of fixed numbers. The tests go from height arithmetic through frames,
 * design colours and late picture delivery to a picture comparison of a whole screen. Frames are
 * read after layoutIfNeeded(), and process-wide settings such as the image loader are put back
 * within the test that changes them.
 */
#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDefaultDesignModule.h"
#include "Base/Model/HVDesign.h"
#include "Base/UI/HVHeaderView.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVNavigationController.h"
#include "Platform/Device/MailComposer.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "tests/Base/UI/DetailHostScreen.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

namespace {

// Built from the source directory macro, so the reference pictures are not looked up relative to
// the working directory.
const std::filesystem::path golden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Base/UI/golden";
const std::string icon = "https://demo.sarvik.example/files/logo3.png";
const std::string background = "https://demo.sarvik.example/files/map2.png";

class HeaderViewTest : public ScreenTest {
protected:
    std::shared_ptr<HVDesign> design() const { return event->designModule(); }

    // The height of the text in one label of the font, as a label lays it out on its own.
    static double textHeight(const std::string& text, const gfx::Font& font, double width) {
        // Zero lines means no limit, so the text wraps at the given width and the result covers
        // all its lines.
        ui::Label label;
        label.setFont(font);
        label.setNumberOfLines(0);
        label.setText(text);
        return label.sizeThatFits({width, 0}).height;
    }
};

} // namespace

TEST_F(HeaderViewTest, TheHeightFollowsWhatTheHeaderShows) {
    const std::optional<std::string> none;
    const std::string title = "Hall 7";
    // Without an icon the text loses 8 points on each side: 320 - 16 = 304.
    double line = textHeight(title, HVHeaderView::titleFont(), 320 - 16);
    // These two bounds prove that the title fits on one line; the table and the wrapping check
    // below both rely on that.
    ASSERT_GT(line, 10);
    ASSERT_LT(line, 2 * HVHeaderView::titleFont().lineHeight());
    // An absent text (nullopt) and an empty string are separate inputs, hence the optionals;
    // height is that of the whole header, background included.
    struct Case {
        const char* name;
        std::string icon, background;
        std::optional<std::string> title, subtitle;
        double height;
    };
    // The band has 8 points above and 8 below its content, and each text adds its height plus 8. A
    // title alone gives 8 + line + 8 + 8 = line + 24, and an icon 8 + 64 + 8 = 80. Icon and text
    // stand side by side, so the taller one counts, while a background adds its 150 on top. With
    // nothing to show, the padding goes too and the height is 0.
    const Case cases[] = {
        {"nothing", "", "", none, none, 0},
        {"empty texts", "", "", std::string(), std::string(), 0},
        {"icon only", icon, "", none, none, 80},
        {"background only", "", background, none, none, 150},
        {"one-line title", "", "", title, none, line + 24},
        {"one-line title with icon", icon, "", title, none, std::max(80.0, line + 24)},
        {"title over background", "", background, title, none, 150 + line + 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HVHeaderView::heightConstrainedToWidth(320, c.icon, c.background, c.title, c.subtitle), c.height);
        // The frame is deliberately 10 high: sizeThatFits must answer from the content, in
        // agreement with the static calculation, whatever the current bounds.
        HVHeaderView header({0, 0, 320, 10}, design(), c.icon, c.background, c.title, c.subtitle);
        EXPECT_EQ(header.sizeThatFits({320, 0}), (ui::Size{320, c.height}));
    }
    // Texts that wrap take their lines, the subtitle 8 points under the title.
    std::string longTitle = "The Northern Harbour Fair of Boat Builders, Sail Makers and Rope Walkers";
    // With an icon the texts start at 8 + 64 + 8 = 80 and keep 8 free on the right, which leaves
    // 320 - 88 = 232.
    double titleHeight = textHeight(longTitle, HVHeaderView::titleFont(), 320 - 88);
    double subtitleHeight = textHeight("Hall 7, Stand 12", HVHeaderView::subtitleFont(), 320 - 88);
    // Confirms that the long title really wraps to two lines or more, with one point of slack;
    // otherwise the sum below would not exercise wrapping.
    EXPECT_GT(titleHeight, 2 * line - 1);
    EXPECT_EQ(HVHeaderView::contentHeightContrainedToWidth(320, icon, longTitle, std::string("Hall 7, Stand 12")),
              8 + titleHeight + 8 + subtitleHeight + 8 + 8);
}

TEST_F(HeaderViewTest, ItLaysOutThePicturesTheTextsAndTheContentBand) {
    // The frame is taller than the content needs, so the check on the band shows that it takes its
    // computed height and does not stretch to fill 400.
    HVHeaderView header({0, 0, 320, 400}, design(), icon, background, std::string("Harbour Fair"),
                        std::string("Hall 7"));
    header.layoutIfNeeded();
    // Stops here if a view is missing, since the lines below dereference them all.
    ASSERT_TRUE(header.backgroundImageView() && header.iconImageView() && header.titleLabel() &&
                header.subtitleLabel() && header.contentView());
    EXPECT_EQ(header.subviews().front(), header.backgroundImageView()) << "the background is behind the rest";
    EXPECT_EQ(header.backgroundImageView()->frame(), (ui::Rect{0, 0, 320, 150}));
    // The icon's frame counts from the top of the header, 150 + 8 = 158, whereas the title's
    // origin (80, 8) is relative to the band.
    EXPECT_EQ(header.iconImageView()->frame(), (ui::Rect{8, 158, 64, 64}));
    EXPECT_EQ(header.contentView()->frame(),
              (ui::Rect{0, 150, 320, HVHeaderView::contentHeightContrainedToWidth(320, icon, std::string("Harbour Fair"),
                                                                                  std::string("Hall 7"))}));
    EXPECT_EQ(header.titleLabel()->superview(), header.contentView());
    EXPECT_EQ(header.titleLabel()->frame().origin, (ui::Point{80, 8}));
    EXPECT_EQ(header.subtitleLabel()->frame().y(), header.titleLabel()->frame().maxY() + 8);
    EXPECT_EQ(header.subtitleLabel()->font(), HVHeaderView::subtitleFont());
    EXPECT_TRUE(header.iconImageView()->image()) << "the shipped picture of the event";

    // An empty title with a subtitle still has its (empty) label, and the subtitle starts 8 under it.
    HVHeaderView empty({0, 0, 320, 100}, design(), "", "", std::string(), std::string("Hall 7"));
    empty.layoutIfNeeded();
    ASSERT_TRUE(empty.titleLabel());
    EXPECT_EQ(empty.titleLabel()->text(), "");
    // The empty label's height is read back and not assumed, so the check holds whether or not an
    // empty label takes up room.
    EXPECT_EQ(empty.subtitleLabel()->frame().origin, (ui::Point{8, 8 + empty.titleLabel()->frame().height() + 8}));
    // With nullopt no title label is made, and the subtitle moves up to the top padding of 8.
    HVHeaderView untitled({0, 0, 320, 100}, design(), "", "", std::nullopt, std::string("Hall 7"));
    untitled.layoutIfNeeded();
    EXPECT_FALSE(untitled.titleLabel());
    EXPECT_EQ(untitled.subtitleLabel()->frame().y(), 8);
}

TEST_F(HeaderViewTest, TheDesignGivesTheColoursOnceAndNoHeaderColourLeavesItClear) {
    auto d = design();
    ASSERT_FALSE(d->headerBgColor().empty());
    HVHeaderView header({0, 0, 320, 100}, d, "", "", std::string("Harbour Fair"), std::string("Hall 7"));
    EXPECT_EQ(header.backgroundColor(), colorMiddle(d->headerBgColor()).withAlpha(0.98));
    EXPECT_EQ(header.titleLabel()->textColor(), color(d->headerTxtColor()));
    EXPECT_EQ(header.subtitleLabel()->textColor(), color(d->headerTxtColor()));

    // The same design again changes nothing, even when its colours changed meanwhile.
    d->setHeaderBgColor(fnd::Value("FF0000"));
    header.setDesign(d);
    EXPECT_EQ(header.backgroundColor(), colorMiddle("2C5F8A").withAlpha(0.98));
    // No design: stored, nothing repainted.
    header.setDesign(nullptr);
    EXPECT_FALSE(header.design());
    EXPECT_EQ(header.backgroundColor(), colorMiddle("2C5F8A").withAlpha(0.98));
    // A design without header colours: clear, labels keep their colour.
    auto plain = HVDefaultDesignModule::insertInManagedObjectContext(*context);
    // The stored design is null at this point, so this counts as a change and the background is
    // repainted.
    header.setDesign(plain);
    EXPECT_EQ(header.backgroundColor(), gfx::Color::clear());
    // White is left over from the first design; a header built directly with the plain design, as
    // below, keeps the label's default colour instead.
    EXPECT_EQ(header.titleLabel()->textColor(), color("FFFFFF"));
    HVHeaderView clear({0, 0, 320, 100}, plain, "", "", std::string("Harbour Fair"), std::nullopt);
    EXPECT_EQ(clear.backgroundColor(), gfx::Color::clear());
    EXPECT_EQ(clear.titleLabel()->textColor(), ui::Label().textColor());
}

TEST_F(HeaderViewTest, TheIconsArrivalLaysTheHeaderOutAgain) {
    // Holds the icon's completion callback so that the test decides when the picture arrives.
    std::function<void(gfx::ImagePtr)> deliver;
    setImageLoader([&](const std::string& url, std::function<void(gfx::ImagePtr)> done) {
        if (url == icon)
            deliver = std::move(done);
    });
    auto header = std::make_shared<HVHeaderView>(ui::Rect{0, 0, 320, 100}, design(), icon, "",
                                                 std::string("Harbour Fair"), std::nullopt);
    header->layoutIfNeeded();
    // Layout must be settled before the delivery, so that the later needsLayout() can only come
    // from the picture.
    EXPECT_FALSE(header->needsLayout());
    // Calling an empty std::function throws, so the test ends here if the icon was never
    // requested.
    ASSERT_TRUE(deliver);
    deliver(gfx::Image::filled(64, 64, gfx::Color::rgb(1, 0, 0)));
    // The loader lambda refers to the local variable deliver and must not stay installed after
    // this test returns.
    setImageLoader({});
    EXPECT_TRUE(header->needsLayout());
    EXPECT_TRUE(header->iconImageView()->image());
}

TEST_F(HeaderViewTest, GoldenDetailScreenWithItsHeaderOverContactRows) {
    // Fixes the mail capability so that the email row does not depend on the machine running the
    // test.
    device::MailComposer::setCanSendMailSetting(true);
    auto address = HVTableViewSection::sectionWithType(HVTableViewSectionTypeAddress);
    address->rows.push_back(detailRow(HVTableViewRowTypeAddress, "1 Quay Street, Harbour Town", "maps:?q=Quay"));
    auto contact = HVTableViewSection::sectionWithType(HVTableViewSectionTypeContactDetails);
    contact->rows.push_back(detailRow(HVTableViewRowTypePhone, "+33 1 23 45 67 89", "tel:+33123456789"));
    contact->rows.push_back(detailRow(HVTableViewRowTypeWeb, "www.ropewalkers.example", "http://ropewalkers.example"));
    contact->rows.push_back(detailRow(HVTableViewRowTypeEmail, "hello@ropewalkers.example",
                                      "mailto:hello@ropewalkers.example"));
    auto host = std::make_shared<DetailHostScreen>(
        std::vector<std::shared_ptr<HVTableViewSection>>{address, contact},
        DetailHostScreen::Header{icon, background, std::string("Rope Walkers of the Northern Harbour, Sail Lofts"),
                                 std::string("Hall 7, Stand 12")});
    show(HVNavigationControllerIPhone::make(host));
    driver.wait(1);
    // Reset before the assertions, because a failing ASSERT returns at once and would leave the
    // setting on for later tests.
    device::MailComposer::setCanSendMailSetting(std::nullopt);
    ASSERT_TRUE(host->header);
    // Checked apart from the picture, so a title that stops wrapping is reported as such and not
    // just as a differing image.
    EXPECT_GT(host->header->titleLabel()->frame().height(), 30) << "two lines";
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "detail-rows", "detail-header-rows-portrait"));
}
