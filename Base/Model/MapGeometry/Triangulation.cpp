#include "Base/Model/MapGeometry/Triangulation.h"

#include "Base/Core/PolygonHelpers.h"
#include "Platform/Foundation/Assert.h"

#include <algorithm>
#include <cfloat>
#include <limits>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

static_assert(sizeof(double) == 8, "packed point lists hold 64-bit floats");

std::vector<gfx::Point> unpackPoints(std::span<const std::uint8_t> data) {
    std::vector<gfx::Point> points(data.size() / 16);
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::memcpy(&points[i].x, data.data() + 16 * i, 8);
        std::memcpy(&points[i].y, data.data() + 16 * i + 8, 8);
    }
    return points;
}

fnd::Bytes packPoints(std::span<const gfx::Point> points) {
    fnd::Bytes data(points.size() * 16);
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::memcpy(data.data() + 16 * i, &points[i].x, 8);
        std::memcpy(data.data() + 16 * i + 8, &points[i].y, 8);
    }
    return data;
}

gfx::Rect outlineBoundingBox(std::span<const gfx::Point> points) {
    double minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (const gfx::Point& p : points) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

double outlineSignedArea(std::span<const gfx::Point> points) {
    double area = 0;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const gfx::Point& before = points[i == 0 ? n - 1 : i - 1];
        area += before.x * points[i].y - points[i].x * before.y;
    }
    return area;
}

namespace {

// The working list of the ear clipping, kept between calls so that triangulating many outlines allocates
// nothing once it has grown.
struct EarClipping {
    // The working list V, and the single-precision coordinates of its entries alongside (x and y in turn),
    // compacted as ears are removed, so that the inner test reads contiguous memory. The coordinates go on
    // past the end of the list with four points that are never inside anything (not numbers), so that the
    // test reads whole groups of four.
    std::vector<std::uint32_t> v;
    std::vector<float> xy;
};

constexpr std::size_t Lanes = 4;
constexpr float NotANumber = std::numeric_limits<float>::quiet_NaN();

thread_local EarClipping earClipping;
thread_local std::vector<gfx::Point> outlinePoints;
thread_local std::vector<std::uint32_t> outlineVertices;

// Whether any point of the list (x and y in turn, not numbers past its end up to a whole group of four)
// other than its entries u, v and w lies inside or on the triangle of those three (positive orientation).
bool otherPointInTriangle(float* xy, std::size_t count, std::size_t u, std::size_t v, std::size_t w) {
    const float ax = xy[2 * u], ay = xy[2 * u + 1];
    const float bx = xy[2 * v], by = xy[2 * v + 1];
    const float cx = xy[2 * w], cy = xy[2 * w + 1];
    // The corners themselves lie on the triangle: they are left out for the test as not numbers are.
    for (std::size_t corner : {u, v, w})
        xy[2 * corner] = NotANumber;
    bool inside = false;
#if defined(__SSE2__)
    // Four points at a time, with the same single-precision steps as the single point below.
    const __m128 zero = _mm_setzero_ps();
    const __m128 vax = _mm_set1_ps(ax), vay = _mm_set1_ps(ay), vbx = _mm_set1_ps(bx), vby = _mm_set1_ps(by),
                 vcx = _mm_set1_ps(cx), vcy = _mm_set1_ps(cy);
    const __m128 bcx = _mm_set1_ps(cx - bx), bcy = _mm_set1_ps(cy - by), cax = _mm_set1_ps(ax - cx),
                 cay = _mm_set1_ps(ay - cy), abx = _mm_set1_ps(bx - ax), aby = _mm_set1_ps(by - ay);
    for (std::size_t p = 0; p < count; p += Lanes) {
        const __m128 low = _mm_loadu_ps(xy + 2 * p), high = _mm_loadu_ps(xy + 2 * p + 4);
        const __m128 px = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)),
                     py = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 first =
            _mm_sub_ps(_mm_mul_ps(bcx, _mm_sub_ps(py, vby)), _mm_mul_ps(bcy, _mm_sub_ps(px, vbx)));
        const __m128 second =
            _mm_sub_ps(_mm_mul_ps(cax, _mm_sub_ps(py, vcy)), _mm_mul_ps(cay, _mm_sub_ps(px, vcx)));
        const __m128 third =
            _mm_sub_ps(_mm_mul_ps(abx, _mm_sub_ps(py, vay)), _mm_mul_ps(aby, _mm_sub_ps(px, vax)));
        if (_mm_movemask_ps(_mm_and_ps(_mm_and_ps(_mm_cmpge_ps(first, zero), _mm_cmpge_ps(second, zero)),
                                       _mm_cmpge_ps(third, zero))) != 0) {
            inside = true;
            break;
        }
    }
