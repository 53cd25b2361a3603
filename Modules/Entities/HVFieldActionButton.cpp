/*
 * Builds the tappable control for one field action, keeps its pressed and released look in step
 * with the touches, and passes a finished tap to the delegate. The control keeps only the action's
 * identifier and type; whatever needs the action later goes through currentFieldAction, so an
 * action that is gone leaves the present look alone. For a "fav" action the entity's visit decides
 * the state: favStateForAction turns it into a title and an icon, and configureFavWithVisit puts
 * those on the button. The options-panel entry uses the same lookup and the same state function,
 * so a change to either shows in both places.
 */
#include "Modules/Entities/HVFieldActionButton.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVFieldAction.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/ImageExtensions.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <cmath>

namespace {

constexpr unsigned followsWidth =
    ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleRightMargin;

// One clear 26 x 26 picture for every control while its icon loads.
const gfx::ImagePtr& sharedPlaceholder() {
    static const gfx::ImagePtr placeholder =
        placeholderWithsize({HVFieldActionButton::iconSize, HVFieldActionButton::iconSize}, gfx::Color::clear());
    return placeholder;
}

// A text of the parameters' object; none for another type, for parameters that are not an object.
std::string textParameter(const fnd::Value& params, const char* key) {
    const auto& value = params.isDictionary() ? params[key] : fnd::Value();
    return value.isText() ? value.textOr("") : std::string();
}

// Both settings are needed to hold the last frame after the 0.4 seconds: the animation must stay
// on the layer and must fill forwards. The group and its two parts all pass through here, so they
// share one duration.
template <typename T> std::shared_ptr<T> keptAfterwards(std::shared_ptr<T> animation) {
    animation->duration = HVFieldActionButton::visitAnimationDuration;
    animation->removedOnCompletion = false;
    animation->fillMode = ui::FillMode::Forwards;
    return animation;
}

} // namespace

HVFieldActionFavState favStateForAction(const HVFieldAction& action, bool inVisit) {
    fnd::Value params = fnd::parseJSON(action.params());
    auto module = action.module();
    // The event of the action's own module comes first, the screen services' event is the
    // fallback. With neither, visitName stays empty, which touches only the default titles built
    // from it.
    auto running = module ? module->event() : nullptr;
    if (!running)
        if (auto services = HVScreenServices::shared())
            running = services->event();
    std::string visitName = running ? running->nameForModuleWithName("visit") : std::string();
    // On either path exactly one of iconURL and imageName ends up filled, so callers can test the
    // address and otherwise use the image. For example, parameters of {"rname": "Drop"} without
    // "ricon" give a planned entity the title "Drop", no address and the image "full".
    HVFieldActionFavState state;
    if (inVisit) {
        state.title = textParameter(params, "rname");
        if (state.title.empty())
            state.title = fnd::localizedFormat("global_remove_from_X", visitName);
        state.iconURL = textParameter(params, "ricon");
        if (state.iconURL.empty())
            state.imageName = "full";
    } else {
        state.title = action.name();
        if (state.title.empty())
            state.title = fnd::localizedFormat("global_add_to_X", visitName);
        state.iconURL = action.icon();
        if (state.iconURL.empty())
            state.imageName = "empty";
    }
    return state;
}

HVFieldActionButton::HVFieldActionButton(const ui::Rect& frame, const std::shared_ptr<HVFieldAction>& action,
                                         const std::shared_ptr<HVEntity>& entity)
    : ui::View(frame) {
    setAutoresizingMask(followsWidth);
    // Without an action the control is still built, with an empty type and title, and
    // fieldAction() then finds nothing.
    if (action) {
        actionID_ = action->objectID();
        actionType_ = action->type();
    }

    button_ = ui::Button::make();
    button_->setFrame({0, 0, frame.width(), frame.height()});
    button_->setAutoresizingMask(followsWidth);
    button_->setContentEdgeInsets({3, 3, 3, 3});
    button_->layer().setCornerRadius(3);
    button_->setBackgroundColor(gfx::Color::black().withAlpha(releasedAlpha));
    button_->setTitle(action ? action->name() : std::string());
    auto& title = button_->titleLabel();
    title.setTextColor(gfx::Color::white());
    title.setFont(gfx::Font::named("HelveticaNeue-Bold", 11).value_or(gfx::Font::boldSystem(11)));
    title.setAdjustsFontSizeToFitWidth(true);
    title.setMinimumScaleFactor(0.5);
    title.setNumberOfLines(2);
    title.setTextAlignment(gfx::TextAlignment::Center);
    // The title takes the width right of the icon, centred in it.
    button_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Fill);
    // The icon spans x from 2 to 28 (an offset of 2 plus its size of 26), so an inset of 30 keeps
    // the title clear of it.
    button_->setTitleEdgeInsets({0, 30, 0, 0});
    auto on = [this](void (HVFieldActionButton::*handler)()) {
        return [this, handler](ui::Control&) { (this->*handler)(); };
    };
    button_->addTarget(this, on(&HVFieldActionButton::buttonTouchDown), ui::ControlEventTouchDown);
    button_->addTarget(this, on(&HVFieldActionButton::buttonTouchDragInside), ui::ControlEventTouchDragInside);
    button_->addTarget(this, on(&HVFieldActionButton::buttonTouchDragExit), ui::ControlEventTouchDragExit);
    // A touch the table takes over for scrolling lets go like one lifted outside.
    button_->addTarget(this, on(&HVFieldActionButton::buttonTouchUpOutside),
                       ui::ControlEventTouchUpOutside | ui::ControlEventTouchCancel);
    button_->addTarget(this, on(&HVFieldActionButton::buttonTouchUpInside), ui::ControlEventTouchUpInside);
    addSubview(button_);

    iconView_ = std::make_shared<ui::ImageView>(ui::Rect{2, 2, iconSize, iconSize});
    iconView_->setUserInteractionEnabled(false);
    addSubview(iconView_);
    // A "fav" control with an entity gets this icon first; the favourite state set at the end of
    // the constructor then replaces it, provided the action can be looked up.
    if (action && !action->icon().empty())
        hv_setImageWithURL(iconView_, action->icon(), sharedPlaceholder());
    else
        loadDefaultIcon();

    // The only state a type has is the favourite one.
    if (actionType_ == "fav" && entity)
        configureFavWithEntity(*entity);
}

