/*
 * Draws paths, gradients, images and text through Cairo and blurs pixel surfaces. Colours, opacity
 * and shadow are fields of Context beside Cairo's own state, so save and restore move two stacks
 * together. Paths and text pass through drawWithShadow, which draws directly or, with a shadow
 * set, through a group. Image drawing first looks for filtered copies kept with the source surface
 * under a mutex, while plain text reuses layouts kept per thread. BitmapContext attaches a Cairo
 * context to a surface of its own and gives the pixels out as an Image, by copy or by transfer.
 */
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/CairoSupport.h"
#include "Platform/Graphics/TextLayout.h"

#include <algorithm>
#include <array>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace gfx {

// Three colours land at 0, 0.5 and 1. A single colour goes to 0, which avoids dividing by zero,
// and an empty list gives no stops.
Gradient Gradient::evenly(const std::vector<Color>& colors) {
    Gradient g;
    for (std::size_t i = 0; i < colors.size(); ++i)
        g.stops.push_back({colors.size() > 1 ? double(i) / double(colors.size() - 1) : 0, colors[i]});
    return g;
}

Context::Context(cairo_t* cr) {
    attach(cr);
}

// Takes a reference of its own, so the caller still releases the one it holds. The width of 1
// replaces Cairo's default of 2.
void Context::attach(cairo_t* cr) {
    cr_ = cairo_reference(cr);
    cairo_set_line_width(cr_, 1);
}

// Clearing cr_ keeps the destructor from releasing it a second time. No drawing may follow, since
// the drawing methods pass cr_ on unchecked.
void Context::detach() {
    if (cr_)
        cairo_destroy(cr_);
    cr_ = nullptr;
}

Context::~Context() {
    if (cr_)
        cairo_destroy(cr_);
}

// Cairo saves its matrix, clip, operator and line settings; the fields it knows nothing of are
// pushed here. A new field of drawing state must be added both here and in restore.
void Context::save() {
    cairo_save(cr_);
    stack_.push_back({fill_, stroke_, alpha_, shadowOffset_, shadowBlur_, shadowColor_});
}

void Context::restore() {
    // A mask remembers the stack size at its clipToMask, so this closes the masks set since the
    // matching save, the latest first. After one save the size is 1, the mask records 1, and this
    // restore finds 1. It has to come before cairo_restore, because the group was pushed inside
    // that save.
    while (!masks_.empty() && masks_.back().depth == stack_.size()) {
        Mask mask = masks_.back();
        masks_.pop_back();
        // Popping the group also brings back the state from before the push, where the clip to the
        // mask's rectangle is already in force.
        cairo_pattern_t* content = cairo_pop_group(cr_);
        cairo_set_source(cr_, content);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask.image->surface());
        cairo_matrix_t m;
        // A pattern's matrix leads from user space to the pattern's pixels. A mask 200 pixels wide
        // over a rectangle 100 wide scales by 2, and the translation, which applies first, puts
        // the rectangle's corner at pixel 0.
        cairo_matrix_init_scale(&m, mask.image->pixelWidth() / mask.rect.width(),
                                mask.image->pixelHeight() / mask.rect.height());
        cairo_matrix_translate(&m, -mask.rect.x(), -mask.rect.y());
        cairo_pattern_set_matrix(pattern, &m);
        cairo_mask(cr_, pattern);
        cairo_pattern_destroy(pattern);
        cairo_pattern_destroy(content);
    }
    cairo_restore(cr_);
    // Calling back() on an empty stack is undefined, so the fields stay as they are when there is
    // nothing to pop.
    if (stack_.empty())
        return;
    State s = stack_.back();
    stack_.pop_back();
    fill_ = s.fill;
    stroke_ = s.stroke;
    alpha_ = s.alpha;
    shadowOffset_ = s.shadowOffset;
    shadowBlur_ = s.shadowBlur;
    shadowColor_ = s.shadowColor;
}

void Context::translate(double x, double y) {
    cairo_translate(cr_, x, y);
}
void Context::scale(double sx, double sy) {
    cairo_scale(cr_, sx, sy);
}
void Context::rotate(double angle) {
    cairo_rotate(cr_, angle);
}

// cairo_transform applies t before the matrix already set, so t is read in the current user space.
void Context::concat(const AffineTransform& t) {
    cairo_matrix_t m = detail::toCairo(t);
    cairo_transform(cr_, &m);
}

AffineTransform Context::transform() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return detail::fromCairo(m);
}

void Context::setLineWidth(double width) {
    cairo_set_line_width(cr_, width);
}

void Context::setLineCap(LineCap cap) {
    cairo_set_line_cap(cr_, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                             : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_BUTT);
}

void Context::setLineJoin(LineJoin join) {
    cairo_set_line_join(cr_, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                              : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_MITER);
}

// Lengths and phase are in user units; an empty list turns dashing off.
void Context::setLineDash(const std::vector<double>& lengths, double phase) {
    cairo_set_dash(cr_, lengths.data(), int(lengths.size()), phase);
}

