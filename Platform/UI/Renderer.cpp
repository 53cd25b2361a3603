#include "Platform/UI/Animation.h"
#include "Platform/UI/ViewInternals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ui {

namespace {

void appendRounded(cairo_t* cr, const Rect& r, double radius) {
    cairo_new_path(cr);
    if (radius <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    radius = std::min(radius, std::min(r.width(), r.height()) / 2);
    double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void setColor(cairo_t* cr, const Color& color, double alpha = 1) {
    Color::RGBA c = color.rgba();
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
}

bool samePath(const gfx::Path& a, const gfx::Path& b) {
    return std::equal(a.elements().begin(), a.elements().end(), b.elements().begin(), b.elements().end(),
                      [](const gfx::Path::Element& x, const gfx::Path::Element& y) {
                          return x.op == y.op && x.points[0] == y.points[0] && x.points[1] == y.points[1] &&
                                 x.points[2] == y.points[2];
                      });
}

// The blend of two premultiplied pixels, f/256 of the way from a to b, two channels at a time.
inline std::uint32_t lerpPixel(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
    const std::uint32_t g = 256 - f;
    const std::uint32_t even = (((a & 0x00FF00FF) * g + (b & 0x00FF00FF) * f + 0x00800080) >> 8) & 0x00FF00FF;
    const std::uint32_t odd =
        (((a >> 8) & 0x00FF00FF) * g + ((b >> 8) & 0x00FF00FF) * f + 0x00800080) & 0xFF00FF00;
    return even | odd;
}

// Narrows [from, to) to where a * x + b > 0 may hold (a pixel either side kept: the exact test stays per
// pixel).
inline void keepWherePositive(double a, double b, double& from, double& to) {
    if (a > 0)
        from = std::max(from, -b / a - 1);
    else if (a < 0)
        to = std::min(to, -b / a + 1);
    else if (!(b > 0))
        to = from;
}

// The blend of the four source pixels around a point 16.16 fixed, with weights in 256ths: zero outside the
// source.
struct Sampler {
    const unsigned char* source;
    int width, height, stride;

    std::uint32_t texel(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return reinterpret_cast<const std::uint32_t*>(source + std::ptrdiff_t(y) * stride)[x];
    }
    bool covers(std::int64_t x, std::int64_t y) const {
        return x > -65536 && y > -65536 && x < std::int64_t(width) * 65536 &&
               y < std::int64_t(height) * 65536;
    }
    std::uint32_t sample(std::int64_t x, std::int64_t y) const {
        const int x0 = int(x >> 16), y0 = int(y >> 16);
        const auto fx = std::uint32_t(((x & 0xFFFF) + 128) >> 8),
                   fy = std::uint32_t(((y & 0xFFFF) + 128) >> 8);
        std::uint32_t c00, c10, c01, c11;
        if (x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height) {
            const auto* top =
                reinterpret_cast<const std::uint32_t*>(source + std::ptrdiff_t(y0) * stride) + x0;
            const auto* bottom =
                reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const unsigned char*>(top) + stride);
            c00 = top[0];
            c10 = top[1];
            c01 = bottom[0];
            c11 = bottom[1];
        } else {
            c00 = texel(x0, y0);
            c10 = texel(x0 + 1, y0);
            c01 = texel(x0, y0 + 1);
            c11 = texel(x0 + 1, y0 + 1);
        }
        return lerpPixel(lerpPixel(c00, c10, fx), lerpPixel(c01, c11, fx), fy);
    }
};

// Fills the target (premultiplied ARGB pixels) by sampling the source bilinearly where the map sends each
// target pixel's centre; what falls outside the source stays clear. The map is applied in double precision
// (the perspective terms are too small for the 16.16 fixed point of the usual resamplers) at the ends of
// short spans of a row and followed linearly between them, as perspective texturing does; each row visits
// only the span whose centres can land in the source.
void resampleProjected(const unsigned char* source, int sw, int sh, int sourceStride, unsigned char* target,
                       int tw, int th, int targetStride, const gfx::Homography& map) {
    constexpr int Span = 8;
    const auto& h = map.h;
    const Sampler sampler{source, sw, sh, sourceStride};
    // The source point of a target point, 16.16 fixed, with the pixel centres at half units.
    auto sourceAt = [&h](double px, double py, std::int64_t& x, std::int64_t& y) {
        const double w = h[6] * px + h[7] * py + h[8];
        if (!(w > 1e-9))
            return false;
        const double sx = (h[0] * px + h[1] * py + h[2]) / w - 0.5;
        const double sy = (h[3] * px + h[4] * py + h[5]) / w - 0.5;
        if (!(std::abs(sx) < 1e6 && std::abs(sy) < 1e6))
            return false;
        x = std::int64_t(std::floor(sx * 65536));
        y = std::int64_t(std::floor(sy * 65536));
        return true;
    };
    for (int j = 0; j < th; ++j) {
        auto* row = reinterpret_cast<std::uint32_t*>(target + std::ptrdiff_t(j) * targetStride);
        const double py = j + 0.5;
        // With w > 0: -1 < sx < sw is -w/2 < X < (sw + 1/2) w, and the same for y.
        const double bx = h[1] * py + h[2], by = h[4] * py + h[5], bw = h[7] * py + h[8];
        double from = 0, to = tw;
        keepWherePositive(h[6], bw - 1e-9, from, to);
        keepWherePositive(h[0] + 0.5 * h[6], bx + 0.5 * bw, from, to);
        keepWherePositive((sw + 0.5) * h[6] - h[0], (sw + 0.5) * bw - bx, from, to);
        keepWherePositive(h[3] + 0.5 * h[6], by + 0.5 * bw, from, to);
        keepWherePositive((sh + 0.5) * h[6] - h[3], (sh + 0.5) * bw - by, from, to);
        if (!(from < to))
            continue;
        const int first = std::max(0, int(std::floor(from - 0.5))),
                  last = std::min(tw, int(std::ceil(to - 0.5)) + 1);
        for (int i = first; i < last; i += Span) {
            const int end = std::min(last, i + Span);
            std::int64_t x, y, xEnd, yEnd;
            if (sourceAt(i + 0.5, py, x, y) && sourceAt(end + 0.5, py, xEnd, yEnd)) {
                const std::int64_t dx = (xEnd - x) / (end - i), dy = (yEnd - y) / (end - i);
                for (int k = i; k < end; ++k, x += dx, y += dy)
                    if (sampler.covers(x, y))
                        row[k] = sampler.sample(x, y);
                continue;
            }
            for (int k = i; k < end; ++k)
                if (sourceAt(k + 0.5, py, x, y) && sampler.covers(x, y))
                    row[k] = sampler.sample(x, y);
        }
    }
}

} // namespace

void Renderer::paintContent(cairo_t* cr, View& view, const View::Presentation& p, double scale) {
    View::ContentCache& cache = *view.content_;
    bool& drawsContent = view.drawsContent_;
    bool& calledBase = view.drawRectCalledBase_;
    if (!drawsContent || p.bounds.isEmpty())
        return;
    // A view shown much smaller than its size (a zoomed-out picture) is drawn at the size it shows at: its
    // drawing then lands about one to one on the device, rather than being filtered down at every frame.
    cairo_matrix_t shown;
    cairo_get_matrix(cr, &shown);
    double onDevice = std::sqrt(std::abs(shown.xx * shown.yy - shown.xy * shown.yx));
    if (onDevice > 0 && onDevice < scale * 0.75)
        scale = onDevice;
    int pw = int(std::ceil(p.bounds.width() * scale)), ph = int(std::ceil(p.bounds.height() * scale));
    if (pw <= 0 || ph <= 0 || pw > 16384 || ph > 16384)
        return;
    // The pixels of the bounds that the view draws in, with one to spare each side (antialiased edges).
    Rect extent = cache.extent ? cache.extent(p.bounds).intersection(p.bounds) : p.bounds;
    if (extent.isEmpty()) {
        if (cache.surface) {
            cairo_surface_destroy(cache.surface);
            cache.surface = nullptr;
        }
        return;
    }
    int left = std::clamp(int(std::floor((extent.minX() - p.bounds.x()) * scale)) - 1, 0, pw);
    int top = std::clamp(int(std::floor((extent.minY() - p.bounds.y()) * scale)) - 1, 0, ph);
    int right = std::clamp(int(std::ceil((extent.maxX() - p.bounds.x()) * scale)) + 1, left, pw);
    int bottom = std::clamp(int(std::ceil((extent.maxY() - p.bounds.y()) * scale)) + 1, top, ph);
    int cw = right - left, ch = bottom - top;
    if (cw <= 0 || ch <= 0)
        return;
    if (cache.dirty || !cache.surface || cache.width != cw || cache.height != ch || cache.left != left ||
        cache.top != top || std::abs(cache.scale - scale) > 1e-9 * scale) {
        if (!cache.surface || cache.width != cw || cache.height != ch) {
            if (cache.surface)
                cairo_surface_destroy(cache.surface);
            cache.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cw, ch);
            cache.width = cw;
            cache.height = ch;
        } else {
            cairo_surface_flush(cache.surface);
            std::memset(cairo_image_surface_get_data(cache.surface), 0,
                        std::size_t(cairo_image_surface_get_stride(cache.surface)) * std::size_t(ch));
            cairo_surface_mark_dirty(cache.surface);
        }
        cache.left = left;
        cache.top = top;
        cache.scale = scale;
        cache.dirty = false;
        cache.window = view.window_;
        cache.tint = view.tintColor();
        cairo_t* dcr = cairo_create(cache.surface);
        cairo_translate(dcr, -left, -top);
        {
            gfx::Context context(dcr);
            context.scale(scale, scale);
            context.translate(-p.bounds.x(), -p.bounds.y());
            calledBase = false;
            view.drawRect(context, p.bounds);
        }
        cairo_destroy(dcr);
        if (calledBase) {
            // The view draws nothing of its own: no cache to keep.
            drawsContent = false;
            cairo_surface_destroy(cache.surface);
            cache.surface = nullptr;
            return;
        }
    }
    cairo_save(cr);
    cairo_scale(cr, 1 / scale, 1 / scale);
    // A cache that lands one to one on device pixels is put on whole pixels: a plain copy, where a fraction
    // of a pixel would filter every pixel of it.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (std::abs(m.xx - 1) < 1e-9 && std::abs(m.yy - 1) < 1e-9 && m.xy == 0 && m.yx == 0)
        cairo_translate(cr, std::round(m.x0) - m.x0, std::round(m.y0) - m.y0);
    cairo_set_source_surface(cr, cache.surface, left, top);
    cairo_paint(cr);
    cairo_restore(cr);
}

