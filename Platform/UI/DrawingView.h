// A view whose content a function draws: the scrolled content of text and web views.
#pragma once

#include "Platform/UI/View.h"

#include <functional>
#include <string>

namespace ui {

class DrawingView : public View {
public:
    explicit DrawingView(std::function<void(gfx::Context&)> draw, std::string name = "DrawingView")
        : draw_(std::move(draw)), name_(std::move(name)) {
        setOpaque(false);
        setUserInteractionEnabled(false);
    }
    void drawRect(gfx::Context& context, const Rect&) override {
        if (draw_)
            draw_(context);
    }
    std::string className() const override { return name_; }

private:
    std::function<void(gfx::Context&)> draw_;
    std::string name_;
};

} // namespace ui