// The operator belongs to Cairo's saved state, so a restore brings back the earlier mode. Any mode
// but Normal also keeps images from being painted out of placed copies.
void Context::setBlendMode(BlendMode mode) {
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    switch (mode) {
    case BlendMode::Normal:
        op = CAIRO_OPERATOR_OVER;
        break;
    case BlendMode::Multiply:
        op = CAIRO_OPERATOR_MULTIPLY;
        break;
    case BlendMode::Screen:
        op = CAIRO_OPERATOR_SCREEN;
        break;
    case BlendMode::Overlay:
        op = CAIRO_OPERATOR_OVERLAY;
        break;
    case BlendMode::Darken:
        op = CAIRO_OPERATOR_DARKEN;
        break;
    case BlendMode::Lighten:
        op = CAIRO_OPERATOR_LIGHTEN;
        break;
    case BlendMode::Clear:
        op = CAIRO_OPERATOR_CLEAR;
        break;
    case BlendMode::Copy:
        op = CAIRO_OPERATOR_SOURCE;
        break;
    // Cairo does not bound IN, OUT, DEST_IN and DEST_ATOP by the shape drawn: they also change the
    // destination outside it, as far as the clip reaches.
    case BlendMode::SourceIn:
        op = CAIRO_OPERATOR_IN;
        break;
    case BlendMode::SourceOut:
        op = CAIRO_OPERATOR_OUT;
        break;
    case BlendMode::SourceAtop:
        op = CAIRO_OPERATOR_ATOP;
        break;
    case BlendMode::DestinationOver:
        op = CAIRO_OPERATOR_DEST_OVER;
        break;
    case BlendMode::DestinationIn:
        op = CAIRO_OPERATOR_DEST_IN;
        break;
    case BlendMode::DestinationOut:
        op = CAIRO_OPERATOR_DEST_OUT;
        break;
    case BlendMode::DestinationAtop:
        op = CAIRO_OPERATOR_DEST_ATOP;
        break;
    case BlendMode::Xor:
        op = CAIRO_OPERATOR_XOR;
        break;
    case BlendMode::PlusLighter:
        op = CAIRO_OPERATOR_ADD;
        break;
    }
    cairo_set_operator(cr_, op);
}

// The callback must draw on cr_, which is pointed at a group while a shadow is being made. It runs
// at most once, whichever way is taken.
void Context::drawWithShadow(const std::function<void()>& draw, bool shadowOnly) {
    if (shadowColor_.alpha() <= 0) {
        if (!shadowOnly)
            draw();
        return;
    }
    // Draw once into a group, paint its blurred alpha in the shadow colour at the offset, then the group.
    cairo_push_group(cr_);
    draw();
    cairo_pattern_t* content = cairo_pop_group(cr_);
    double x1, y1, x2, y2;
    cairo_save(cr_);
    // Under the identity matrix the clip's extents come back in device pixels, the unit the mask
    // is sized in. The restore puts the user matrix back before it is read into m.
    cairo_identity_matrix(cr_);
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    cairo_restore(cr_);
    // The shadow is measured in user space but blurred in device pixels.
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // The root of the determinant's size is the mean scale: 2 both ways gives 2, and 1 by 4 also
    // gives 2. Rotation and flipping do not change it.
    double deviceScale = std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
    // Room for the blur to spread past the clip. A blur of 8 at scale 2 is blurred below with a
    // radius of 8, whose three passes reach 24 pixels, within a pad of 33.
    double pad = std::ceil(shadowBlur_ * deviceScale * 2) + 1;
    int w = int(std::ceil(x2 - x1 + 2 * pad)), h = int(std::ceil(y2 - y1 + 2 * pad));
    if (w > 0 && h > 0) {
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* mcr = cairo_create(mask);
        // Device pixel x1 - pad becomes the mask's pixel 0. The group's pattern is placed for the
        // matrix it was popped under, so m is applied as well; a point goes through m first and
        // then the shift.
        cairo_translate(mcr, pad - x1, pad - y1);
        cairo_transform(mcr, &m);
        cairo_set_source(mcr, content);
        cairo_paint(mcr);
        cairo_destroy(mcr);
        blurSurface(mask, shadowBlur_ * deviceScale / 2);
        cairo_save(cr_);
        cairo_identity_matrix(cr_);
        // Only the linear part of the matrix is used, since an offset is a distance and not a
        // place. An offset of (0, 2) moves 4 pixels down at scale 2, and up where the y axis is
        // flipped.
        double dx = shadowOffset_.width * m.xx + shadowOffset_.height * m.xy;
        double dy = shadowOffset_.width * m.yx + shadowOffset_.height * m.yy;
        Color::RGBA c = shadowColor_.rgba();
        cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha * alpha_);
        // Masking takes just the alpha of the blurred pixels; the colour comes from the source set
        // above, so the drawing's own colours do not show in its shadow.
        cairo_mask_surface(cr_, mask, x1 - pad + dx, y1 - pad + dy);
        cairo_restore(cr_);
        cairo_surface_destroy(mask);
    }
    // The content goes on after its shadow so that it covers it.
    if (!shadowOnly) {
        cairo_set_source(cr_, content);
        cairo_paint(cr_);
    }
    cairo_pattern_destroy(content);
}

// A null path fills or strokes the path cr_ already holds. The opacity is multiplied into the
// colour here, as cairo_fill and cairo_stroke take none.
void Context::paintSource(bool fill, const Path* path) {
    Color::RGBA c = (fill ? fill_ : stroke_).rgba();
    drawWithShadow([&] {
        cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha * alpha_);
        if (path) {
            // Drops any path left on cr_, which would otherwise be filled or stroked along with
            // this one.
            cairo_new_path(cr_);
            detail::appendPath(cr_, *path);
        }
        if (fill)
            cairo_fill(cr_);
        else
            cairo_stroke(cr_);
    });
}

void Context::fillRect(const Rect& r) {
    fill(Path::rect(r));
}
void Context::strokeRect(const Rect& r) {
    stroke(Path::rect(r));
}
void Context::fillEllipse(const Rect& r) {
    fill(Path::ellipse(r));
}
void Context::strokeEllipse(const Rect& r) {
    stroke(Path::ellipse(r));
}

// Makes the pixels transparent whatever the blend mode, fill, opacity or shadow, and the inner
// save keeps the operator change local. Within clipToMask it clears the open group and not what
// lies beneath.
void Context::clearRect(const Rect& r) {
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    cairo_fill(cr_);
    cairo_restore(cr_);
}

