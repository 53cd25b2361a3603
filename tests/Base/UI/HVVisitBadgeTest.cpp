/*
 * Checks the badge that a screen shows when a visit is added: a picture with a count label that
 * appears over one view, flies to another and is gone after a second. The fixture puts a host
 * screen up, and most tests start the badge from one of the host's labels, let the driver run for
 * a chosen time and look at the animation found on the picture's layer under the key of the stage.
 * The waits add up from the start of the badge, so changing one moves the later checks to another
 * stage.
 */
#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVVisitAnimationDelegate.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "tests/Base/UI/ScreenTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

namespace {

const std::filesystem::path golden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Base/UI/golden";

// A screen with a button-like label to add from and a "My visit" label to fly to.
class VisitHost : public HVViewController {
public:
    VisitHost() { setTitle("Stand 12"); }
    void viewDidLoad() override {
        HVViewController::viewDidLoad();
        auto content = mainView()->contentView();
        add = std::make_shared<ui::Label>(ui::Rect{20, 300, 200, 30});
        add->setText("Add to my visit");
        content->addSubview(add);
        visit = std::make_shared<ui::Label>(ui::Rect{220, 90, 90, 30});
        visit->setText("My visit");
        content->addSubview(visit);
    }
    std::shared_ptr<ui::Label> add, visit;
};

class VisitBadgeTest : public ScreenTest {
protected:
    // The host has to be on the screen before a badge starts, because the start and target points
    // are converted between views that share the host's view. The wait lets the showing finish
    // first.
    std::shared_ptr<VisitHost> showHost() {
        auto host = std::make_shared<VisitHost>();
        show(HVNavigationControllerIPhone::make(host));
        driver.wait(1);
        return host;
    }
    // Gives null both when nothing runs under the key and when the animation there is not a group,
    // so one ASSERT_TRUE on the result covers both.
    static std::shared_ptr<ui::AnimationGroup> group(ui::View& view, const char* key) {
        return std::dynamic_pointer_cast<ui::AnimationGroup>(view.layer().animationForKey(key));
    }
    // Keeps the order of the group, which lets a test compare the whole list at once. Members that
    // are not property animations have no key path and are left out.
    static std::vector<std::string> keyPaths(const ui::AnimationGroup& g) {
        std::vector<std::string> paths;
        for (const auto& a : g.animations)
            if (auto p = std::dynamic_pointer_cast<ui::PropertyAnimation>(a))
                paths.push_back(p->keyPath());
        return paths;
    }
};

} // namespace

// The stages last 0.4, 0.3 and 0.3 seconds, so they end at 0.4, 0.7 and 1.0. The waits below look
// in at 0.2, 0.45, 0.75 and 1.1 seconds, that is once within each stage and once after the last.
TEST_F(VisitBadgeTest, TheBadgeGoesThroughItsThreeStagesInOneSecond) {
    auto host = showHost();
    host->visitBadge.startFromViewToView(*host->add, host->visit.get(), 1);
    auto picture = host->visitBadge.imageView();
    auto label = host->visitBadge.label();
    ASSERT_TRUE(picture && label);
    EXPECT_EQ(picture->superview(), host->view()) << "on the screen's view, above the main view";
    EXPECT_EQ(label->superview(), picture);
    EXPECT_EQ(label->text(), "+1");
    EXPECT_TRUE(label->isHidden());
    // The label's centre is in the coordinates of its superview, the content view, while the
    // picture lies in the screen's view, so the point is converted before the two are compared.
    EXPECT_EQ(picture->center(), host->add->superview()->convertPointTo(host->add->center(), host->view().get()));

    auto first = group(*picture, "visitAnim1");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->duration, 0.4);
    EXPECT_FALSE(first->removedOnCompletion);
    EXPECT_EQ(first->fillMode, ui::FillMode::Forwards);
    EXPECT_EQ(keyPaths(*first), (std::vector<std::string>{"position", "transform.scale", "transform.rotation.z"}));
    // The position animation comes first in the group and the scale second, as the key paths above
    // have just established; the casts by index rest on that order.
    auto flight = std::dynamic_pointer_cast<ui::KeyframeAnimation>(first->animations[0]);
    ASSERT_TRUE(flight && flight->path);
    auto pop = std::dynamic_pointer_cast<ui::BasicAnimation>(first->animations[1]);
    EXPECT_EQ(std::get<double>(*pop->fromValue), 2.0);
    EXPECT_EQ(std::get<double>(*pop->toValue), 1.0);

    // Halfway through the first stage nothing of the second may show yet.
    driver.wait(0.2);
    EXPECT_FALSE(picture->layer().animationForKey("visitAnim2"));
    EXPECT_TRUE(label->isHidden());
    driver.wait(0.25);
    auto second = std::dynamic_pointer_cast<ui::BasicAnimation>(picture->layer().animationForKey("visitAnim2"));
    ASSERT_TRUE(second) << "the second stage follows the first";
    EXPECT_FALSE(label->isHidden()) << "with the count";
    EXPECT_EQ(second->keyPath(), "transform.scale");
    EXPECT_EQ(second->duration, 0.3);
    EXPECT_EQ(std::get<double>(*second->toValue), 3.0);
    // The flight is an animation, so the place reached is read from the presentation. The first
    // stage stays in force after its end through its forwards fill, which keeps the picture at the
    // target during the second.
    EXPECT_NEAR(picture->presentation().position.x, host->visit->superview()->convertPointTo(host->visit->center(), host->view().get()).x, 0.5)
        << "it flew to the target";

    driver.wait(0.3);
    auto third = group(*picture, "visitAnim3");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->duration, 0.3);
    EXPECT_EQ(keyPaths(*third), (std::vector<std::string>{"opacity", "transform.scale"}));
    driver.wait(0.35);
    EXPECT_FALSE(picture->superview());
    EXPECT_FALSE(label->superview());
    // The test's own pointers would keep the two views alive, so they are dropped before the badge
    // is asked whether it still has them.
    picture.reset();
    label.reset();
    EXPECT_FALSE(host->visitBadge.imageView()) << "nothing is left once it is over";
    EXPECT_FALSE(host->visitBadge.label());
}

