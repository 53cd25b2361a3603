/*
 * Paints the bars, finds neighbouring screens, fits scroll views under bars and banner, and
 * renders views. The functions keep no state of their own: each works on the screen it is given or
 * on the application's shared objects. applyDesign first resets the bars and then colours them
 * through applyBarColors; updateInsetsWithScrollView builds on optimalContentInsets, which picks
 * the controller whose layout guides count.
 */
#include "Base/UI/ViewControllerExtensions.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/UI/HVMainView.h"
#include "Base/UI/HVTabsController.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <utility>

// An empty colour leaves the matching tints as they are. Without a navigation controller only the
// status bar is set.
void applyBarColors(ui::NavigationController* navigation, const HVDesign& design) {
    std::string text = design.headerTxtColor();
    std::string bg = design.headerBgColor();
    if (navigation) {
        auto& bar = navigation->navigationBar();
        if (!text.empty()) {
            gfx::Color c = color(text);
            bar.setTitleTextAttributes({{gfx::attr::ForegroundColor, c}});
            bar.setTintColor(c);
            navigation->toolbar().setTintColor(design.accentColor());
            // Items already on the bars take the tint at their next layout.
            bar.setNeedsLayout();
            navigation->toolbar().setNeedsLayout();
        }
        if (!bg.empty()) {
            // The toolbar background is white whatever the header colour, which is why its items
            // take the accent colour and not the header text colour.
            bar.setBarTintColor(colorMiddle(bg));
            navigation->toolbar().setBarTintColor(gfx::Color::white());
        }
    }
    // Light header text goes with light status bar content; a design without a text colour counts
    // as light.
    bool light = text.empty() || color(text).isLight();
    ui::Screen::main().setStatusBarStyle(light ? ui::StatusBarStyle::LightContent
                                               : ui::StatusBarStyle::Default);
}

void applyDesign(ui::ViewController& screen, const HVDesign& design) {
    auto* navigation = screen.navigationController();
    if (navigation) {
        // Clears what an earlier screen may have left on the shared bars, an image or a fade,
        // before the colours go on.
        navigation->navigationBar().setBackgroundImage(nullptr);
        navigation->navigationBar().setAlpha(1.0);
        navigation->toolbar().setAlpha(1.0);
    }
    applyBarColors(navigation, design);
}

std::shared_ptr<ui::ViewController> applicationRootViewController() {
    for (ui::Window* window : ui::Application::shared().windows())
        if (auto root = ui::ViewController::rootViewController(*window))
            return root;
    return nullptr;
}

bool presentOverRootNavigationController(const std::shared_ptr<ui::ViewController>& screen, bool animated) {
    // The cast turns both a missing root and a root of another kind into null, so both end in
    // false.
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(applicationRootViewController());
    auto visible = navigation ? navigation->visibleViewController() : nullptr;
    if (!visible)
        return false;
    visible->presentViewController(screen, animated);
    return true;
}

std::shared_ptr<ui::ViewController> previousViewController(const ui::ViewController& screen) {
    if (auto* navigation = screen.navigationController(); navigation && navigation != &screen) {
        const auto& stack = navigation->viewControllers();
        // Second from the top of the stack: with A, B, C it is B, which lies below the screen only
        // while the screen's branch is on top.
        if (stack.size() > 1)
            return stack[stack.size() - 2];
        return nullptr;
    }
    // A tab's screen without a navigation controller of its own asks again for the tabs controller
    // that holds it.
    if (auto* hv = dynamic_cast<const HVViewController*>(&screen))
        if (auto tabs = hv->tabsController())
            return previousViewController(*tabs);
    return nullptr;
}

ui::EdgeInsets optimalContentInsetsWithViewController(const ui::ViewController& controller) {
    return {controller.topLayoutGuideLength(), 0, controller.bottomLayoutGuideLength(), 0};
}

ui::EdgeInsets optimalContentInsets(const ui::ViewController& screen) {
    const ui::ViewController* measured = &screen;
    // Climbs to the outermost parent below the navigation controller, so a screen inside tabs is
    // measured by the tabs controller's guides.
    while (auto parent = measured->parentViewController()) {
        if (dynamic_cast<ui::NavigationController*>(parent.get()))
            break;
        measured = parent.get();
    }
    return optimalContentInsetsWithViewController(*measured);
}

void updateInsetsWithScrollView(const ui::ViewController& screen, ui::ScrollView& scrollView,
                                ui::EdgeInsets base) {
    ui::EdgeInsets o = optimalContentInsets(screen);
    if (auto* hv = dynamic_cast<const HVViewController*>(&screen))
        if (auto main = hv->mainView()) {
            // The banner adds to the bars before the comparison with the base: bars 64 and banner
            // 50 against a base of 10 give a top of 114.
            o.top += main->advertisementInsets().top;
            o.bottom += main->advertisementInsets().bottom;
        }
    ui::EdgeInsets n{std::max(base.top, o.top), base.left, std::max(base.bottom, o.bottom), base.right};
    // Must be read before the new inset replaces it, as the offset moves by the difference.
    double oldTop = scrollView.contentInset().top;
    scrollView.setContentInset(n);
    gfx::Point offset = scrollView.contentOffset();
    // With the top going from 64 to 114, an offset of 100 becomes 50 and the resting offset of -64
    // becomes -114. The lower bound keeps the content from stopping below its resting place.
    offset.y = std::max(offset.y + oldTop - n.top, -n.top);
    scrollView.setContentOffset(offset);
}

gfx::ImagePtr screenshot(const ui::View& view) {
    // Whole pixels only: a width of 320.5 gives 320.
    gfx::Size size{std::floor(view.bounds().width()), std::floor(view.bounds().height())};
    gfx::BitmapContext context(size, 1);
    if (!context.isValid())
        return nullptr;
    view.layer().renderInContext(context);
    return std::move(context).takeImage();
}