// The fill rule stays set on cr_, so this method and the path clip each set it every time rather
// than rely on the last value.
void Context::fill(const Path& path, bool evenOdd) {
    cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    paintSource(true, &path);
}

void Context::stroke(const Path& path) {
    paintSource(false, &path);
}

void Context::strokeLine(Point from, Point to) {
    Path p;
    p.moveTo(from);
    p.lineTo(to);
    stroke(p);
}

// cairo_clip intersects with the clip in force and uses up the path. A clip can therefore only
// shrink until a restore brings back the wider one.
void Context::clip(const Path& path, bool evenOdd) {
    cairo_new_path(cr_);
    detail::appendPath(cr_, path);
    cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
}

void Context::clip(const Rect& r) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr_);
}

// Call save first: the group stays open, and what is drawn stays out of the destination, until a
// restore finds the stack at the size recorded here.
void Context::clipToMask(const Rect& r, const Image& mask) {
    // Cairo clips by paths only: what is drawn until the matching restore goes into a group that the restore
    // paints through the mask.
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr_);
    cairo_push_group(cr_);
    // The mask is read only at the restore, when the caller's reference may be gone, so the entry
    // holds an Image of its own.
    masks_.push_back({stack_.size(), r, mask.withScale(mask.scale())});
}

// The extents are in user space: the same clip reads half as wide after scale(2, 2), and under a
// rotation this is the box around it.
Rect Context::clipBounds() const {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    return {x1, y1, x2 - x1, y2 - y1};
}

// Returns the pattern it was given, still owned by the caller, so that it can wrap the creating
// call. The opacity goes into the stops because the gradients are painted with plain cairo_paint.
static cairo_pattern_t* gradientPattern(cairo_pattern_t* pattern, const Gradient& gradient, double alpha) {
    for (const auto& [location, color] : gradient.stops) {
        Color::RGBA c = color.rgba();
        cairo_pattern_add_color_stop_rgba(pattern, location, c.red, c.green, c.blue, c.alpha * alpha);
    }
    return pattern;
}

void Context::drawLinearGradient(const Gradient& gradient, Point start, Point end, bool extendBefore,
                                 bool extendAfter) {
    cairo_pattern_t* pattern =
        gradientPattern(cairo_pattern_create_linear(start.x, start.y, end.x, end.y), gradient, alpha_);
    // Padding carries the end colours on past both ends without limit; the band below cuts off the
    // sides that were not asked for.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_save(cr_);
    if (!extendBefore || !extendAfter) {
        // Only the band between the ends (and the extended sides asked for) is painted.
        double dx = end.x - start.x, dy = end.y - start.y;
        double length = std::hypot(dx, dy);
        // Ends that coincide give no direction to build a band from, so no clip is made.
        if (length > 0) {
            double big = 1e6;
            double ux = dx / length, uy = dy / length;
            // The band runs from one distance to the other along the unit vector (ux, uy), and a
            // million units to either side of it. From (0, 0) to (10, 0) with no extension, its
            // corners are (0, 1e6), (10, 1e6), (10, -1e6) and (0, -1e6).
            double from = extendBefore ? -big : 0, to = extendAfter ? length + big : length;
            Path band;
            band.moveTo({start.x + ux * from - uy * big, start.y + uy * from + ux * big});
            band.lineTo({start.x + ux * to - uy * big, start.y + uy * to + ux * big});
            band.lineTo({start.x + ux * to + uy * big, start.y + uy * to - ux * big});
            band.lineTo({start.x + ux * from + uy * big, start.y + uy * from - ux * big});
            band.close();
            // This clip falls under the cairo_save above, so the cairo_restore below lifts it
            // again.
            clip(band);
        }
    }
    cairo_set_source(cr_, pattern);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_pattern_destroy(pattern);
}

// The last colour carries on beyond the radius and the paint fills the whole clip; for a disc, the
// caller clips to one first.
void Context::drawRadialGradient(const Gradient& gradient, Point center, double radius) {
    cairo_pattern_t* pattern = gradientPattern(
        cairo_pattern_create_radial(center.x, center.y, 0, center.x, center.y, radius), gradient, alpha_);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr_, pattern);
    cairo_paint(cr_);
    cairo_pattern_destroy(pattern);
}