#else
    for (std::size_t p = 0; p < count && !inside; ++p) {
        const float px = xy[2 * p], py = xy[2 * p + 1];
        inside = ((cx - bx) * (py - by) - (cy - by) * (px - bx) >= 0) &&
                 ((ax - cx) * (py - cy) - (ay - cy) * (px - cx) >= 0) &&
                 ((bx - ax) * (py - ay) - (by - ay) * (px - ax) >= 0);
    }
#endif
    xy[2 * u] = ax;
    xy[2 * v] = bx;
    xy[2 * w] = cx;
    return inside;
}

} // namespace

bool triangulatePolygon(std::span<const gfx::Point> points, std::vector<std::uint32_t>& indices) {
    const std::size_t n = points.size();
    indices.clear();
    indices.reserve(3 * n);
    if (n < 3)
        return false;

    float area = 0;
    for (std::size_t p = 0, q = n - 1; p < n; q = p++)
        area = static_cast<float>(area + (points[q].x * points[p].y - points[p].x * points[q].y));
    const bool forward = area * 0.5f > 0;

    EarClipping& work = earClipping;
    work.v.resize(n);
    work.xy.assign(2 * (n + Lanes), NotANumber);
    std::uint32_t* v = work.v.data();
    float* xy = work.xy.data();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t vertex = forward ? i : n - 1 - i;
        v[i] = static_cast<std::uint32_t>(vertex);
        xy[2 * i] = static_cast<float>(points[vertex].x);
        xy[2 * i + 1] = static_cast<float>(points[vertex].y);
    }

    std::size_t m = n;
    std::size_t attempts = 2 * m;
    std::size_t vi = m - 1;
    while (m > 2) {
        if (attempts == 0)
            return false;
        --attempts;

        const std::size_t u = vi < m ? vi : 0;
        vi = u + 1 < m ? u + 1 : 0;
        const std::size_t w = vi + 1 < m ? vi + 1 : 0;

        const float ax = xy[2 * u], ay = xy[2 * u + 1];
        const float bx = xy[2 * vi], by = xy[2 * vi + 1];
        const float cx = xy[2 * w], cy = xy[2 * w + 1];
        if ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax) < 1e-10f)
            continue;
        if (otherPointInTriangle(xy, m, u, vi, w))
            continue;

        indices.push_back(v[u]);
        indices.push_back(v[vi]);
        indices.push_back(v[w]);
        std::memmove(v + vi, v + vi + 1, (m - vi - 1) * sizeof *v);
        std::memmove(xy + 2 * vi, xy + 2 * vi + 2, 2 * (m - vi - 1) * sizeof *xy);
        --m;
        xy[2 * m] = xy[2 * m + 1] = NotANumber;
        attempts = 2 * m;
    }
    return true;
}

OutlineTriangulation triangulateOutline(fnd::Bytes& packedPoints, std::optional<fnd::Bytes>& indices) {
    const std::size_t n = packedPoints.size() / 16;
    if (n < 3) {
        indices.reset();
        return OutlineTriangulation::TooFewPoints;
    }
    if (n > kMaxOutlinePoints) {
        indices.reset();
        return OutlineTriangulation::TooManyPoints;
    }

    std::vector<gfx::Point>& points = outlinePoints;
    points.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(&points[i].x, packedPoints.data() + 16 * i, 8);
        std::memcpy(&points[i].y, packedPoints.data() + 16 * i + 8, 8);
    }
    if (outlineSignedArea(points) < 0) {
        std::reverse(points.begin(), points.end());
        // The same points in the other order: the 16 bytes of each point move as a whole.
        for (std::size_t i = 0, j = n - 1; i < j; ++i, --j)
            std::swap_ranges(packedPoints.begin() + std::ptrdiff_t(16 * i), packedPoints.begin() + std::ptrdiff_t(16 * i + 16),
                             packedPoints.begin() + std::ptrdiff_t(16 * j));
        packedPoints.resize(16 * n);
    }

    std::vector<std::uint32_t>& vertices = outlineVertices;
    if (!triangulatePolygon(points, vertices)) {
        indices.reset();
        return OutlineTriangulation::Failed;
    }
    fnd::Bytes packed(vertices.size() * 2);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        SARVIK_ASSERT(vertices[i] < n, "a triangle names only points of the outline, in 16 bits");
        auto vertex = static_cast<std::uint16_t>(vertices[i]);
        std::memcpy(packed.data() + 2 * i, &vertex, 2);
    }
    indices = std::move(packed);
    return OutlineTriangulation::Triangulated;
}

bool outlineContainsPoint(std::span<const gfx::Point> points, const gfx::Rect& boundingBox,
                          gfx::Point point) {
    if (point.x < boundingBox.x() || point.y < boundingBox.y() ||
        point.x >= boundingBox.x() + boundingBox.width() || point.y >= boundingBox.y() + boundingBox.height())
        return false;
    return polygonContainsPoint(points, point);
}
