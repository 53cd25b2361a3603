// The pad menu as a grid strip: the panels above, and along the bottom a strip about 100 points high with one
// row of entry buttons per page, a home button at its left end and a search button at its right end.
#pragma once

#include "Base/UI/HVGridView.h"
#include "Modules/Menu/HVMenuViewControllerIPad.h"

namespace ui {
class Button;
}

// The content view of the grid strip menu: the panels over the whole width, the strip right below them.
class HVMenuGridIPadView : public ui::View {
public:
    explicit HVMenuGridIPadView(const gfx::Rect& frame);

    std::weak_ptr<HVPanelsView> panelsView;
    std::weak_ptr<HVGridView> gridView;
    // The height offered to the strip when it is measured.
    double maxGridHeight = 100;

    void layoutSubviews() override;
    std::string className() const override { return "HVMenuGridIPadView"; }
};

class HVMenuGridViewControllerIPad : public HVMenuViewControllerIPad, public HVGridViewDelegate {
public:
    // The strip's height before its first layout, and the room its side margins leave for the buttons.
    static constexpr double StripHeight = 100;
    static constexpr double StripSideMargin = 100;

    std::shared_ptr<HVGridView> gridView() const { return gridView_.lock(); }

    void viewDidLoad() override;
    void addHomeButton();
    void addSearchButton();
    void eventManagerDidSave(const void* eventManager) override;

private:
    std::weak_ptr<HVGridView> gridView_;
};

// The pad layouts' common steps: a new content view takes the old one's place (and its subviews) in the main
// view; the strip joins it under the panels, which lose the strip's height, and reports to the menu.
void replaceMenuContentView(HVViewController& menu, const std::shared_ptr<ui::View>& content);
std::shared_ptr<HVGridView> makeMenuStrip(HVMenuViewControllerIPad& menu, ui::View& content);
// The strip's height for the view's width: one full row, and the page indicator's room with two pages.
double menuStripHeight(const HVGridView& grid, double width, double maxHeight);
// The top and bottom room the ad banner takes in the content view's superview.
ui::EdgeInsets menuBannerInsets(const ui::View& content);
// A plain button of the strip showing the image at its natural size, running the menu's operation.
std::shared_ptr<ui::Button> makeMenuStripButton(HVViewController& menu, const gfx::ImagePtr& image,
                                                const std::string& label, void (*operation)(HVViewController&));
// The last step of both pad layouts: the event's picture fills the screen behind the menu, and a drag that
// pushes a panel off the right edge closes the last panel.
void finishPadMenuSetUp(HVMenuViewControllerIPad& menu);