namespace {

// Reduced copies of an image's pixels live with its surface (and go with it): the last few sizes drawn.
struct ReducedCopies {
    static constexpr std::size_t kSizes = 4;
    std::vector<cairo_surface_t*> copies; // most recently used first
    // Drops the list's own references. A copy that a drawing still uses lives on through the
    // reference reducedCopy returned.
    ~ReducedCopies() {
        for (cairo_surface_t* copy : copies)
            cairo_surface_destroy(copy);
    }
};
// Cairo tells user data apart by the key's address and not its content, so there must be one
// object for each kind of data.
const cairo_user_data_key_t reducedCopiesKey{};
std::mutex reducedCopiesLock; // an image may be drawn on several threads

// The T kept with the surface under the key, made on first use and deleted with the surface; null where
// none can be attached.
template <typename T> T* keptWith(cairo_surface_t* surface, const cairo_user_data_key_t& key) {
    if (auto* kept = static_cast<T*>(cairo_surface_get_user_data(surface, &key)))
        return kept;
    auto* kept = new T;
    // Cairo calls the lambda when the surface is destroyed. When attaching fails it has taken
    // nothing over, hence the delete below.
    if (cairo_surface_set_user_data(surface, &key, kept, [](void* data) { delete static_cast<T*>(data); }) !=
        CAIRO_STATUS_SUCCESS) {
        delete kept;
        return nullptr;
    }
    return kept;
}

// A new reference to the source's pixels filtered down to the size.
cairo_surface_t* reducedCopy(cairo_surface_t* source, int width, int height) {
    // Held while the copy is made as well, so two threads asking for the same size filter it once.
    std::lock_guard lock(reducedCopiesLock);
    auto* reduced = keptWith<ReducedCopies>(source, reducedCopiesKey);
    if (reduced) {
        auto& copies = reduced->copies;
        for (auto it = copies.begin(); it != copies.end(); ++it) {
            if (cairo_image_surface_get_width(*it) == width &&
                cairo_image_surface_get_height(*it) == height) {
                // Brings the match to the front and keeps the order of the rest: using C in A, B,
                // C gives C, A, B.
                std::rotate(copies.begin(), it, it + 1);
                return cairo_surface_reference(copies.front());
            }
        }
    }
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(copy);
    cairo_scale(cr, double(width) / cairo_image_surface_get_width(source),
                double(height) / cairo_image_surface_get_height(source));
    cairo_set_source_surface(cr, source, 0, 0);
    // Without padding, the filter would mix transparent pixels from outside the source into the
    // edges.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    if (reduced) {
        // The list takes a second reference besides the caller's, so dropping the copy from the
        // list later does not free pixels that are still being painted.
        reduced->copies.insert(reduced->copies.begin(), cairo_surface_reference(copy));
        if (reduced->copies.size() > ReducedCopies::kSizes) {
            cairo_surface_destroy(reduced->copies.back());
            reduced->copies.pop_back();
        }
    }
    return copy;
}

// Paints source through toUser (its pixels to user space), filtered as images are drawn, clipped to r.
void paintFiltered(cairo_t* cr, cairo_surface_t* source, const AffineTransform& toUser, const Rect& r,
                   double alpha) {
    // The clip bounds the padded edge colours to r; where r ends inside a pixel, the clip covers
    // that pixel in part.
    cairo_save(cr);
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
    // Cairo wants the way from user space back to the source's pixels, hence the inverse.
    cairo_matrix_t m = detail::toCairo(toUser.inverted());
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_set_source(cr, pattern);
    cairo_paint_with_alpha(cr, alpha);
    cairo_pattern_destroy(pattern);
    cairo_restore(cr);
}

// An image drawn again at one scale and at the same place within a device pixel (the icon of each cell of a
// list) is painted from the pixels its drawing made over clear ones: filtering it and clipping it to its
// rectangle's fractions of a pixel is done once. The copies live with the pixels drawn (and go with them),
// the last few places each.
struct PlacedCopy {
    // The drawing's transform from the source's pixels to the device's and its rectangle on the device, both
    // from the device pixel at the copy's first pixel; the opacity it is drawn with.
    double a, d, tx, ty, x1, y1, x2, y2, alpha;
    // Owned by the list the entry is in. Copying a PlacedCopy takes no reference, so removing an
    // entry must destroy this by hand.
    cairo_surface_t* pixels;

    // Leaves out pixels, so an entry that has none yet can be used to search for one that has. The
    // numbers must match exactly.
    bool operator==(const PlacedCopy& o) const {
        return a == o.a && d == o.d && tx == o.tx && ty == o.ty && x1 == o.x1 && y1 == o.y1 && x2 == o.x2 &&
               y2 == o.y2 && alpha == o.alpha;
    }
};
struct PlacedCopies {
    static constexpr std::size_t kPlaces = 4;
    std::vector<PlacedCopy> copies; // most recently used first
    ~PlacedCopies() {
        for (const PlacedCopy& copy : copies)
            cairo_surface_destroy(copy.pixels);
    }
};
const cairo_user_data_key_t placedCopiesKey{};
std::mutex placedCopiesLock; // an image may be drawn on several threads

// Whether the context's clip is made of whole device pixels (none counts): a pixel it keeps is kept whole.
bool clipsWholePixels(cairo_t* cr) {
    cairo_save(cr);
    // The rectangles come in user space, so the identity matrix is needed to test them against
    // device pixels.
    cairo_identity_matrix(cr);
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    cairo_restore(cr);
    // A clip that is not made of rectangles, such as a rounded one, comes back with an error
    // status and counts as not whole.
    bool whole = list->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; whole && i < list->num_rectangles; ++i) {
        const cairo_rectangle_t& c = list->rectangles[i];
        whole = std::floor(c.x) == c.x && std::floor(c.y) == c.y && std::floor(c.width) == c.width &&
                std::floor(c.height) == c.height;
    }
    cairo_rectangle_list_destroy(list);
    return whole;
}

