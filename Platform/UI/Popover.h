// Popovers: a screen shown in a floating panel pointing at a rectangle of a view, dismissed by a tap outside
// or by program; and the progress overlay (a dimmed panel with a spinner and a text).
#pragma once

#include "Platform/UI/Forward.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ViewController.h"

namespace ui {

class PopoverController;

enum PopoverArrowDirection : unsigned {
    PopoverArrowDirectionUp = 1u << 0,
    PopoverArrowDirectionDown = 1u << 1,
    PopoverArrowDirectionLeft = 1u << 2,
    PopoverArrowDirectionRight = 1u << 3,
    PopoverArrowDirectionAny = 0xF,
};

class PopoverControllerDelegate {
public:
    virtual ~PopoverControllerDelegate() = default;
    virtual bool popoverControllerShouldDismissPopover(PopoverController&) { return true; }
    virtual void popoverControllerDidDismissPopover(PopoverController&) {}
};

class PopoverController : public std::enable_shared_from_this<PopoverController> {
public:
    explicit PopoverController(std::shared_ptr<ViewController> content);
    ~PopoverController();

    void setDelegate(std::weak_ptr<PopoverControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ViewController> contentViewController() const { return content_; }
    Size popoverContentSize() const;
    void setPopoverContentSize(Size size, bool animated = false);
    bool isPopoverVisible() const { return visible_; }
    // The direction the arrow ended up pointing.
    PopoverArrowDirection popoverArrowDirection() const { return arrow_; }
    // The panel's frame in window coordinates while shown.
    Rect panelFrame() const;

    void presentPopoverFromRect(const Rect& rect, View& view, unsigned arrowDirections, bool animated);
    void dismissPopoverAnimated(bool animated);
    // A tap outside the panel: asks the delegate, then dismisses and tells it.
    void tappedOutside();
    // Views that keep their touches while the popover is up (held weakly): a touch on one reaches it and
    // leaves the popover shown.
    const std::vector<std::weak_ptr<View>>& passthroughViews() const { return passthrough_; }
    void setPassthroughViews(std::vector<std::weak_ptr<View>> views) { passthrough_ = std::move(views); }

private:
    std::shared_ptr<ViewController> content_;
    std::weak_ptr<PopoverControllerDelegate> delegate_;
    Size size_{320, 480};
    bool visible_ = false;
    PopoverArrowDirection arrow_ = PopoverArrowDirectionUp;
    ViewPtr backdrop_, panel_;
    std::vector<std::weak_ptr<View>> passthrough_;
};

// A progress overlay over a view: a rounded dark panel with a spinner and an optional text.
class ProgressOverlay : public View {
public:
    static std::shared_ptr<ProgressOverlay> show(View& over, std::string text = {});
    static bool hide(View& over);

    explicit ProgressOverlay(const Rect& frame);
    // Shows an overlay made before again, spinning, or hides it and stops its spinner; it stays in its view,
    // so that a screen can keep one overlay for all its requests.
    void setShowing(bool showing);
    bool isShowing() const { return !isHidden(); }
    void setText(std::string text);
    std::string text() const override { return label_->text(); }
    void layoutSubviews() override;
    std::string className() const override { return "ProgressOverlay"; }

private:
    ViewPtr panel_;
    std::shared_ptr<ActivityIndicatorView> spinner_;
    std::shared_ptr<Label> label_;
};

} // namespace ui
