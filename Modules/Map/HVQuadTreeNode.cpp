/*
 * Sorts map drawables into a tree of rectangles, each object held by one node. Quarters come from
 * subdivideToDepth, then addObjectGL walks down by containment and, where no child holds the box,
 * by least enlargement. An enlarged child's rectangle is not changed at that moment, so an object
 * may stick out of its node until optimize recomputes the rectangles. Subdivide before adding, and
 * optimize after the last add.
 */
#include "Modules/Map/HVQuadTreeNode.h"

#include "Modules/Map/HVObjectGL.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

// Containment and union of map rectangles in which a rectangle of zero size is a point, not nothing.
bool containsRect(const gfx::Rect& outer, const gfx::Rect& inner) {
    return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() && inner.maxX() <= outer.maxX() &&
           inner.maxY() <= outer.maxY();
}


// Below this ratio of areas an object may enlarge a child instead of staying in the parent.
constexpr float kEnlargementBound = 1.15f;

} // namespace

// Works on edges alone, so a point still stretches the result: a zero-size rectangle at (0, 0)
// with a 10 x 10 one at (5, 5) gives 15 x 15.
gfx::Rect HVQuadTreeNode::unionRect(const gfx::Rect& a, const gfx::Rect& b) {
    double minX = std::min(a.minX(), b.minX()), minY = std::min(a.minY(), b.minY());
    double maxX = std::max(a.maxX(), b.maxX()), maxY = std::max(a.maxY(), b.maxY());
    return {minX, minY, maxX - minX, maxY - minY};
}

HVQuadTreeNode::HVQuadTreeNode(const gfx::Rect& rect, std::uint64_t depth) : rect_(rect), depth_(depth) {}

HVQuadTreeNode::~HVQuadTreeNode() = default;

void HVQuadTreeNode::subdivideToDepth(std::uint64_t depth) {
    if (depth_ >= depth)
        return;
    double x = rect_.x(), y = rect_.y(), w = rect_.width() / 2, h = rect_.height() / 2;
    // Old children go together with the objects they hold; objects stored at this node itself
    // stay.
    children_.clear();
    // The order matters for ties: a box on an edge shared by several quarters goes to the first of
    // them.
    for (gfx::Point origin : {gfx::Point{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}})
        children_.push_back(
            std::make_unique<HVQuadTreeNode>(gfx::Rect{origin.x, origin.y, w, h}, depth_ + 1));
    for (auto& child : children_)
        child->subdivideToDepth(depth);
}

gfx::Rect HVQuadTreeNode::extentOf(const HVObjectGL& object) {
    gfx::Rect box = object.bbox();
    const _HVMatrix4& m = object.matrix();
    float xs[4], ys[4];
    const float cx[4] = {float(box.x()), float(box.x() + box.width()), float(box.x()),
                         float(box.x() + box.width())};
    const float cy[4] = {float(box.y()), float(box.y()), float(box.y() + box.height()),
                         float(box.y() + box.height())};
    // All four corners are transformed because a rotation can make any of them the outermost.
    for (int i = 0; i < 4; ++i) {
        _HVVector3 p = HVMatrix4TransformPoint(m, HVVector3Make(cx[i], cy[i], 0));
        xs[i] = p.x;
        ys[i] = p.y;
    }
    auto [minX, maxX] = std::minmax_element(xs, xs + 4);
    auto [minY, maxY] = std::minmax_element(ys, ys + 4);
    return {*minX, *minY, double(*maxX) - *minX, double(*maxY) - *minY};
}

bool HVQuadTreeNode::addObjectGL(const std::shared_ptr<HVObjectGL>& object) {
    return addObjectGL(object, extentOf(*object));
}

bool HVQuadTreeNode::addObjectGL(const std::shared_ptr<HVObjectGL>& object, const gfx::Rect& bbox) {
    if (!containsRect(rect_, bbox))
        return false;
    // Children come first, so the object sinks as deep as its box fits; the first child to accept
    // ends the search.
    for (auto& child : children_)
        if (child->addObjectGL(object, bbox))
            return true;
    // An object already stored here is not added twice, and the call still reports success.
    if (!addToLessEnlargedChildObjectGL(object, bbox) &&
        std::find(objects_.begin(), objects_.end(), object) == objects_.end())
        objects_.push_back(object);
    return true;
}