// The handlers capture a bare pointer to this control, while button() hands out shared ownership
// of the button. Removing the targets keeps a button that outlives the control from calling into a
// destroyed object.
HVFieldActionButton::~HVFieldActionButton() {
    if (button_)
        button_->removeTarget(this);
}

std::shared_ptr<HVFieldAction> currentFieldAction(const store::ObjectID& actionID) {
    auto services = HVScreenServices::shared();
    auto context = services ? services->managedObjectContext() : nullptr;
    if (!context || !actionID)
        return nullptr;
    // The cast gives null for a missing object as well as for one of another type, so the next
    // line covers both along with a deleted action.
    auto found = std::dynamic_pointer_cast<HVFieldAction>(context->existingObjectWithID(actionID));
    return found && !found->isDeleted() ? found : nullptr;
}

// Sets the image in either case, so for a type other than "note" it also clears a picture already
// shown.
void HVFieldActionButton::loadDefaultIcon() {
    iconView_->setImage(actionType_ == "note" ? imageNamed("note", gfx::Color::white()) : nullptr);
}

void HVFieldActionButton::configureFavWithEntity(const HVEntity& entity) {
    configureFavWithVisit(entity.visit() != nullptr);
}

// Takes the state as a flag, so it can show a state without reading it from an entity. When the
// action can't be found, title and icon stay as they are.
void HVFieldActionButton::configureFavWithVisit(bool inVisit) {
    auto action = fieldAction();
    if (!action)
        return;
    HVFieldActionFavState state = favStateForAction(*action, inVisit);
    button_->setTitle(state.title);
    setIcon(state.iconURL, state.imageName);
}

// The address wins over the image name. A loaded icon starts from the shared clear placeholder,
// while a named image is first fitted to the 26 x 26 box.
void HVFieldActionButton::setIcon(const std::string& url, const std::string& imageName) {
    if (!url.empty())
        hv_setImageWithURL(iconView_, url, sharedPlaceholder());
    else
        iconView_->setImage(resizeToFit(imageNamed(imageName), {iconSize, iconSize}));
}

// Reads the visit from the entity, so the plan must be changed before this call. The new icon is
// set first and is therefore the one that spins.
void HVFieldActionButton::startVisitAnimationWithEntity(const HVEntity& entity) {
    configureFavWithEntity(entity);
    // The determinant of a uniform scale is its square, so the root gives the scale back: at 0.5
    // it is 0.25, and the icon shrinks from 1.0 to 0.5. A plain icon goes from 2 to 1. Ending at
    // the view's own scale matters because the last frame is held.
    double scale = std::sqrt(std::abs(iconView_->transform().determinant()));
    auto grow = keptAfterwards(std::make_shared<ui::BasicAnimation>("transform.scale"));
    grow->fromValue = scale * 2;
    grow->toValue = scale;
    auto turn = keptAfterwards(std::make_shared<ui::BasicAnimation>("transform.rotation.z"));
    turn->fromValue = 0.0;
    // A full turn ends in the starting orientation, so the held last frame looks like the icon at
    // rest.
    turn->toValue = 2 * M_PI;
    auto spin = keptAfterwards(std::make_shared<ui::AnimationGroup>());
    spin->animations = {grow, turn};
    iconView_->layer().addAnimation(spin, visitAnimationKey);
}

void HVFieldActionButton::buttonTouchDown() {
    button_->setBackgroundColor(gfx::Color::black().withAlpha(pressedAlpha));
}

// Repeats while the finger moves inside, which also restores the pressed look when a finger comes
// back after leaving; no separate drag-enter event is registered.
void HVFieldActionButton::buttonTouchDragInside() {
    buttonTouchDown();
}

void HVFieldActionButton::buttonTouchDragExit() {
    button_->setBackgroundColor(gfx::Color::black().withAlpha(releasedAlpha));
}

void HVFieldActionButton::buttonTouchUpOutside() {
    buttonTouchDragExit();
}

void HVFieldActionButton::buttonTouchUpInside() {
    // Kept alive while the delegate may take the screen (and this control) down.
    if (auto target = delegate())
        target->fieldActionButtonDidTapButton(*this, *button_);
    buttonTouchDragExit();
}
