// The box of one agenda event on a day page: the event's name on the design's header colour at 70% opacity,
// opaque while touched; a tap runs its callback.
#pragma once

#include "Platform/UI/View.h"

#include <functional>
#include <memory>
#include <optional>

class HVMyAgendaEvent;
namespace ui {
class Label;
}

class HVMyAgendaEventButton : public ui::View {
public:
    // A box with its tap recogniser (which needs the box owned first).
    static std::shared_ptr<HVMyAgendaEventButton> make();
    HVMyAgendaEventButton();

    const std::shared_ptr<HVMyAgendaEvent>& event() const { return event_; }
    void setEvent(std::shared_ptr<HVMyAgendaEvent> event);
    const std::optional<gfx::Color>& textColor() const { return textColor_; }
    void setTextColor(std::optional<gfx::Color> color);
    // The colour, shown at 70% opacity.
    void setBoxColor(std::optional<gfx::Color> color);
    std::shared_ptr<ui::Label> label() const { return label_.lock(); }

    std::function<void()> onTouchBlock;

    void layoutSubviews() override;
    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::Touches& touches, const ui::Event& event) override;
    void tapped();
    std::string text() const override;
    std::string className() const override { return "HVMyAgendaEventButton"; }

private:
    void applyAlpha(double alpha);

    std::shared_ptr<HVMyAgendaEvent> event_;
    std::optional<gfx::Color> textColor_;
    std::optional<gfx::Color> boxColor_;
    std::weak_ptr<ui::Label> label_;
};
