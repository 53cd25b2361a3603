// Declarations of the graphics layer, for headers that only pass its types along.
#pragma once

#include <memory>

namespace gfx {

class AttributedString;
class BitmapContext;
class Color;
class Context;
class Font;
class Image;
class Path;
class TextLayout;
struct AffineTransform;
struct BlurSettings;
struct CornerRadii;
struct DetectedLink;
struct Gradient;
struct ParagraphStyle;
struct Point;
struct Range;
struct Rect;
struct Size;
struct TextAttachment;

using ImagePtr = std::shared_ptr<Image>;

} // namespace gfx
