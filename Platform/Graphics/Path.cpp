/*
 * Builds a path as a list of moves, lines, cubic curves and closes, and answers questions about it
 * with Cairo. Rectangles, ellipses, arcs and quadratics are all broken down into the basic calls,
 * which keep the current point and the subpath's start up to date. Drawing calls made without a
 * current point start with a move, so a list that isn't empty begins with one. Bounds, hit tests
 * and flattening replay the list into a small Cairo context kept for each thread, which must be
 * left without a path and with its usual tolerance.
 */
#include "Platform/Graphics/Path.h"
#include "Platform/Graphics/CairoSupport.h"

#include <cairo.h>
#include <cmath>

namespace gfx {

Path Path::rect(const Rect& r) {
    Path p;
    p.addRect(r);
    return p;
}

Path Path::roundedRect(const Rect& r, double radius) {
    return roundedRect(r, CornerRadii::all(radius));
}

Path Path::roundedRect(const Rect& r, const CornerRadii& radii) {
    Path p;
    p.addRoundedRect(r, radii);
    return p;
}

Path Path::ellipse(const Rect& r) {
    Path p;
    p.addEllipse(r);
    return p;
}

void Path::moveTo(Point p) {
    elements_.push_back({Op::Move, {p, {}, {}}});
    current_ = subpathStart_ = p;
    hasCurrent_ = true;
}

void Path::lineTo(Point p) {
    if (!hasCurrent_)
        return moveTo(p);
    elements_.push_back({Op::Line, {p, {}, {}}});
    current_ = p;
}

// Each control point lies two thirds of the way from its end to c: from (0, 0) over (3, 3) to (6,
// 0) they are (2, 2) and (4, 2). Without a current point the curve starts at c itself.
void Path::quadCurveTo(Point c, Point end) {
    if (!hasCurrent_)
        moveTo(c);
    Point p0 = current_;
    // The cubic that traces the same quadratic.
    curveTo(p0 + (c - p0) * (2.0 / 3), end + (c - end) * (2.0 / 3), end);
}

void Path::curveTo(Point c1, Point c2, Point end) {
    if (!hasCurrent_)
        moveTo(c1);
    elements_.push_back({Op::Curve, {c1, c2, end}});
    current_ = end;
}

// Splits the arc into cubics of at most a quarter turn. The start point is added before any check,
// so an arc with no radius or no sweep still leaves a line or move to it.
void Path::arc(Point center, double radius, double start, double end, bool clockwise) {
    auto at = [&](double a) {
        return Point{center.x + radius * std::cos(a), center.y + radius * std::sin(a)};
    };
    if (hasCurrent_)
        lineTo(at(start));
    else
        moveTo(at(start));
    double sweep = end - start;
    // Brings the sweep to the sign of the direction: clockwise from 3π/2 to 0 is -3π/2, which
    // becomes π/2.
    if (clockwise) {
        while (sweep < 0)
            sweep += 2 * M_PI;
    } else {
        while (sweep > 0)
            sweep -= 2 * M_PI;
    }
    // Angles a full turn or more apart give exactly one circle. Without this, clockwise from 0 to
    // -2π would end as a sweep of 0 and vanish, and 0 to 4π would go round twice.
    if (std::abs(end - start) >= 2 * M_PI)
        sweep = clockwise ? 2 * M_PI : -2 * M_PI;
    if (radius <= 0 || sweep == 0)
        return;
    // The small subtraction keeps rounding from adding a piece: a full circle takes 4, not 5, and
    // 3π/4 takes 2.
    int segments = int(std::ceil(std::abs(sweep) / (M_PI / 2) - 1e-9));
    double step = sweep / segments;
    // Length of the control arms relative to the radius, about 0.5523 for a quarter turn. It takes
    // the sign of the step, which turns the arms round for anticlockwise arcs.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = start;
    for (int i = 0; i < segments; ++i) {
        double b = a + step;
        Point p0 = at(a), p3 = at(b);
        Point c1{p0.x - k * radius * std::sin(a), p0.y + k * radius * std::cos(a)};
        Point c2{p3.x + k * radius * std::sin(b), p3.y - k * radius * std::cos(b)};
        curveTo(c1, c2, p3);
        a = b;
    }
}

// Ends at the tangent point on the second line, not at p2, so a caller who wants to reach p2 adds
// a line.
void Path::arcTo(Point p1, Point p2, double radius) {
    if (!hasCurrent_)
        return moveTo(p1);
    Point p0 = current_;
    double ux = p0.x - p1.x, uy = p0.y - p1.y, vx = p2.x - p1.x, vy = p2.y - p1.y;
    double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    double cross = ux * vy - uy * vx;
    // Coinciding points, no radius or a straight line leave no corner to round, so the path just
    // goes to p1.
    if (lu == 0 || lv == 0 || radius <= 0 || std::abs(cross) < 1e-12)
        return lineTo(p1);
    ux /= lu, uy /= lu, vx /= lv, vy /= lv;
    // Rounding can push the dot product slightly past 1, where acos would give NaN.
    double angle = std::acos(std::clamp(ux * vx + uy * vy, -1.0, 1.0));
    // From (0, 0) round (10, 0) to (10, 10) with radius 4, the angle is 90 degrees and the
    // distance 4: the tangent points are (6, 0) and (10, 4), the centre (6, 4). The distance isn't
    // limited by the lines' lengths, so a large radius can put the tangent points beyond p0 or p2.
    double distance = radius / std::tan(angle / 2);
    Point t1{p1.x + ux * distance, p1.y + uy * distance};
    Point t2{p1.x + vx * distance, p1.y + vy * distance};
    // The centre lies along the bisector, radius away from both tangent lines.
    double bx = ux + vx, by = uy + vy, lb = std::hypot(bx, by);
    double centerDistance = radius / std::sin(angle / 2);
    Point center{p1.x + bx / lb * centerDistance, p1.y + by / lb * centerDistance};
    double a0 = std::atan2(t1.y - center.y, t1.x - center.x);
    double a1 = std::atan2(t2.y - center.y, t2.x - center.x);
    lineTo(t1);
    // In that example cross is negative and the arc runs clockwise from -π/2 to 0.
    arc(center, radius, a0, a1, cross < 0);
}

void Path::addRect(const Rect& r) {
    moveTo({r.minX(), r.minY()});
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    close();
}

void Path::addRoundedRect(const Rect& r, const CornerRadii& radii) {
    if (radii.isZero())
        return addRect(r);
    // No radius exceeds half the shorter side, so neighbouring corners can't overlap: on 100 x 20
    // a radius of 15 becomes 10.
    double limit = std::min(r.width(), r.height()) / 2;
    auto clampR = [&](double v) { return std::clamp(v, 0.0, limit); };
    double tl = clampR(radii.topLeft), tr = clampR(radii.topRight), br = clampR(radii.bottomRight),
           bl = clampR(radii.bottomLeft);
    // Runs clockwise from the top edge, as addRect and addEllipse do, so shapes added to one path
    // wind the same way. A corner without a radius gets no arc, and its two edges meet in the
    // corner point.
    moveTo({r.minX() + tl, r.minY()});
    lineTo({r.maxX() - tr, r.minY()});
    if (tr > 0)
        arc({r.maxX() - tr, r.minY() + tr}, tr, -M_PI / 2, 0, true);
    lineTo({r.maxX(), r.maxY() - br});
    if (br > 0)
        arc({r.maxX() - br, r.maxY() - br}, br, 0, M_PI / 2, true);
    lineTo({r.minX() + bl, r.maxY()});
    if (bl > 0)
        arc({r.minX() + bl, r.maxY() - bl}, bl, M_PI / 2, M_PI, true);
    lineTo({r.minX(), r.minY() + tl});
    if (tl > 0)
        arc({r.minX() + tl, r.minY() + tl}, tl, M_PI, 3 * M_PI / 2, true);
    close();
}

// A unit circle is scaled to the half sides first and moved to the centre afterwards. Its list
// starts with a move, so the ellipse becomes a subpath of its own.
void Path::addEllipse(const Rect& r) {
    Path circle;
    circle.arc({0, 0}, 1, 0, 2 * M_PI, true);
    circle.close();
    addPath(circle, AffineTransform::scaling(r.width() / 2, r.height() / 2)
                        .concat(AffineTransform::translation(r.midX(), r.midY())));
}

// Goes through the public calls rather than copying elements, which keeps the current point and
// subpath start right. Mapping the control points is enough, as an affine map of a cubic is the
// cubic of the mapped points.
void Path::addPath(const Path& other, const AffineTransform& t) {
    for (const Element& e : other.elements_) {
        switch (e.op) {
        case Op::Move:
            moveTo(t.apply(e.points[0]));
            break;
        case Op::Line:
            lineTo(t.apply(e.points[0]));
            break;
        case Op::Curve:
            curveTo(t.apply(e.points[0]), t.apply(e.points[1]), t.apply(e.points[2]));
            break;
        case Op::Close:
            close();
            break;
        }
    }
}

// The current point returns to the subpath's start, as in Cairo, so a line may follow without a
// move.
void Path::close() {
    if (!hasCurrent_)
        return;
    elements_.push_back({Op::Close, {}});
    current_ = subpathStart_;
}

Path Path::transformed(const AffineTransform& t) const {
    Path p;
    p.addPath(*this, t);
    return p;
}

namespace {

// Nothing is drawn on the surface; Cairo just needs one to create a context. The surface is
// declared first because the context is made from it.
struct Scratch {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    ~Scratch() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

// Resets the path and the matrix but not the fill rule or the tolerance: contains sets its rule on
// each call, and flattened puts the tolerance back.
cairo_t* scratch() {
    thread_local Scratch s;
    cairo_new_path(s.cr);
    cairo_identity_matrix(s.cr);
    return s.cr;
}

} // namespace

Rect Path::bounds() const {
    if (elements_.empty())
        return {};
    cairo_t* cr = scratch();
    detail::appendPath(cr, *this);
    double x1, y1, x2, y2;
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    cairo_new_path(cr);
    return {x1, y1, x2 - x1, y2 - y1};
}

bool Path::contains(Point p, bool evenOdd) const {
    cairo_t* cr = scratch();
    detail::appendPath(cr, *this);
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    bool inside = cairo_in_fill(cr, p.x, p.y);
    cairo_new_path(cr);
    return inside;
}

std::vector<std::vector<Point>> Path::flattened(double tolerance) const {
    cairo_t* cr = scratch();
    cairo_set_tolerance(cr, tolerance);
    detail::appendPath(cr, *this);
    cairo_path_t* path = cairo_copy_path_flat(cr);
    std::vector<std::vector<Point>> result;
    // An entry is a header followed by its points, and its length counts both, so d[1] is the
    // first point.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        cairo_path_data_t* d = &path->data[i];
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
            result.push_back({{d[1].point.x, d[1].point.y}});
            break;
        case CAIRO_PATH_LINE_TO:
            if (result.empty())
                result.emplace_back();
            result.back().push_back({d[1].point.x, d[1].point.y});
            break;
        case CAIRO_PATH_CLOSE_PATH:
            // Repeats the first point, so a closed rectangle comes out as five points.
            if (!result.empty() && !result.back().empty())
                result.back().push_back(result.back().front());
            break;
        default:
            break;
        }
    }
    cairo_path_destroy(path);
    cairo_new_path(cr);
    // Cairo's default, which bounds and contains rely on in this shared context.
    cairo_set_tolerance(cr, 0.1);
    // Cairo starts a new subpath after each close; a lone point is no subpath of ours.
    std::erase_if(result, [](const std::vector<Point>& subpath) { return subpath.size() < 2; });
    return result;
}

namespace detail {

// Adds to whatever path the context already holds and goes through its current matrix; a caller
// who wants this path alone clears the old one first.
void appendPath(cairo_t* cr, const Path& path) {
    for (const Path::Element& e : path.elements()) {
        switch (e.op) {
        case Path::Op::Move:
            cairo_move_to(cr, e.points[0].x, e.points[0].y);
            break;
        case Path::Op::Line:
            cairo_line_to(cr, e.points[0].x, e.points[0].y);
            break;
        case Path::Op::Curve:
            cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                           e.points[2].y);
            break;
        case Path::Op::Close:
            cairo_close_path(cr);
            break;
        }
    }
}

} // namespace detail

} // namespace gfx
