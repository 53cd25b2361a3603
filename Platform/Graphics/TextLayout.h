// Lays out attributed text in a frame with Pango: lines, their origins and ranges, glyph runs, hit testing.
#pragma once

#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Geometry.h"

#include <memory>
#include <vector>

namespace gfx {

class Context;

// Coordinates are y-down from the top-left of the frame; a line's origin is the left end of its baseline.
class TextLayout {
public:
    struct GlyphRun {
        Range range;
        Attributes attributes;
        double x = 0; // from the line's origin
        double width = 0;
        double ascent = 0;
        double descent = 0; // positive, below the baseline
        // The run's box relative to the line's origin (y-down: the top is -ascent).
        Rect typographicBounds() const { return {x, -ascent, width, ascent + descent}; }
    };
    struct Line {
        Range range;
        Point origin;
        double ascent = 0;
        double descent = 0;
        double leading = 0;
        double width = 0;
        Rect typographicBounds() const { return {origin.x, origin.y - ascent, width, ascent + descent}; }
    };

    // Text without a font attribute is set in the system font at 12 points, without a colour in black.
    explicit TextLayout(const AttributedString& text, double width = 0, double height = 0);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // Zero or less: no limit. A height limit keeps only lines that fit whole.
    void setWidth(double width);
    void setHeight(double height);
    void setMaximumLines(int lines);
    // Overrides the mode and alignment of the text's paragraph style.
    void setLineBreakMode(LineBreakMode mode);
    void setAlignment(TextAlignment alignment);
    // Lays the whole text out as one Pango layout even where its paragraphs could go apart (slower on texts
    // of many paragraphs, the same lines): what the paragraph layouts are checked against.
    void setLaysOutWholeText(bool whole);

    const AttributedString& text() const { return text_; }
    const std::vector<Line>& lines() const;
    // The glyph runs of a kept line, split where the attributes change, left to right. Made on first asking:
    // measuring a text does not need them.
    const std::vector<GlyphRun>& runs(std::size_t line) const;
    // The range of the characters on the kept lines.
    Range visibleRange() const;
    // The size of the kept lines: widest line by their total height.
    Size size() const;

    // The caret position of the index: x along its line and the line's baseline.
    Point positionForIndex(std::size_t index) const;
    Rect caretRect(std::size_t index) const;
    // The caret index nearest the point (the start or end of the character under it).
    std::size_t indexAtPoint(Point p) const;
    // The character whose box holds the point, or Range::NotFound.
    std::size_t characterAtPoint(Point p) const;
    std::size_t lineIndexForIndex(std::size_t index) const;

    // Queries on one line, with x measured from the line's origin. The caret offset of the index (clamped to
    // the line; the end of its glyphs for the line's end) ...
    double offsetForIndex(std::size_t line, std::size_t index) const;
    // ... and the caret index nearest x: the line's start before it, the end of its range (its break
    // included) past its last glyph.
    std::size_t indexForOffset(std::size_t line, double x) const;

    // Text without a colour of its own is drawn in black.
    void draw(Context& context, Point origin = {}) const;
    // One line with its origin at the point, text without a colour of its own in `color`; attachments are
    // left to the caller.
    void drawLine(Context& context, std::size_t line, Point origin, const Color& color) const;

private:
    struct Impl;
    void invalidate();
    void build() const;

    AttributedString text_;
    std::unique_ptr<Impl> impl_;
};

} // namespace gfx