// Paints source through toDest (its pixels to user space) clipped to r as paintFiltered does, from a placed
// copy, where the drawing lands on an image's pixels without turning, painting over, within a clip of whole
// pixels. False (nothing painted) where it does not.
bool paintPlacedCopy(cairo_t* cr, cairo_surface_t* source, const AffineTransform& toDest, const Rect& r,
                     double alpha) {
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // A copy holds the drawing as made over clear pixels with default antialiasing, so it can
    // stand in only for painting over with that same setting.
    if (ctm.xy != 0 || ctm.yx != 0 || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER ||
        cairo_get_antialias(cr) != CAIRO_ANTIALIAS_DEFAULT)
        return false;
    const AffineTransform device = toDest.concat(detail::fromCairo(ctm));
    // A quarter turn from the image's orientation shows up here even when the context itself is
    // not turned.
    if (device.b != 0 || device.c != 0)
        return false;
    // This is the open group where there is one, so drawing within clipToMask or a shadow is
    // judged by the group's surface.
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    double offsetX, offsetY, scaleX, scaleY;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    // A fractional offset or another scale would put the copy's pixels across the target's, and
    // they would be filtered again.
    if (scaleX != 1 || scaleY != 1 || offsetX != std::floor(offsetX) || offsetY != std::floor(offsetY))
        return false;
    double x1 = ctm.xx * r.minX() + ctm.x0, x2 = ctm.xx * r.maxX() + ctm.x0;
    double y1 = ctm.yy * r.minY() + ctm.y0, y2 = ctm.yy * r.maxY() + ctm.y0;
    // A flipped axis turns the edges round: with a scale of -1 and a shift of 100, 10 to 30
    // becomes 90 to 70, swapped to 70 to 90.
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    constexpr double Largest = 1 << 22;
    // Keeps the conversions to int below in range. Testing the negated condition also turns away
    // NaN, which fails each comparison.
    if (!(std::abs(x1) < Largest && std::abs(x2) < Largest && std::abs(y1) < Largest &&
          std::abs(y2) < Largest && std::abs(device.tx) < Largest && std::abs(device.ty) < Largest))
        return false;
    // Edges at 10.25 and 42.75 give an origin of 10 and a width of 33, enough for the partly
    // covered pixels at both ends.
    const double originX = std::floor(x1), originY = std::floor(y1);
    const int width = int(std::ceil(x2 - originX)), height = int(std::ceil(y2 - originY));
    // Copies are for small pictures drawn often (icons, thumbnails).
    constexpr int LargestCopy = 512 * 512;
    // Dividing instead of multiplying avoids overflow: a height of 1024 allows a width of up to
    // 256.
    if (width <= 0 || height <= 0 || width > LargestCopy / height || !clipsWholePixels(cr))
        return false;
    // Measuring from the origin makes places alike that differ by whole pixels: left edges at 10.5
    // and 30.5 both give 0.5, so scrolling a list by whole pixels finds its copies again.
    PlacedCopy place{device.a,     device.d,     device.tx - originX, device.ty - originY,
                     x1 - originX, y1 - originY, x2 - originX,        y2 - originY,
                     alpha,        nullptr};
    cairo_surface_t* pixels = nullptr;
    {
        std::lock_guard lock(placedCopiesLock);
        auto* placed = keptWith<PlacedCopies>(source, placedCopiesKey);
        if (!placed)
            return false;
        auto& copies = placed->copies;
        auto found = std::find(copies.begin(), copies.end(), place);
        if (found != copies.end()) {
            std::rotate(copies.begin(), found, found + 1);
        } else {
            // The entry goes in without pixels, and they are set before the lock is released, so
            // no other thread meets the null. The one dropped is at the back and cannot be the new
            // one.
            copies.insert(copies.begin(), place);
            if (copies.size() > PlacedCopies::kPlaces) {
                cairo_surface_destroy(copies.back().pixels);
                copies.pop_back();
            }
            cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            cairo_t* ccr = cairo_create(copy);
            // The copy's context has the identity matrix, so its user space is its own pixels and
            // the numbers in place serve as they are. The opacity is worked in here, which is why
            // it is part of the comparison.
            paintFiltered(ccr, source, {place.a, 0, 0, place.d, place.tx, place.ty},
                          {place.x1, place.y1, place.x2 - place.x1, place.y2 - place.y1}, alpha);
            cairo_destroy(ccr);
            cairo_surface_flush(copy);
            copies.front().pixels = copy;
        }
        // Taken under the lock, because another thread may push this entry off the list while the
        // painting below goes on.
        pixels = cairo_surface_reference(copies.front().pixels);
    }
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // A whole origin under the identity matrix lays pixel on pixel, with nothing left to filter.
    cairo_set_source_surface(cr, pixels, originX, originY);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(pixels);
    return true;
}

} // namespace

void Context::drawImage(const Image& image, const Rect& r) {
    // The caps are not applied to an image stored turned; it is stretched as a whole.
    if (!image.isStretchable() || image.isRotated()) {
        drawImage(image, r, {0, 0, 1, 1});
        return;
    }
    // Nine parts: the caps keep their size, the one-point column and row after them take up the rest.
    Size size = image.size();
    // Gives source and destination lengths for cap, middle and end. A length of 21 with a cap of
    // 10 drawn at 100 gives 10 to 10, 1 to 80 and 10 to 10. A cap of 30 would be cut to 20 to
    // leave the middle its point. When the target is shorter than cap and end together, the middle
    // gets 0 and is skipped.
    auto spans = [](double length, double cap, double target) {
        cap = std::min(cap, std::max(0.0, length - 1));
        double end = std::max(0.0, length - cap - 1);
        double stretch = std::max(0.0, target - cap - end);
        return std::array<std::pair<double, double>, 3>{
            {{cap, cap}, {std::min(1.0, length - cap), stretch}, {end, end}}};
    };
    auto columns = spans(size.width, image.leftCapWidth(), r.width());
    auto rows = spans(size.height, image.topCapHeight(), r.height());
    double sourceY = 0, destY = r.y();
    for (auto [sourceHeight, destHeight] : rows) {
        double sourceX = 0, destX = r.x();
        for (auto [sourceWidth, destWidth] : columns) {
            if (sourceWidth > 0 && sourceHeight > 0 && destWidth > 0 && destHeight > 0) {
                // A part of its own, so that filtering never samples the neighbouring part.
                double scale = image.scale();
                int width = std::max(1, int(std::lround(sourceWidth * scale)));
                int height = std::max(1, int(std::lround(sourceHeight * scale)));
                cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
                cairo_t* cr = cairo_create(pixels);
                cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                // Shifts the source so that the part's first pixel lands at 0: a part that starts
                // at 10 points in an image of scale 2 moves by 20 pixels.
                cairo_set_source_surface(cr, image.surface(), -sourceX * scale, -sourceY * scale);
                cairo_paint(cr);
                cairo_destroy(cr);
                // The Image takes over the surface, as in takeImage, so there is no destroy for it
                // here.
                Image part(pixels, scale);
                drawImage(part, {destX, destY, destWidth, destHeight}, {0, 0, 1, 1});
            }
            sourceX += sourceWidth;
            destX += destWidth;
        }
        sourceY += sourceHeight;
        destY += destHeight;
    }
}

