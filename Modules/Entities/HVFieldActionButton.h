// The control of one action of a generic entity module under the header of its entity screen: a dark
// translucent button with the action's title and icon. A "fav" action shows whether the entity is in the
// visit plan, with its own titles and icons, and spins its icon when that changes.
#pragma once

#include "Platform/Graphics/Image.h"
#include "Platform/Store/ObjectID.h"
#include "Platform/UI/View.h"

#include <memory>
#include <string>

class HVEntity;
class HVFieldAction;
class HVFieldActionButton;
namespace ui {
class Button;
class ImageView;
} // namespace ui

class HVFieldActionButtonDelegate {
public:
    virtual ~HVFieldActionButtonDelegate() = default;
    virtual void fieldActionButtonDidTapButton(HVFieldActionButton& control, ui::Button& button) {
        (void)control;
        (void)button;
    }
};

// How a "fav" control looks for one state: its title, and its icon as an address or a named image.
struct HVFieldActionFavState {
    std::string title;
    std::string iconURL;
    std::string imageName;
};
// The state of a "fav" action: in the plan "rname" and "ricon" of its parameters (texts only), else the
// remove text and the image "full"; out of it the action's name and icon, else the add text and "empty".
HVFieldActionFavState favStateForAction(const HVFieldAction& action, bool inVisit);
// The action of that identifier in the event's main context; none once an update deleted it.
std::shared_ptr<HVFieldAction> currentFieldAction(const store::ObjectID& actionID);

class HVFieldActionButton : public ui::View {
public:
    static constexpr double iconSize = 26;
    static constexpr const char* visitAnimationKey = "visitAnimation";
    static constexpr double visitAnimationDuration = 0.4;
    static constexpr double releasedAlpha = 0.33;
    static constexpr double pressedAlpha = 0.66;

    HVFieldActionButton(const ui::Rect& frame, const std::shared_ptr<HVFieldAction>& action,
                        const std::shared_ptr<HVEntity>& entity);
    ~HVFieldActionButton() override;

    std::shared_ptr<HVFieldActionButtonDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<HVFieldActionButtonDelegate> delegate) { delegate_ = std::move(delegate); }
    // The action's identifier and type, read when the control was made; the action itself is looked up again
    // when tapped.
    const store::ObjectID& fieldActionID() const { return actionID_; }
    const std::string& actionType() const { return actionType_; }
    std::shared_ptr<HVFieldAction> fieldAction() const { return currentFieldAction(actionID_); }
    const std::shared_ptr<ui::Button>& button() const { return button_; }
    const std::shared_ptr<ui::ImageView>& iconView() const { return iconView_; }

    // The favourite state for whether the entity is in the visit plan.
    void configureFavWithEntity(const HVEntity& entity);
    void configureFavWithVisit(bool inVisit);
    // The favourite state for the entity, and the icon's spin (a second spin replaces a running one).
    void startVisitAnimationWithEntity(const HVEntity& entity);
    // The icon of an action without one: the white "note" image for a note, nothing otherwise.
    void loadDefaultIcon();

    void buttonTouchDown();
    void buttonTouchDragInside();
    void buttonTouchDragExit();
    void buttonTouchUpOutside();
    void buttonTouchUpInside();

    std::string className() const override { return "HVFieldActionButton"; }

private:
    void setIcon(const std::string& url, const std::string& imageName);

    std::weak_ptr<HVFieldActionButtonDelegate> delegate_;
    store::ObjectID actionID_;
    std::string actionType_;
    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::ImageView> iconView_;
};
