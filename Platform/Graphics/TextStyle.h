// Text alignment, line break modes and paragraph styles shared by text drawing and attributed text.
#pragma once

namespace gfx {

enum class TextAlignment { Left, Center, Right, Justified, Natural };

enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncatingHead, TruncatingTail, TruncatingMiddle };

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    double lineSpacing = 0;
    double paragraphSpacing = 0;
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;
    bool operator==(const ParagraphStyle&) const = default;
};

// ThickDotted: a thick line of dots (the thick style with the dot pattern), as spelling marks use.
enum class UnderlineStyle { None = 0, Single = 1, Thick = 2, Double = 9, ThickDotted = 258 };

} // namespace gfx