bool Renderer::coversOpaquely(const View& view, const Rect& r) {
    if (view.hidden_ || view.layer_.maskPath_ || view.layer_.maskImage_)
        return false;
    View::Presentation p = view.presentation();
    if (p.opacity < 1 || !p.transform.isIdentity() || p.cornerRadius > 0 || !p.backgroundColor ||
        p.backgroundColor->alpha() < 1 || (p.transitionSnapshot && p.transitionProgress < 1))
        return false;
    Rect frame(p.position.x - p.bounds.width() / 2, p.position.y - p.bounds.height() / 2, p.bounds.width(),
               p.bounds.height());
    return frame.minX() <= r.minX() && frame.minY() <= r.minY() && frame.maxX() >= r.maxX() &&
           frame.maxY() >= r.maxY();
}

bool Renderer::paintShadowPath(cairo_t* cr, const Layer& layer, const View::Presentation& p) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0)
        return false;
    auto& mask = layer.shadowMask_;
    if (!mask || mask->scaleX != m.xx || mask->scaleY != m.yy || mask->radius != layer.shadowRadius_ ||
        !samePath(mask->path, *layer.shadowPath_)) {
        // As Context::drawWithShadow blurs: the radius measured in points, blurred in device pixels.
        double deviceScale = std::sqrt(m.xx * m.yy);
        double pad = std::ceil(layer.shadowRadius_ * deviceScale * 2) + 1;
        Rect bounds = layer.shadowPath_->bounds();
        int w = int(std::ceil(bounds.width() * m.xx + 2 * pad)),
            h = int(std::ceil(bounds.height() * m.yy + 2 * pad));
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
            return false;
        mask = std::make_shared<Layer::ShadowMask>();
        mask->path = *layer.shadowPath_;
        mask->radius = layer.shadowRadius_;
        mask->scaleX = m.xx;
        mask->scaleY = m.yy;
        mask->left = std::floor(bounds.x() * m.xx) - pad;
        mask->top = std::floor(bounds.y() * m.yy) - pad;
        mask->surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w + 1, h + 1);
        cairo_t* mcr = cairo_create(mask->surface);
        cairo_translate(mcr, -mask->left, -mask->top);
        cairo_scale(mcr, m.xx, m.yy);
        gfx::Context fill(mcr);
        fill.setFillColor(Color::black());
        fill.fill(*layer.shadowPath_);
        cairo_destroy(mcr);
        gfx::blurSurface(mask->surface, layer.shadowRadius_ * deviceScale / 2);
    }
    // On whole device pixels: a blurred edge shows no half-pixel shift, and the mask is copied unfiltered.
    double x = std::round(m.x0 + (layer.shadowOffset_.width - p.bounds.x()) * m.xx + mask->left);
    double y = std::round(m.y0 + (layer.shadowOffset_.height - p.bounds.y()) * m.yy + mask->top);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    setColor(cr, layer.shadowColor_.withAlpha(layer.shadowColor_.alpha() * p.shadowOpacity));
    cairo_mask_surface(cr, mask->surface, x, y);
    cairo_restore(cr);
    return true;
}

