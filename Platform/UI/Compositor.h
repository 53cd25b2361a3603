// Paints the application's visible windows onto one screen-sized bitmap, redrawing only what changed.
#pragma once

#include "Platform/Graphics/Image.h"

#include <memory>
#include <string>

namespace ui {

class Compositor {
public:
    // The screen's size and scale come from Screen::main() at each frame.
    Compositor();
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Lays out and paints a frame; returns the area repainted in points (empty when nothing changed).
    gfx::Rect renderFrame(bool full = false);
    // Lays out and, when anything changed, paints the whole screen again: for a window, whose frames are all
    // seen, so that no pixel of an earlier frame outlives what changed it, whatever the changes told.
    gfx::Rect renderWholeFrameOnChange();
    // Lays out as for a frame but paints nothing: what changed is painted by the next renderFrame (for frames
    // that nobody looks at).
    void deferFrame();
    // A copy of the screen as it was last painted, at the screen's scale.
    gfx::ImagePtr snapshot() const;
    // Writes the screen as it was last painted to a PNG, quickly compressed (gfx::writeQuickPng).
    bool writePNG(const std::string& path) const;

    int pixelWidth() const;
    int pixelHeight() const;
    // The backing bitmap (a Cairo image surface, premultiplied ARGB) for a window backend to show.
    cairo_surface_t* surface() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ui
