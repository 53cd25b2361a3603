// A drawing context over a Cairo surface: fills, strokes, paths, gradients, clipping, blend modes, images,
// text.
#pragma once

#include "Platform/Graphics/Affine.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/Path.h"
#include "Platform/Graphics/TextStyle.h"

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;

namespace gfx {

class AttributedString;

enum class BlendMode {
    Normal,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    Clear,
    Copy,
    SourceIn,
    SourceOut,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    DestinationAtop,
    Xor,
    PlusLighter,
};

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

struct Gradient {
    // Stops by location from 0 to 1.
    std::vector<std::pair<double, Color>> stops;
    Gradient() = default;
    Gradient(std::vector<std::pair<double, Color>> stops) : stops(std::move(stops)) {}
    // Evenly spread colours.
    static Gradient evenly(const std::vector<Color>& colors);
};

class Context {
public:
    // Draws into the Cairo context (which it references, not owns) in its current state.
    explicit Context(cairo_t* cr);
    virtual ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    cairo_t* cairo() const { return cr_; }

    void save();
    void restore();

    void translate(double x, double y);
    void scale(double sx, double sy);
    void rotate(double angle);
    void concat(const AffineTransform& t);
    AffineTransform transform() const;

    void setFillColor(const Color& color) { fill_ = color; }
    void setStrokeColor(const Color& color) { stroke_ = color; }
    const Color& fillColor() const { return fill_; }
    const Color& strokeColor() const { return stroke_; }
    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setLineDash(const std::vector<double>& lengths, double phase = 0);
    // Multiplies everything drawn from here on.
    void setAlpha(double alpha) { alpha_ = alpha; }
    double alpha() const { return alpha_; }
    void setBlendMode(BlendMode mode);

    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    // Makes the rectangle transparent.
    void clearRect(const Rect& r);
    void fillEllipse(const Rect& r);
    void strokeEllipse(const Rect& r);
    void fill(const Path& path, bool evenOdd = false);
    void stroke(const Path& path);
    void strokeLine(Point from, Point to);

    void clip(const Path& path, bool evenOdd = false);
    void clip(const Rect& r);
    // Only where the mask image is opaque is drawn from here on until the matching restore (call it after a
    // save); the mask is stretched over the rectangle.
    void clipToMask(const Rect& r, const Image& mask);
    Rect clipBounds() const;

    void drawLinearGradient(const Gradient& gradient, Point start, Point end, bool extendBefore = true,
                            bool extendAfter = true);
    void drawRadialGradient(const Gradient& gradient, Point center, double radius);

    // The image upright (its orientation applied), stretched over the rectangle.
    void drawImage(const Image& image, const Rect& r);
    // Only the part of the image within the unit rectangle source (0 to 1 on both axes) over the rectangle.
    void drawImage(const Image& image, const Rect& r, const Rect& unitSource);
    // The image repeated from the rectangle's origin over it.
    void drawTiledImage(const Image& image, const Rect& r);

    // One line at the point (its top-left), in the fill colour; returns the size drawn.
    Size drawText(std::string_view text, Point at, const Font& font);
    // Text laid out in the rectangle, wrapped and truncated by the mode, aligned; returns the size drawn.
    Size drawText(std::string_view text, const Rect& r, const Font& font,
                  LineBreakMode mode = LineBreakMode::WordWrap,
                  TextAlignment alignment = TextAlignment::Left);
    void drawText(const AttributedString& text, const Rect& r);

    // Shadow under whatever is drawn next until restore or a clear shadow.
    void setShadow(Size offset, double blur, const Color& color);
    void clearShadow();
    // Runs draw with the current shadow under what it draws (or only the shadow): for drawing that does not
    // go through this context's own operations.
    void drawWithShadow(const std::function<void()>& draw, bool shadowOnly = false);

protected:
    Context() = default;
    void attach(cairo_t* cr);
    // Lets go of the drawing state; nothing can be drawn afterwards.
    void detach();

private:
    void paintSource(bool fill, const Path* path);

    cairo_t* cr_ = nullptr;
    Color fill_ = Color::black();
    Color stroke_ = Color::black();
    double alpha_ = 1;
    struct State {
        Color fill, stroke;
        double alpha;
        Size shadowOffset;
        double shadowBlur;
        Color shadowColor;
    };
    std::vector<State> stack_;
    struct Mask {
        std::size_t depth;
        Rect rect;
        ImagePtr image;
    };
    std::vector<Mask> masks_;
    Size shadowOffset_;
    double shadowBlur_ = 0;
    Color shadowColor_;
};

// An offscreen ARGB bitmap to draw into and then take as an image (the image contexts of the application).
class BitmapContext : public Context {
public:
    enum class Origin { TopLeft, BottomLeft };
    // Size in points; the bitmap is size times scale pixels, truncated. The bitmap starts transparent.
    BitmapContext(Size size, double scale = 1, Origin origin = Origin::TopLeft);
    ~BitmapContext() override;

    bool isValid() const { return surface_ != nullptr; }
    int pixelWidth() const;
    int pixelHeight() const;
    double imageScale() const { return scale_; }
    // A snapshot of what was drawn so far.
    ImagePtr makeImage(ImageOrientation orientation = ImageOrientation::Up) const;
    // What was drawn, as an image that takes the bitmap itself instead of a copy; the context is done with.
    ImagePtr takeImage(ImageOrientation orientation = ImageOrientation::Up) &&;

private:
    cairo_surface_t* surface_ = nullptr;
    double scale_ = 1;
};

// Blurs an ARGB32 or A8 image surface in place (three box passes, close to a Gaussian of the radius).
void blurSurface(cairo_surface_t* surface, double radius);

} // namespace gfx
