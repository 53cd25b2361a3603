/*
 * Builds a strip of tabs from one button per title, an indicator under or over the selected title
 * and a hairline. The buttons are not stored but found among the subviews, so their order there is
 * the segment order. A touch goes through setSelectedSegmentIndex to setSelected, which resets the
 * buttons, moves the indicator and sends ValueChanged; transitioning_ turns further selections
 * away until the move has finished. Layout shares out the width and sees to it that a strip with
 * buttons has a selection.
 */
#include "Base/UI/HVSegmentedControl.h"

#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"

#include <cmath>

namespace {
const gfx::Color segmentGrey = gfx::Color::grey(2.0 / 3.0);
const gfx::Color darkGrey = gfx::Color::grey(1.0 / 3.0);
} // namespace

HVSegmentedControl::HVSegmentedControl(const gfx::Rect& frame) : ui::Control(frame) {
    commonInit();
}

HVSegmentedControl::HVSegmentedControl(const std::vector<std::string>& items) : ui::Control(gfx::Rect{}) {
    commonInit();
    setItems(items);
}

void HVSegmentedControl::commonInit() {
    // While this is set, setColor and setHairlineColor leave the subviews alone.
    initialising_ = true;
    indicator_ = std::make_shared<ui::View>();
    addSubview(indicator_);
    hairline_ = std::make_shared<ui::View>();
    hairline_->setBackgroundColor(segmentGrey);
    addSubview(hairline_);
    initialising_ = false;
}

void HVSegmentedControl::setItems(const std::optional<std::vector<std::string>>& items) {
    if (!items_.empty())
        removeAllSegments();
    if (!items)
        return;
    items_ = *items;
    // items_ is complete before the first button exists, because addButtonForSegment reads its
    // title from there.
    for (std::size_t i = 0; i < items_.size(); ++i)
        addButtonForSegment(i);
}

std::vector<std::shared_ptr<ui::Button>> HVSegmentedControl::buttons() const {
    std::vector<std::shared_ptr<ui::Button>> result;
    for (const auto& view : subviews())
        if (auto button = std::dynamic_pointer_cast<ui::Button>(view))
            result.push_back(button);
    return result;
}

void HVSegmentedControl::addButtonForSegment(std::size_t index) {
    auto button = ui::Button::make();
    const void* tag = this;
    // Selection happens on touch down, not on release; a touch during a running transition is
    // dropped.
    auto willSelect = [this](ui::Control& sender) {
        if (!transitioning_)
            setSelectedSegmentIndex(sender.tag());
    };
    // The later events of the touch, even a drag outside or a cancel, put the button back to its
    // selected look, since the choice was already made on touch down.
    auto didSelect = [](ui::Control& sender) {
        sender.setHighlighted(false);
        sender.setSelected(true);
    };
    button->addTarget(tag, willSelect, ui::ControlEventTouchDown);
    button->addTarget(tag, didSelect,
                      ui::ControlEventTouchDragInside | ui::ControlEventTouchDragOutside |
                          ui::ControlEventTouchDragEnter | ui::ControlEventTouchDragExit |
                          ui::ControlEventTouchUpInside | ui::ControlEventTouchUpOutside |
                          ui::ControlEventTouchCancel);
    auto& label = button->titleLabel();
    label.setTextAlignment(gfx::TextAlignment::Center);
    label.setNumberOfLines(1);
    label.setFont(font_.withSize(FontSize));
    label.setAdjustsFontSizeToFitWidth(true);
    label.setMinimumScaleFactor(0.6);
    button->setOpaque(true);
    button->setClipsToBounds(true);
    button->setTag(static_cast<long>(index));
    button->setContentEdgeInsets({position_ == 0 ? 2.0 : -2.0, 0, 0, 0});
    addSubview(button);
    // Dimmed, but still legible on the strip's white (about 4:1; at half opacity it read 2.3:1).
    button->setTitleColor(darkGrey.withAlpha(0.75), ui::ControlStateNormal);
    button->setTitleColor(color_, ui::ControlStateHighlighted);
    button->setTitleColor(color_, ui::ControlStateSelected);
    button->setTitleColor(segmentGrey, ui::ControlStateDisabled);
    // items_ already holds this index, so setTitle takes its first branch and does not add another
    // button.
    setTitle(items_[index], index);
    setNeedsLayout();
}

