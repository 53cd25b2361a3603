// A pop-out radial menu: a round add button that, touched, turns by an eighth of a turn and throws its items
// out one after another along an arc (each overshooting, falling back and settling), and pulls them back
// in reverse order when touched again. Toggle items report select and deselect and leave it open; an action
// item blows up, the others shrink, the menu closes and the selection is reported.
#pragma once

#include "Modules/Map/FanloMenuItem.h"
#include "Platform/UI/View.h"

#include <memory>
#include <vector>

class FanloMenu;

namespace fnd {
class Timer;
}
namespace ui {
class AnimationGroup;
}

class FanloMenuDelegate {
public:
    virtual ~FanloMenuDelegate() = default;
    virtual void fanloMenuDidSelectIndex(FanloMenu& menu, long index) = 0;
    virtual void fanloMenuDidDeselectIndex(FanloMenu& menu, long index) = 0;
};

class FanloMenu : public ui::View, public FanloMenuItemDelegate {
public:
    // The add button made from the bundle images, centred on the start point; the items join the view
    // when the menu first opens.
    static std::shared_ptr<FanloMenu> create(const gfx::Rect& frame,
                                             std::vector<std::shared_ptr<FanloMenuItem>> menus);
    ~FanloMenu() override;
    std::string className() const override { return "FanloMenu"; }

    void setDelegate(std::weak_ptr<FanloMenuDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::vector<std::shared_ptr<FanloMenuItem>>& menusArray() const { return menusArray_; }
    // A different list drops the items of the previous one from the view.
    void setMenusArray(std::vector<std::shared_ptr<FanloMenuItem>> menus);
    const std::shared_ptr<FanloMenuItem>& addButton() const { return addButton_; }

    bool isExpanding() const { return expanding_; }
    // Opens or closes the menu; while a sequence runs only the state and the button's turn change.
    void setExpanding(bool expanding);
    gfx::Point startPoint() const { return startPoint_; }
    // Centres the add button on the point.
    void setStartPoint(gfx::Point point);

    double nearRadiusRatio = double(0.8f);
    double farRadiusRatio = double(1.2f);
    double endRadiusOffset = 0;
    // Seconds between two items' flights.
    double timeOffset = double(0.036f);
    // Radians: the turn of the whole fan about the start point, and the angle from the first item to the
    // last.
    double rotateAngle = 0;
    double menuWholeAngle = 2 * M_PI;

    // Only the add button and the items take touches: elsewhere they go to the views behind.
    bool pointInside(gfx::Point point, const ui::Event* event) const override;

    void fanloMenuItemTouchesBegan(FanloMenuItem& item) override;
    void fanloMenuItemTouchesEnd(FanloMenuItem& item) override;

    // The images of the add button, and of its icon.
    gfx::ImagePtr image() const;
    void setImage(gfx::ImagePtr image);
    gfx::ImagePtr highlightedImage() const;
    void setHighlightedImage(gfx::ImagePtr image);
    gfx::ImagePtr contentImage() const;
    void setContentImage(gfx::ImagePtr image);
    gfx::ImagePtr highlightedContentImage() const;
    void setHighlightedContentImage(gfx::ImagePtr image);

    // Whether an opening or closing sequence is running.
    bool isAnimating() const { return timer_ != nullptr; }
    // Places every item on the arc (the first step of opening).
    void layoutMenu();

    static std::shared_ptr<ui::AnimationGroup> blowupAnimationAtPoint(gfx::Point point);
    static std::shared_ptr<ui::AnimationGroup> shrinkAnimationAtPoint(gfx::Point point);

private:
    explicit FanloMenu(const gfx::Rect& frame);
    void expandStep();
    void closeStep();
    void turnAddButton();
    FanloMenuItem* itemWithTag(long tag) const;

    std::weak_ptr<FanloMenuDelegate> delegate_;
    std::vector<std::shared_ptr<FanloMenuItem>> menusArray_;
    std::shared_ptr<FanloMenuItem> addButton_;
    bool expanding_ = false;
    gfx::Point startPoint_{160, 240};
    int flag_ = 0;
    std::shared_ptr<fnd::Timer> timer_;
};