void Context::drawImage(const Image& image, const Rect& r, const Rect& unit) {
    // An empty rectangle would divide by zero in the scaling below.
    if (r.isEmpty() || unit.isEmpty())
        return;
    double w = image.pixelWidth(), h = image.pixelHeight();
    // Stored pixels -> upright pixels -> the unit source rectangle -> the destination rectangle.
    AffineTransform upright = orientationTransform(image.orientation(), w, h);
    // A stored 40 by 30 image that is turned stands 30 by 40, and the unit rectangle refers to
    // that upright form.
    Size uprightSize = image.isRotated() ? Size{h, w} : Size{w, h};
    // The transform on the left applies first. For the right half of an upright 200 pixel wide
    // image drawn 50 wide at x = 10, pixel 100 goes to 0 and then to 10, while pixel 200 goes to
    // 100, to 50 and then to 60.
    AffineTransform toDest =
        upright
            .concat(
                AffineTransform::translation(-unit.x() * uprightSize.width, -unit.y() * uprightSize.height))
            .concat(AffineTransform::scaling(r.width() / (unit.width() * uprightSize.width),
                                             r.height() / (unit.height() * uprightSize.height)))
            .concat(AffineTransform::translation(r.x(), r.y()));
    // Much smaller on the device than stored: draw from a copy made once at the device size, rather than
    // filtering every stored pixel at each draw.
    cairo_surface_t* source = image.surface();
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    AffineTransform device = toDest.concat(detail::fromCairo(ctm));
    cairo_surface_t* reduced = nullptr;
    // Sizes along the axes are only meaningful without rotation or skew, so other drawings filter
    // the stored pixels directly. One axis below three quarters is enough.
    if (device.b == 0 && device.c == 0 && (std::abs(device.a) < 0.75 || std::abs(device.d) < 0.75)) {
        int width = std::max(1, int(std::lround(w * std::abs(device.a))));
        int height = std::max(1, int(std::lround(h * std::abs(device.d))));
        reduced = reducedCopy(source, width, height);
        // The copy's pixels are first scaled back up to stored ones, so the rest of the transform
        // holds unchanged: 400 pixels reduced to 40 are scaled by 10.
        toDest = AffineTransform::scaling(w / width, h / height).concat(toDest);
        source = reduced;
    }
    // A shadow needs the drawing in a group to take its alpha from, so placed copies are tried
    // only without one.
    if (shadowColor_.alpha() <= 0 && paintPlacedCopy(cr_, source, toDest, r, alpha_)) {
        if (reduced)
            cairo_surface_destroy(reduced);
        return;
    }
    drawWithShadow([&] { paintFiltered(cr_, source, toDest, r, alpha_); });
    // Releases this call's reference after the last use of source; the list keeps its own.
    if (reduced)
        cairo_surface_destroy(reduced);
}

void Context::drawTiledImage(const Image& image, const Rect& r) {
    cairo_save(cr_);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr_);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image.surface());
    cairo_matrix_t m;
    // Leads from user space to the tile's pixels: at an image scale of 2 one unit steps over two
    // pixels, and the first tile starts at the corner of r.
    cairo_matrix_init_scale(&m, image.scale(), image.scale());
    cairo_matrix_translate(&m, -r.x(), -r.y());
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_set_source(cr_, pattern);
    cairo_paint_with_alpha(cr_, alpha_);
    cairo_pattern_destroy(pattern);
    cairo_restore(cr_);
}

namespace {

// Plain strings drawn again (a cell or a label repainted) skip Pango's shaping: the layouts last drawn on
// this thread, by text, font, colour, frame and mode. Layouts hold Pango objects, so no thread shares them.
class PlainTextLayouts {
public:
    static PlainTextLayouts& forThisThread() {
        thread_local PlainTextLayouts layouts;
        return layouts;
    }

    // Without a paragraph style: one line, unbounded.
    const TextLayout& layout(std::string_view text, const Font& font, const Color& color, Size frame,
                             const std::optional<ParagraphStyle>& style) {
        Color::RGBA c = color.rgba();
        // The key is built in a member so that its storage is reused from call to call.
        key_.assign(text);
        // Keeps text and family apart: without it "ab" with "c" would read the same as "a" with
        // "bc".
        key_ += '\0';
        key_ += font.family();
        // Eleven doubles go in as raw bytes, so the tail has a fixed length after the family name.
        // A missing style is written as -1.
        for (double v : {font.size(), double(font.weight()), double(font.isItalic()), c.red, c.green, c.blue,
                         c.alpha, frame.width, frame.height, style ? double(style->lineBreakMode) : -1.0,
                         style ? double(style->alignment) : -1.0})
            key_.append(reinterpret_cast<const char*>(&v), sizeof v);
        if (auto it = index_.find(key_); it != index_.end()) {
            // Splicing moves the list node itself, so the iterators and string views held by the
            // index stay valid.
            order_.splice(order_.begin(), order_, it->second);
            return *it->second->second;
        }
        Attributes attributes{{attr::Font, font}, {attr::ForegroundColor, color}};
        if (style)
            attributes[attr::ParagraphStyle] = *style;
        auto layout =
            std::make_unique<TextLayout>(AttributedString(text, attributes), frame.width, frame.height);
        if (!style)
            layout->setMaximumLines(1);
        order_.emplace_front(key_, std::move(layout));
        // The index key is a view of the string inside the list node, so the entry has to be in
        // the list first and key_ itself cannot serve.
        index_[order_.front().first] = order_.begin();
        if (order_.size() > kCapacity) {
            // The index entry goes first, as its key points into the node that pop_back frees.
            index_.erase(order_.back().first);
            order_.pop_back();
        }
        // The reference holds until later calls on this thread push the layout out, so callers
        // draw with it at once and do not keep it.
        return *order_.front().second;
    }

private:
    static constexpr std::size_t kCapacity = 512;
    using Entry = std::pair<std::string, std::unique_ptr<TextLayout>>;
    std::list<Entry> order_; // most recently drawn first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
    std::string key_;
};

} // namespace