Rect Renderer::visualRect(const View& view, const View::Presentation& p) {
    return p.transform.apply(centredVisualRect(view, p)).offsetBy(p.position.x, p.position.y);
}

Rect Renderer::centredVisualRect(const View& view, const View::Presentation& p) {
    Rect local(-p.bounds.width() / 2, -p.bounds.height() / 2, p.bounds.width(), p.bounds.height());
    if (p.shadowOpacity > 0) {
        const Layer& layer = view.layer();
        double spread = layer.shadowRadius() * 2 + 1;
        Rect shadow =
            local.offsetBy(layer.shadowOffset().width, layer.shadowOffset().height).insetBy(-spread, -spread);
        if (layer.shadowPath())
            shadow = layer.shadowPath()
                         ->bounds()
                         .offsetBy(-p.bounds.midX(), -p.bounds.midY())
                         .insetBy(-spread, -spread)
                         .offsetBy(layer.shadowOffset().width, layer.shadowOffset().height)
                         .unite(local);
        local = local.unite(shadow);
    }
    return local.insetBy(-1, -1);
}

void Renderer::renderProjected(cairo_t* cr, View& view, const View& superview, double scale) {
    if (view.hidden_)
        return;
    View::Presentation p = view.presentation();
    if (p.opacity <= 0.001 || p.bounds.isEmpty())
        return;
    // What the subtree covers in the view's bounds coordinates: a badge may stand out of the bounds.
    Rect extent = p.bounds;
    for (const ViewPtr& sub : view.subviews_)
        if (!sub->hidden_)
            extent = extent.unite(sub->presentationFrame());
    extent = extent.insetBy(-1, -1);
    int sw = int(std::ceil(extent.width() * scale)), sh = int(std::ceil(extent.height() * scale));
    if (sw <= 0 || sh <= 0 || sw > 4096 || sh > 4096)
        return;

    // Device pixels from the view's bounds coordinates, and the pixels of the flat drawing from those.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    AffineTransform toDevice(m.xx, m.yx, m.xy, m.yy, m.x0, m.y0);
    View::Presentation parent = superview.presentation();
    gfx::Homography local =
        projection(p, parent.bounds, parent.sublayerTransform, superview.layer_.sublayerAnchor_);
    gfx::Homography device = gfx::Homography::of(toDevice).after(local);
    gfx::Homography fromPixels =
        device.after(gfx::Homography::of(AffineTransform::scaling(1 / scale, 1 / scale)
                                             .concat(AffineTransform::translation(extent.x(), extent.y()))));

    // The quadrilateral's box, within what may be painted.
    double x1 = 1e9, y1 = 1e9, x2 = -1e9, y2 = -1e9;
    for (Point corner :
         {Point{0, 0}, Point{double(sw), 0}, Point{0, double(sh)}, Point{double(sw), double(sh)}}) {
        std::optional<Point> shown = fromPixels.apply(corner);
        if (!shown)
            return; // Partly behind the eye: not drawn.
        x1 = std::min(x1, shown->x);
        y1 = std::min(y1, shown->y);
        x2 = std::max(x2, shown->x);
        y2 = std::max(y2, shown->y);
    }
    double cx1, cy1, cx2, cy2;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
    cairo_restore(cr);
    int bx = int(std::floor(std::max(x1, cx1))), by = int(std::floor(std::max(y1, cy1)));
    int bw = int(std::ceil(std::min(x2, cx2))) - bx, bh = int(std::ceil(std::min(y2, cy2))) - by;
    if (bw <= 0 || bh <= 0)
        return;
    std::optional<gfx::Homography> back = fromPixels.inverted();
    if (!back)
        return;

    cairo_surface_t* flat = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
    cairo_t* fcr = cairo_create(flat);
    cairo_scale(fcr, scale, scale);
    cairo_translate(fcr, -extent.x(), -extent.y());
    render(fcr, view, scale, false);
    cairo_destroy(fcr);
    cairo_surface_flush(flat);

    cairo_surface_t* shown = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bw, bh);
    cairo_surface_flush(shown);
    // Target pixels back to pixels of the flat drawing.
    gfx::Homography inverse = back->after(gfx::Homography::of(AffineTransform::translation(bx, by)));
    resampleProjected(cairo_image_surface_get_data(flat), sw, sh, cairo_image_surface_get_stride(flat),
                      cairo_image_surface_get_data(shown), bw, bh, cairo_image_surface_get_stride(shown),
                      inverse);
    cairo_surface_mark_dirty(shown);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, shown, bx, by);
    cairo_paint_with_alpha(cr, p.opacity);
    cairo_restore(cr);
    cairo_surface_destroy(shown);
    cairo_surface_destroy(flat);
}