void HVSegmentedControl::setTitle(const std::string& title, std::size_t segment) {
    if (segment < items_.size()) {
        items_[segment] = title;
    } else {
        // Any index past the end appends: with three segments, index 7 creates segment 3.
        // addButtonForSegment then calls back into setTitle to set the text, hence the return.
        items_.push_back(title);
        segment = items_.size() - 1;
        addButtonForSegment(segment);
        return;
    }
    if (auto button = buttonAtIndex(segment))
        for (ui::ControlStates state : {ui::ControlStateNormal, ui::ControlStateHighlighted,
                                        ui::ControlStateSelected, ui::ControlStateDisabled})
            button->setTitle(title, state);
}

void HVSegmentedControl::removeAllSegments() {
    if (transitioning_)
        return;
    for (const auto& button : buttons())
        button->removeFromSuperview();
    items_.clear();
}

std::optional<std::string> HVSegmentedControl::titleForSegmentAtIndex(std::size_t segment) const {
    auto button = buttonAtIndex(segment);
    if (!button)
        return std::nullopt;
    return button->titleForState(ui::ControlStateNormal);
}

std::shared_ptr<ui::Button> HVSegmentedControl::buttonAtIndex(std::size_t index) const {
    auto all = buttons();
    // Checked against the buttons and not just the titles, as setItems fills items_ before it adds
    // the buttons.
    if (items_.empty() || index >= all.size())
        return nullptr;
    return all[index];
}

std::shared_ptr<ui::Button> HVSegmentedControl::selectedButton() const {
    return selected_ < 0 ? nullptr : buttonAtIndex(static_cast<std::size_t>(selected_));
}

void HVSegmentedControl::setSelectedSegmentIndex(std::int64_t index) {
    // Out of range falls back to the first segment: of three, both -1 and 5 select 0, so the
    // selection cannot be cleared this way.
    if (index < 0 || index >= static_cast<std::int64_t>(numberOfSegments()))
        index = 0;
    setSelected(true, index);
}

void HVSegmentedControl::setSelected(bool, std::int64_t index) {
    // Choosing the current segment again, or any segment during a transition, sends no
    // ValueChanged.
    if (index == selected_ || transitioning_)
        return;
    // With nothing selected before, there is no place to move from, so the indicator jumps.
    double duration = selected_ < 0 ? 0 : animationDuration_;
    auto all = buttons();
    auto self = fnd::sharedSelf(this);
    ui::View::transition(self, duration, ui::View::AnimationOptions::TransitionCrossDissolve, [all] {
        for (const auto& button : all) {
            button->setHighlighted(false);
            button->setSelected(false);
            button->setUserInteractionEnabled(true);
        }
    });
    // Set before the indicator moves, because selectionIndicatorRect() computes the target from
    // selected_.
    selected_ = index;
    transitioning_ = true;
    // The selected button stops taking touches until another selection enables all of them again.
    // transitioning_ must be cleared here, or no later selection would be accepted.
    auto finish = fnd::bindWeak(this, [](HVSegmentedControl& control, bool) {
        if (auto button = control.selectedButton()) {
            button->setSelected(true);
            button->setUserInteractionEnabled(false);
        }
        control.transitioning_ = false;
    });
    if (duration == 0) {
        indicator_->setFrame(selectionIndicatorRect());
        finish(true);
    } else {
        ui::View::animate(duration, 0, ui::View::AnimationOptions::BeginFromCurrentState,
                          fnd::bindWeak(this,
                                        [](HVSegmentedControl& control) {
                                            control.indicator_->setFrame(control.selectionIndicatorRect());
                                        }),
                          finish);
    }
    // Sent without waiting for the animation: listeners already read the new index, but a
    // selection they make themselves is ignored while the move still runs.
    sendActionsForControlEvents(ui::ControlEventValueChanged);
}

void HVSegmentedControl::setEnabled(bool enabled, std::size_t segment) {
    if (auto button = buttonAtIndex(segment))
        button->setEnabled(enabled);
}