Size Context::drawText(std::string_view text, Point at, const Font& font) {
    // The fill colour is part of the layout and of its key, so the same text in another fill gets
    // a layout of its own.
    const TextLayout& layout = PlainTextLayouts::forThisThread().layout(text, font, fill_, {}, std::nullopt);
    drawWithShadow([&] { layout.draw(*this, at); });
    return layout.size();
}

Size Context::drawText(std::string_view text, const Rect& r, const Font& font, LineBreakMode mode,
                       TextAlignment alignment) {
    ParagraphStyle style;
    style.lineBreakMode = mode;
    style.alignment = alignment;
    // Truncation without a height keeps one line, as the platform's string drawing does.
    const TextLayout& layout = PlainTextLayouts::forThisThread().layout(text, font, fill_, r.size, style);
    drawWithShadow([&] { layout.draw(*this, r.origin); });
    return layout.size();
}

void Context::drawText(const AttributedString& text, const Rect& r) {
    // Attributes by range have no place in the plain text key, so this layout is built for one
    // draw and dropped.
    TextLayout layout(text, r.width(), r.height());
    drawWithShadow([&] { layout.draw(*this, r.origin); });
}

// Offset and blur are in user units and are scaled when something is drawn. A colour with no alpha
// turns the shadow off.
void Context::setShadow(Size offset, double blur, const Color& color) {
    shadowOffset_ = offset;
    shadowBlur_ = blur;
    shadowColor_ = color;
}

void Context::clearShadow() {
    // drawWithShadow looks at the colour's alpha first, so the old offset and blur can stay
    // without effect.
    shadowColor_ = Color::clear();
}

BitmapContext::BitmapContext(Size size, double scale, Origin origin) : scale_(scale > 0 ? scale : 1) {
    // Fractions of a pixel are cut off: 10.5 points at scale 1 give 10 pixels, so callers that
    // need the last part round up beforehand.
    int w = int(size.width * scale_), h = int(size.height * scale_);
    // Returning here leaves no surface and no Cairo context: the pixel sizes read 0 and no image
    // can be made. Callers check isValid before drawing.
    if (w <= 0 || h <= 0 || w > 32768 || h > 32768)
        return;
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        return;
    }
    cairo_t* cr = cairo_create(surface_);
    attach(cr);
    // attach took its own reference, so the local one is given up.
    cairo_destroy(cr);
    if (origin == Origin::BottomLeft) {
        // Puts y = 0 at the bottom edge, pointing up. With 100 pixels of height at scale 2, y = 10
        // becomes 20, then -20, then 80. The shift is in pixels, so it must come before the
        // scaling below.
        translate(0, h);
        // The parameter named scale hides the method in this constructor, hence the qualified
        // call.
        Context::scale(1, -1);
    }
    Context::scale(scale_, scale_);
}

BitmapContext::~BitmapContext() {
    if (surface_)
        cairo_surface_destroy(surface_);
}

int BitmapContext::pixelWidth() const {
    return surface_ ? cairo_image_surface_get_width(surface_) : 0;
}
int BitmapContext::pixelHeight() const {
    return surface_ ? cairo_image_surface_get_height(surface_) : 0;
}

ImagePtr BitmapContext::makeImage(ImageOrientation orientation) const {
    if (!surface_)
        return nullptr;
    // Finishes pending drawing, so that the bytes read below are complete.
    cairo_surface_flush(surface_);
    int w = pixelWidth(), h = pixelHeight();
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(copy);
    int stride = cairo_image_surface_get_stride(surface_);
    // Both surfaces have the same format and width and so the same stride, which allows one copy
    // of the whole block. Later drawing here does not reach the image.
    std::memcpy(cairo_image_surface_get_data(copy), cairo_image_surface_get_data(surface_),
                std::size_t(stride) * h);
    cairo_surface_mark_dirty(copy);
    return std::make_shared<Image>(copy, scale_, orientation);
}

ImagePtr BitmapContext::takeImage(ImageOrientation orientation) && {
    if (!surface_)
        return nullptr;
    // The Cairo context gives up its hold on the surface before the image gets it. surface_ then
    // becomes null, so the destructor frees nothing and the context can no longer be used.
    detach();
    cairo_surface_flush(surface_);
    return std::make_shared<Image>(std::exchange(surface_, nullptr), scale_, orientation);
}