TEST_F(VisitBadgeTest, TheCountTintAndLabelColourFollowTheRules) {
    // A plus sign is put before positive counts; zero stands alone and a negative count brings its
    // own minus.
    for (auto [count, text] : {std::pair{1L, "+1"}, {3L, "+3"}, {0L, "0"}, {-1L, "-1"}})
        EXPECT_EQ(HVVisitBadge::countText(count), text);

    auto host = showHost();
    auto plain = imageNamed("full");
    ASSERT_TRUE(plain);
    // The middle pixel stands for the whole picture when the tint is compared.
    auto centre = [](const gfx::ImagePtr& image) {
        return image->pixel(image->pixelWidth() / 2, image->pixelHeight() / 2).rgba();
    };

    // No colour: the design's content text colour (dark here) tints it, and the count is white.
    ASSERT_EQ(host->design()->contentTxtColor(), "1E1E1E");
    host->visitBadge.startFromView(*host->add, -1);
    EXPECT_EQ(host->visitBadge.label()->text(), "-1");
    EXPECT_EQ(host->visitBadge.label()->textColor(), gfx::Color::white());
    // 0x1E is 30, and 30 / 255 is about 0.118, so a plain green of 0.5 should come out near 0.059.
    EXPECT_NEAR(centre(host->visitBadge.imageView()->image()).green, 0x1E / 255.0 * centre(plain).green, 0.02)
        << "the colour over the picture, its shading multiplied in";

    // A light colour gives the label's own dark text.
    host->visitBadge.startFromView(*host->add, 1, color("FFFF66"));
    // A fresh label supplies the default text colour, so the test does not depend on its value.
    EXPECT_EQ(host->visitBadge.label()->textColor(), ui::Label().textColor());

    // No colour and a design without one: the picture as it is, a white count.
    host->design()->setContentTxtColor(fnd::Value(""));
    host->visitBadge.startFromView(*host->add, 0);
    EXPECT_EQ(host->visitBadge.label()->text(), "0");
    EXPECT_EQ(host->visitBadge.label()->textColor(), gfx::Color::white());
    EXPECT_EQ(centre(host->visitBadge.imageView()->image()), centre(plain));
}

TEST_F(VisitBadgeTest, WithoutTargetItStaysInPlaceAndANewBadgeReplacesTheRunningOne) {
    auto host = showHost();
    host->visitBadge.startFromViewToView(*host->add, nullptr, 1);
    auto first = host->visitBadge.imageView();
    ASSERT_TRUE(first);
    // Without a target there is no flight: the position path is missing, and the scale and the
    // rotation remain.
    EXPECT_EQ(keyPaths(*group(*first, "visitAnim1")), (std::vector<std::string>{"transform.scale", "transform.rotation.z"}));
    auto firstDelegate = host->visitBadge.delegate();

    driver.wait(0.1);
    host->visitBadge.startFromView(*host->visit, 1);
    EXPECT_FALSE(first->superview()) << "the first badge goes at once";
    // The test still holds the first picture, so the new one cannot have been given the same
    // address and the comparison is meaningful.
    EXPECT_NE(host->visitBadge.imageView(), first);
    EXPECT_NE(host->visitBadge.delegate(), firstDelegate);
    // Only one badge on the screen.
    int badges = 0;
    // A badge is recognised as an image view with exactly one subview, its count label. The
    // condition is a bool and adds 1 for each match.
    for (const auto& sub : host->view()->subviews())
        badges += std::dynamic_pointer_cast<ui::ImageView>(sub) && sub->subviews().size() == 1;
    EXPECT_EQ(badges, 1);
    // The time counts from the second start, so 1.1 seconds outlast the full second of the new
    // badge.
    driver.wait(1.1);
    EXPECT_FALSE(host->visitBadge.imageView());
}

TEST_F(VisitBadgeTest, AStageControllerWhosePictureIsGoneDoesNothing) {
    auto picture = std::make_shared<ui::ImageView>(imageNamed("full"));
    auto label = std::make_shared<ui::Label>();
    picture->addSubview(label);
    auto stages = std::make_shared<HVVisitAnimationDelegate>(picture, label);
    auto stage = std::make_shared<ui::AnimationGroup>();
    picture->layer().addAnimation(stage, "visitAnim1");
    // The picture also holds the label as its subview, so the label goes only once both pointers
    // are dropped. The stage stays alive through the test's own pointer and can still be passed to
    // the call below.
    picture.reset();
    label.reset();
    EXPECT_FALSE(stages->imageView());
    stages->animationDidStop(*stage, true);
    EXPECT_FALSE(stages->label());
}

TEST_F(VisitBadgeTest, GoldenBadgeAtTheStartOfItsSecondStage) {
    auto host = showHost();
    host->visitBadge.startFromViewToView(*host->add, host->visit.get(), 1);
    // The first stage ends at 0.4 seconds, so at 0.42 the second has just begun and the count is
    // visible. The check of the key makes sure of the stage before the image is compared.
    driver.wait(0.42);
    ASSERT_TRUE(host->visitBadge.imageView()->layer().animationForKey("visitAnim2"));
    EXPECT_TRUE(screenMatchesGolden(driver, golden, "visit-badge", "visit-badge-second-stage"));
}