void Renderer::render(cairo_t* cr, View& view, double scale, bool ownGeometry) {
    if (view.hidden_)
        return;
    View::Presentation p = view.presentation();
    if (ownGeometry && p.opacity <= 0.001)
        return;
    cairo_save(cr);
    if (ownGeometry) {
        // Culling: nothing of a view that clips (or has no subviews) outside the area being redrawn.
        if (view.clipsToBounds_ || view.subviews_.empty()) {
            Rect visual = visualRect(view, p);
            double x1, y1, x2, y2;
            cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
            if (!visual.intersects({x1, y1, x2 - x1, y2 - y1})) {
                cairo_restore(cr);
                return;
            }
        }
        cairo_translate(cr, p.position.x, p.position.y);
        if (!p.transform.isIdentity()) {
            cairo_matrix_t m;
            cairo_matrix_init(&m, p.transform.a, p.transform.b, p.transform.c, p.transform.d, p.transform.tx,
                              p.transform.ty);
            cairo_transform(cr, &m);
        }
        cairo_translate(cr, -p.bounds.width() / 2, -p.bounds.height() / 2);
    } else {
        cairo_translate(cr, p.bounds.x(), p.bounds.y());
    }
    // From here (0, 0) is the top-left corner of the bounds.
    const Layer& layer = view.layer_;
    Rect local(0, 0, p.bounds.width(), p.bounds.height());
    double opacity = ownGeometry ? p.opacity : 1;
    bool masked = layer.maskPath_ || layer.maskImage_;
    bool transitioning = p.transitionSnapshot && p.transitionProgress < 1;

    auto body = [&] {
        if (p.backgroundColor && p.backgroundColor->alpha() > 0) {
            appendRounded(cr, local, p.cornerRadius);
            setColor(cr, *p.backgroundColor);
            cairo_fill(cr);
        }
        bool clip = view.clipsToBounds_;
        cairo_save(cr);
        if (clip) {
            appendRounded(cr, local, p.cornerRadius);
            cairo_clip(cr);
        }
        if (layer.contents_) {
            const gfx::Image& image = *layer.contents_;
            Rect unit = p.contentsRect;
            Size shown{image.size().width * unit.width(), image.size().height * unit.height()};
            Rect target = contentRect(layer.contentsGravity_, shown, local);
            gfx::Context context(cr);
            context.drawImage(image, target, unit);
        }
        paintContent(cr, view, p, scale);
        if (!view.subviews_.empty()) {
            cairo_save(cr);
            cairo_translate(cr, -p.bounds.x(), -p.bounds.y());
            for (const ViewPtr& sub : view.subviewsInDrawingOrder()) {
                if (sub->layer_.isProjected())
                    renderProjected(cr, *sub, view, scale);
                else
                    render(cr, *sub, scale, true);
            }
            cairo_restore(cr);
        }
        cairo_restore(cr);
        if (p.borderWidth > 0 && p.borderColor.alpha() > 0) {
            double w = p.borderWidth;
            appendRounded(cr, local.insetBy(w / 2, w / 2), std::max(0.0, p.cornerRadius - w / 2));
            cairo_set_line_width(cr, w);
            setColor(cr, p.borderColor);
            cairo_stroke(cr);
        }
    };

    auto withMaskAndTransition = [&] {
        if (!masked && !transitioning) {
            body();
            return;
        }
        cairo_push_group(cr);
        if (transitioning) {
            double t = p.transitionProgress;
            unsigned kind = p.transitionKind;
            bool flip = kind == View::AnimationOptions::TransitionFlipFromLeft ||
                        kind == View::AnimationOptions::TransitionFlipFromRight ||
                        kind == View::AnimationOptions::TransitionFlipFromTop ||
                        kind == View::AnimationOptions::TransitionFlipFromBottom;
            gfx::Context context(cr);
            if (flip) {
                // The view turns edge-on half way, showing the old look before and the new after.
                bool vertical = kind == View::AnimationOptions::TransitionFlipFromTop ||
                                kind == View::AnimationOptions::TransitionFlipFromBottom;
                double squash = std::abs(std::cos(t * M_PI));
                cairo_save(cr);
                cairo_translate(cr, local.midX(), local.midY());
                cairo_scale(cr, vertical ? 1 : std::max(squash, 0.001),
                            vertical ? std::max(squash, 0.001) : 1);
                cairo_translate(cr, -local.midX(), -local.midY());
                if (t < 0.5)
                    context.drawImage(*p.transitionSnapshot, local);
                else
                    body();
                cairo_restore(cr);
            } else {
                // (1 - t) old + t new: the old look first, the new one added on top.
                context.setAlpha(1 - t);
                context.drawImage(*p.transitionSnapshot, local);
                cairo_push_group(cr);
                body();
                cairo_pop_group_to_source(cr);
                cairo_save(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
                cairo_paint_with_alpha(cr, t);
                cairo_restore(cr);
            }
        } else {
            body();
        }
        cairo_pattern_t* content = cairo_pop_group(cr);
        cairo_save(cr);
        if (layer.maskPath_) {
            cairo_translate(cr, -p.bounds.x(), -p.bounds.y());
            gfx::Context(cr).clip(*layer.maskPath_);
            cairo_translate(cr, p.bounds.x(), p.bounds.y());
        }
        cairo_set_source(cr, content);
        if (layer.maskImage_) {
            const gfx::Image& mask = *layer.maskImage_;
            Rect f = layer.maskFrame_.offsetBy(-p.bounds.x(), -p.bounds.y());
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask.surface());
            cairo_matrix_t m;
            cairo_matrix_init_scale(&m, mask.pixelWidth() / f.width(), mask.pixelHeight() / f.height());
            cairo_matrix_translate(&m, -f.x(), -f.y());
            cairo_pattern_set_matrix(pattern, &m);
            cairo_mask(cr, pattern);
            cairo_pattern_destroy(pattern);
        } else {
            cairo_paint(cr);
        }
        cairo_restore(cr);
        cairo_pattern_destroy(content);
    };

    auto shadowed = [&] {
        if (p.shadowOpacity <= 0 || layer.shadowColor_.alpha() <= 0) {
            withMaskAndTransition();
            return;
        }
        gfx::Context context(cr);
        context.setShadow(layer.shadowOffset_, layer.shadowRadius_,
                          layer.shadowColor_.withAlpha(layer.shadowColor_.alpha() * p.shadowOpacity));
        cairo_save(cr);
        // Keep the shadow's offscreen work to the view's own area.
        double spread = layer.shadowRadius_ * 2 + 2;
        Rect area = local.unite(local.offsetBy(layer.shadowOffset_.width, layer.shadowOffset_.height))
                        .insetBy(-spread, -spread);
        if (layer.shadowPath_)
            area = area.unite(layer.shadowPath_->bounds()
                                  .offsetBy(-p.bounds.x(), -p.bounds.y())
                                  .insetBy(-spread, -spread)
                                  .offsetBy(layer.shadowOffset_.width, layer.shadowOffset_.height));
        cairo_rectangle(cr, area.x(), area.y(), area.width(), area.height());
        cairo_clip(cr);
        if (layer.shadowPath_ && paintShadowPath(cr, layer, p)) {
            cairo_restore(cr);
            withMaskAndTransition();
            return;
        }
        if (layer.shadowPath_) {
            gfx::Path path =
                layer.shadowPath_->transformed(AffineTransform::translation(-p.bounds.x(), -p.bounds.y()));
            context.drawWithShadow(
                [&] {
                    gfx::Context inner(cr);
                    inner.setFillColor(Color::black());
                    inner.fill(path);
                },
                true);
            cairo_restore(cr);
            withMaskAndTransition();
            return;
        }
        context.drawWithShadow(withMaskAndTransition);
        cairo_restore(cr);
    };

    if (opacity < 1) {
        // The group as large as what the view paints (as culling has it), not the whole surface.
        if (view.clipsToBounds_ || view.subviews_.empty()) {
            Rect area = centredVisualRect(view, p).offsetBy(p.bounds.width() / 2, p.bounds.height() / 2);
            cairo_rectangle(cr, area.x(), area.y(), area.width(), area.height());
            cairo_clip(cr);
        }
        cairo_push_group(cr);
        shadowed();
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, opacity);
    } else {
        shadowed();
    }
    cairo_restore(cr);
}

} // namespace ui