bool HVQuadTreeNode::addToLessEnlargedChildObjectGL(const std::shared_ptr<HVObjectGL>& object,
                                                    const gfx::Rect& bbox) {
    HVQuadTreeNode* best = nullptr;
    float bestRatio = kEnlargementBound;
    for (auto& child : children_) {
        const gfx::Rect& r = child->rect_;
        gfx::Rect u = unionRect(r, bbox);
        // For a child 100 x 100 at the origin, a box over x 90 to 110 within its height gives 1.1
        // and qualifies; one reaching x 120 gives 1.2 and does not.
        float ratio = float((u.width() * u.height()) / (r.width() * r.height()));
        if (ratio < bestRatio) { // a child of zero area gives infinity or NaN and never qualifies
            bestRatio = ratio;
            best = child.get();
        }
    }
    if (!best)
        return false;
    // The descent goes on from the chosen child by the same ratio test; when no grandchild
    // qualifies, the object stays with that child.
    if (!best->addToLessEnlargedChildObjectGL(object, bbox) &&
        std::find(best->objects_.begin(), best->objects_.end(), object) == best->objects_.end())
        best->objects_.push_back(object);
    return true;
}

bool HVQuadTreeNode::removeObjectGL(const HVObjectGL* object) {
    // Found by identity through the whole subtree, not by rectangle, so an object whose matrix has
    // changed since it was added is still found.
    auto it = std::find_if(objects_.begin(), objects_.end(),
                           [&](const std::shared_ptr<HVObjectGL>& o) { return o.get() == object; });
    if (it != objects_.end()) {
        objects_.erase(it);
        return true;
    }
    for (auto& child : children_)
        if (child->removeObjectGL(object))
            return true;
    return false;
}

std::vector<HVQuadTreeNode*> HVQuadTreeNode::allNodes() {
    std::vector<HVQuadTreeNode*> nodes;
    appendAllNodes(nodes);
    return nodes;
}

void HVQuadTreeNode::appendAllNodes(std::vector<HVQuadTreeNode*>& nodes) {
    // The pointers are borrowed: subdividing again or optimizing can destroy the nodes behind
    // them.
    nodes.push_back(this);
    for (auto& child : children_)
        child->appendAllNodes(nodes);
}

std::uint64_t HVQuadTreeNode::allObjectsCount() const {
    std::uint64_t count = objects_.size();
    for (const auto& child : children_)
        count += child->allObjectsCount();
    return count;
}

void HVQuadTreeNode::optimize() {
    // Children are finished first because adjustRect joins their rectangles, and empty ones go
    // before that so their unused quarters do not keep the bounds wide.
    for (auto& child : children_)
        child->optimize();
    removeEmptyChildren();
    adjustRect();
}

void HVQuadTreeNode::removeEmptyChildren() {
    std::erase_if(children_,
                  [](const std::unique_ptr<HVQuadTreeNode>& child) { return child->allObjectsCount() == 0; });
}

void HVQuadTreeNode::adjustRect() {
    // A node with nothing in it, such as an empty root, keeps the rectangle it had.
    if (objects_.empty() && children_.empty())
        return;
    bool first = true;
    gfx::Rect bounds;
    auto join = [&](const gfx::Rect& r) {
        // The first rectangle is taken as it is, so the starting value of bounds never enters the
        // union.
        bounds = first ? r : unionRect(bounds, r);
        first = false;
    };
    for (const auto& object : objects_)
        join(extentOf(*object));
    for (const auto& child : children_)
        join(child->rect_);
    rect_ = bounds;
}

std::string HVQuadTreeNode::description() const {
    std::string out = std::string(std::size_t(depth_) * 2, ' ') + fmt::format("{}\n", objects_.size());
    for (const auto& child : children_)
        out += child->description();
    return out;
}