void HVSegmentedControl::setColor(const std::optional<gfx::Color>& color) {
    if (!color)
        return;
    // Kept even when there are no segments, because buttons added later take their highlighted and
    // selected colours from it.
    color_ = color;
    if (!items_.empty() && !initialising_) {
        setTitleColor(*color, ui::ControlStateHighlighted);
        setTitleColor(*color, ui::ControlStateSelected);
    }
}

void HVSegmentedControl::setTitleColor(const gfx::Color& color, ui::ControlStates state) {
    for (const auto& button : buttons()) {
        // Normal titles are dimmed to half the given alpha, so 0.8 becomes 0.4.
        if (state == ui::ControlStateNormal) {
            button->setTitleColor(color.withAlpha(color.alpha() * 0.5), state);
        } else {
            button->setTitleColor(color, state);
        }
    }
    // The indicator follows the selected title's colour.
    if (state == ui::ControlStateSelected)
        indicator_->setBackgroundColor(color);
}

void HVSegmentedControl::setHairlineColor(const gfx::Color& color) {
    if (!initialising_)
        hairline_->setBackgroundColor(color);
}

gfx::Rect HVSegmentedControl::selectionIndicatorRect() const {
    auto button = selectedButton();
    if (!button)
        return {};
    std::string title = button->titleForState(ui::ControlStateNormal);
    gfx::TextLayout layout(gfx::AttributedString(title, {{gfx::attr::Font, font_.withSize(FontSize)}}));
    double titleWidth = layout.size().width;
    double w = button->bounds().width(), h = button->bounds().height();
    // Relies on the equal widths layoutSubviews gives the buttons. At 100 wide, segment 2 with a
    // title of 60 puts the indicator at 200 + 20 = 220.
    double x = w * static_cast<double>(selected_) + (w - titleWidth) / 2;
    double y = position_ == 0 ? h - indicatorHeight_ : 0;
    return {x, y, titleWidth, indicatorHeight_};
}

gfx::Rect HVSegmentedControl::hairlineRect() const {
    // At position 0 the line starts at the bottom edge, just outside the bounds.
    return {0, position_ == 0 ? bounds().height() : 0, bounds().width(), 0.5};
}

gfx::Size HVSegmentedControl::sizeThatFits(gfx::Size size) const {
    // Inside a superview the requested width is ignored and the strip takes the parent's.
    if (auto parent = superview())
        return {parent->frame().width(), Height};
    return {size.width, Height};
}

void HVSegmentedControl::layoutSubviews() {
    gfx::Size size = sizeThatFits(bounds().size);
    setFrame({frame().x(), frame().y(), size.width, size.height});
    auto all = buttons();
    // The first segment chosen here is a silent default: unlike setSelected, it sends no
    // ValueChanged.
    if (all.empty())
        selected_ = -1;
    else if (selected_ < 0)
        selected_ = 0;
    if (!all.empty()) {
        float exact = static_cast<float>(bounds().width()) / static_cast<float>(all.size());
        // Whole widths keep the button edges on whole points: 320 over three segments gives 107
        // each, at 0, 107 and 214.
        double w = std::round(exact);
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i]->setFrame({static_cast<double>(i) * w, 0, w, bounds().height()});
            all[i]->setTitleEdgeInsets({0, 0, position_ == 0 ? 4.0 : -4.0, 0});
            all[i]->setSelected(static_cast<std::int64_t>(i) == selected_);
        }
    }
    indicator_->setFrame(selectionIndicatorRect());
    hairline_->setFrame(hairlineRect());
    // Buttons added since the last layout lie over the indicator. Raising it leaves the buttons'
    // order among themselves unchanged, which buttons() depends on.
    bringSubviewToFront(indicator_.get());
}

void HVSegmentedControl::willMoveToSuperview(ui::View* superview) {
    ui::Control::willMoveToSuperview(superview);
    // The width comes from the superview, so a new one needs a new layout.
    setNeedsLayout();
}

void HVSegmentedControl::didMoveToWindow() {
    ui::Control::didMoveToWindow();
    // A background set before the strip enters a window is kept.
    if (!backgroundColor())
        setBackgroundColor(gfx::Color::white());
}