void blurSurface(cairo_surface_t* surface, double radius) {
    // Whole pixels only: 0.4 rounds to 0 and leaves the surface as it was, while 0.5 rounds to 1.
    const int r = int(std::round(radius));
    if (r <= 0)
        return;
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    if (w <= 0 || h <= 0)
        return;
    const std::size_t stride = std::size_t(cairo_image_surface_get_stride(surface));
    unsigned char* data = cairo_image_surface_get_data(surface);
    // A mask of alpha only has one channel a pixel.
    const std::size_t channels = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8 ? 1 : 4;
    const std::size_t rowBytes = std::size_t(w) * channels;
    auto rowOf = [&](int y) { return data + stride * std::size_t(y); };
    // Three passes of a box 2r + 1 wide each way, edges clamped (a Gaussian, closely); each sum divided by
    // the box's size, from a table. A shadow's mask is mostly rows like the one before them (clear above and
    // below, full inside): such a row is copied rather than summed again, which gives the same bytes.
    const int window = 2 * r + 1;
    // The largest sum is a window full of 255: with r = 1 that is 765, which needs 766 entries and
    // gives 255 again.
    std::vector<unsigned char> quotient(std::size_t(255 * window + 1));
    for (std::size_t sum = 0; sum < quotient.size(); ++sum)
        quotient[sum] = static_cast<unsigned char>(sum / std::size_t(window));

    // Along a row: the row with r + 1 clamped pixels beyond each end, so that the running sum reads
    // without bounds checks (padded pixel k is the row's pixel k - r - 1).
    std::vector<unsigned char> padded((std::size_t(w) + 2 * std::size_t(r) + 2) * channels);
    std::vector<unsigned char> previousRow(rowBytes);
    auto blurRow = [&](unsigned char* row) {
        // With r = 1 a row a, b, c is padded to a, a, a, b, c, c, c. The pixel beyond r on the
        // right is read by the last update of the sum, after the last output.
        const std::size_t edge = (std::size_t(r) + 1) * channels;
        for (std::size_t k = 0; k < edge; k += channels) {
            std::memcpy(&padded[k], row, channels);
            std::memcpy(&padded[edge + rowBytes + k], row + rowBytes - channels, channels);
        }
        std::memcpy(&padded[edge], row, rowBytes);
        for (std::size_t ch = 0; ch < channels; ++ch) {
            const unsigned char* in = padded.data() + ch;
            unsigned char* out = row + ch;
            int sum = 0;
            // Starts at 1 because the window of pixel 0 covers padded pixels 1 to 2r + 1. In the
            // example the first sum is a + a + b, and the next adds c and drops an a.
            for (int k = 1; k <= window; ++k)
                sum += in[std::size_t(k) * channels];
            for (int i = 0; i < w; ++i) {
                out[std::size_t(i) * channels] = quotient[std::size_t(sum)];
                sum += in[std::size_t(i + window + 1) * channels] - in[std::size_t(i + 1) * channels];
            }
        }
    };
    auto horizontal = [&] {
        for (int y = 0; y < h; ++y) {
            unsigned char* row = rowOf(y);
            // previousRow holds the row's bytes from before blurring, while the row above in the
            // surface is already blurred and can be copied as the result. The test of y matters
            // because previousRow still holds bytes of an earlier pass.
            if (y > 0 && std::memcmp(row, previousRow.data(), rowBytes) == 0) {
                std::memcpy(row, rowOf(y - 1), rowBytes);
                continue;
            }
            std::memcpy(previousRow.data(), row, rowBytes);
            blurRow(row);
        }
    };

    // Down the columns, a row at a time with a sum for each byte of a row, read from a copy of the rows as
    // they were. A row whose whole box is rows alike stays as it is.
    std::vector<unsigned char> rows(rowBytes * std::size_t(h));
    // For each row, the first of the run of equal rows it belongs to: rows A, A, B, B, B give 0,
    // 0, 2, 2, 2.
    std::vector<int> runStart(static_cast<std::size_t>(h));
    std::vector<int> sums(rowBytes);
    auto vertical = [&] {
        for (int y = 0; y < h; ++y) {
            unsigned char* copy = &rows[rowBytes * std::size_t(y)];
            std::memcpy(copy, rowOf(y), rowBytes);
            const bool same = y > 0 && std::memcmp(copy, copy - rowBytes, rowBytes) == 0;
            runStart[std::size_t(y)] = same ? runStart[std::size_t(y - 1)] : y;
        }
        // Clamping repeats the first and last rows beyond the edges, as the padding does along a
        // row.
        auto rowAt = [&](int y) { return &rows[rowBytes * std::size_t(std::clamp(y, 0, h - 1))]; };
        bool summed = false;
        for (int y = 0; y < h; ++y) {
            const int first = std::max(y - r, 0), last = std::min(y + r, h - 1);
            // The whole box lies in one run, and the mean of equal bytes is that byte. In the rows
            // above with r = 1, row 3 sees rows 2 to 4 and is copied, while row 2 sees row 1 as
            // well and is summed.
            if (runStart[std::size_t(last)] <= first) {
                std::memcpy(rowOf(y), rowAt(y), rowBytes);
                // The copied row did not move the sums along, so the next row that needs them must
                // add up its box afresh.
                summed = false;
                continue;
            }
            if (!summed) {
                std::fill(sums.begin(), sums.end(), 0);
                for (int k = y - r; k <= y + r; ++k) {
                    const unsigned char* in = rowAt(k);
                    for (std::size_t b = 0; b < rowBytes; ++b)
                        sums[b] += in[b];
                }
                summed = true;
            }
            unsigned char* out = rowOf(y);
            const unsigned char* entering = rowAt(y + r + 1);
            const unsigned char* leaving = rowAt(y - r);
            for (std::size_t b = 0; b < rowBytes; ++b) {
                // The output is written before the sums move on, so at the top of the loop they
                // belong to row y.
                out[b] = quotient[std::size_t(sums[b])];
                sums[b] += entering[b] - leaving[b];
            }
        }
    };
    // Each round spreads the pixels by up to r each way, 3r in all; the padding of a shadow's mask
    // depends on this count.
    for (int k = 0; k < 3; ++k) {
        horizontal();
        vertical();
    }
    // The bytes were changed directly, so Cairo has to be told before it uses the surface again.
    cairo_surface_mark_dirty(surface);
}

} // namespace gfx
