// Small views the UI tests draw with: a text box (found by its text) and a gradient.
#pragma once

#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/View.h"

#include <string>

namespace testviews {

// Gives tests drawn content whose result can be checked: typed text, a diagonal blend and a
// picture with one marked corner. Keyboard input to the text box passes through one setter, which
// stores the string and requests the redraw that shows it; touches are only counted.
struct TextBox : ui::View {
    TextBox(const ui::Rect& frame, std::string text, gfx::LineBreakMode mode = gfx::LineBreakMode::WordWrap)
        : ui::View(frame), text_(std::move(text)), mode_(mode) {
        setBackgroundColor(std::nullopt);
    }
    std::string text() const override { return text_; }
    void setText(std::string text) {
        text_ = std::move(text);
        setNeedsDisplay();
    }
    void drawRect(gfx::Context& c, const ui::Rect&) override {
        c.setFillColor(color);
        c.drawText(text_, bounds(), *gfx::Font::named("HelveticaNeue", 15), mode_);
    }
    bool canBecomeFirstResponder() const override { return true; }
    void insertText(const std::string& t) override { setText(text_ + t); }
    void deleteBackward() override {
        if (!text_.empty())
            setText(text_.substr(0, text_.size() - 1));
    }
    void touchesEnded(const ui::Touches&, const ui::Event&) override { ++taps; }

    // Read at draw time; assigning it requests no redraw by itself.
    ui::Color color = ui::Color::black();
    int taps = 0;

private:
    std::string text_;
    gfx::LineBreakMode mode_;
};

struct GradientBox : ui::View {
    using ui::View::View;
    void drawRect(gfx::Context& c, const ui::Rect&) override {
        ui::Rect b = bounds();
        c.drawLinearGradient(gfx::Gradient({{0, ui::Color::rgb(1, 0.4, 0)},
                                            {0.5, ui::Color::rgb(1, 1, 1)},
                                            {1, ui::Color::rgb(0, 0.3, 0.8)}}),
                             {b.minX(), b.minY()}, {b.maxX(), b.maxY()});
        c.setFillColor(ui::Color::rgb(0, 0, 0, 0.3));
        // A quarter off each side leaves an ellipse half as wide and high: 100 by 60 gives 50 by
        // 30.
        c.fillEllipse(b.insetBy(b.width() / 4, b.height() / 4));
    }
};

// A checker picture with a red corner, to see orientation and clipping.
inline gfx::ImagePtr checker(int size) {
    gfx::BitmapContext c({double(size), double(size)});
    for (int y = 0; y < size; y += 8)
        for (int x = 0; x < size; x += 8) {
            // Both coordinates are multiples of 8, so the parity alternates: (8, 0) gives 1,
            // green; (8, 8) gives 2, pale.
            c.setFillColor(((x + y) / 8) % 2 ? ui::Color::rgb(0.2, 0.6, 0.2) : ui::Color::rgb(0.9, 0.9, 0.7));
            c.fillRect({double(x), double(y), 8, 8});
        }
    // Painted last, or the squares would cover it; it replaces the four squares at the origin, so
    // a flipped picture shows.
    c.setFillColor(ui::Color::rgb(1, 0, 0));
    c.fillRect({0, 0, 16, 16});
    return c.makeImage();
}

} // namespace testviews
