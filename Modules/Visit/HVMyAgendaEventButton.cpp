/*
 * Draws an agenda event as a coloured box with a label and turns a tap into a callback. The
 * factory adds the tap recogniser, while the touch handlers only change the opacity and pass the
 * touch on to the base view. The box colour is stored without its opacity, so each change starts
 * from the same colour.
 */
#include "Modules/Visit/HVMyAgendaEventButton.h"

#include "Base/Model/HVMyAgendaEvent.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/Label.h"

namespace {

// Falls back to the system font at the same size when the named one is not available.
gfx::Font boxFont() {
    return gfx::Font::named("HelveticaNeue", 10).value_or(gfx::Font::system(10));
}

} // namespace

HVMyAgendaEventButton::HVMyAgendaEventButton() {
    auto label = std::make_shared<ui::Label>(bounds().insetBy(4, 4));
    label->setFont(boxFont());
    label->setBackgroundColor(gfx::Color::clear());
    // The box takes the touches on its name.
    label->setUserInteractionEnabled(false);
    addSubview(label);
    // The view tree owns the label and the member only watches it, so the other methods check it
    // before use.
    label_ = label;
}

std::shared_ptr<HVMyAgendaEventButton> HVMyAgendaEventButton::make() {
    auto box = std::make_shared<HVMyAgendaEventButton>();
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    // The box holds the recogniser and the recogniser holds this handler, so a shared pointer here
    // would keep the box alive for good.
    std::weak_ptr<HVMyAgendaEventButton> weak = box;
    tap->addTarget(box.get(), [weak](ui::GestureRecognizer& recognizer) {
        auto tapped = weak.lock();
        if (tapped && recognizer.state() == ui::GestureStateRecognized)
            tapped->tapped();
    });
    ui::addGestureRecognizer(*box, tap);
    return box;
}

void HVMyAgendaEventButton::setEvent(std::shared_ptr<HVMyAgendaEvent> event) {
    // Compares the pointers, not the contents: setting the same event object again leaves the
    // label as it is.
    if (event == event_)
        return;
    event_ = std::move(event);
    if (auto shown = label())
        shown->setText(event_ ? event_->name() : std::string());
}

void HVMyAgendaEventButton::setTextColor(std::optional<gfx::Color> color) {
    textColor_ = color;
    // Without a colour the label keeps the one it had.
    if (auto shown = label(); shown && color)
        shown->setTextColor(*color);
}

void HVMyAgendaEventButton::setBoxColor(std::optional<gfx::Color> color) {
    boxColor_ = color;
    applyAlpha(0.7);
}

// Without a box colour the background is removed, whatever the opacity.
void HVMyAgendaEventButton::applyAlpha(double alpha) {
    setBackgroundColor(boxColor_ ? std::optional<gfx::Color>(boxColor_->withAlpha(alpha)) : std::nullopt);
}

void HVMyAgendaEventButton::layoutSubviews() {
    if (auto shown = label())
        shown->setFrame(bounds().insetBy(4, 4));
}

void HVMyAgendaEventButton::touchesBegan(const ui::Touches& touches, const ui::Event& event) {
    applyAlpha(1.0);
    ui::View::touchesBegan(touches, event);
}

void HVMyAgendaEventButton::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
    applyAlpha(0.7);
    ui::View::touchesEnded(touches, event);
}

// A cancelled touch must restore the opacity too, or the box would stay opaque.
void HVMyAgendaEventButton::touchesCancelled(const ui::Touches& touches, const ui::Event& event) {
    applyAlpha(0.7);
    ui::View::touchesCancelled(touches, event);
}

void HVMyAgendaEventButton::tapped() {
    if (onTouchBlock)
        onTouchBlock();
}

std::string HVMyAgendaEventButton::text() const {
    return event_ ? event_->name() : std::string();
}
