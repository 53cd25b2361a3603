// Small operations every screen may use: paint the bars with a design, find the screen below, keep scroll
// views clear of the bars and the ad banner, and render a view into an image.
#pragma once

#include "Platform/Graphics/Image.h"
#include "Platform/UI/EdgeInsets.h"
#include "Platform/UI/ViewController.h"

class HVDesign;
namespace ui {
class ScrollView;
}

// Paints the receiver's navigation bar, toolbar and the status bar with the design (any screen).
void applyDesign(ui::ViewController& screen, const HVDesign& design);
// The bar colours and status bar style shared by applyDesign and the screen base.
void applyBarColors(ui::NavigationController* navigation, const HVDesign& design);

// The root screen of the application's main window (the first window that has one), or none.
std::shared_ptr<ui::ViewController> applicationRootViewController();
// Presents the screen over the visible screen of the application's root navigation controller; false, and
// nothing shown, when the root is not a navigation controller.
bool presentOverRootNavigationController(const std::shared_ptr<ui::ViewController>& screen, bool animated);

// The controller shown below the screen, or none.
std::shared_ptr<ui::ViewController> previousViewController(const ui::ViewController& screen);

// What the bars cover of the screen (top, left 0, bottom, right 0).
ui::EdgeInsets optimalContentInsets(const ui::ViewController& screen);
ui::EdgeInsets optimalContentInsetsWithViewController(const ui::ViewController& controller);
// Sets the scroll view's insets to the larger of the base insets and what bars and banner cover, moving the
// content with the change of the top inset.
void updateInsetsWithScrollView(const ui::ViewController& screen, ui::ScrollView& scrollView,
                                ui::EdgeInsets baseInsets);

// The view rendered at one pixel per point.
gfx::ImagePtr screenshot(const ui::View& view);
