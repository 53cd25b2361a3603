// A node of the quad tree that holds a map's drawables over the plane of the map, for culling by the
// frustum and for packing booths into groups. Built once per map: subdivide, add, optimize.
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HVObjectGL;

class HVQuadTreeNode {
public:
    explicit HVQuadTreeNode(const gfx::Rect& rect, std::uint64_t depth = 0);
    ~HVQuadTreeNode();
    HVQuadTreeNode(const HVQuadTreeNode&) = delete;
    HVQuadTreeNode& operator=(const HVQuadTreeNode&) = delete;

    const gfx::Rect& rect() const { return rect_; }
    std::uint64_t depth() const { return depth_; }
    // The objects stored at this node, each once, in the order they came.
    const std::vector<std::shared_ptr<HVObjectGL>>& objects() const { return objects_; }
    void setObjects(std::vector<std::shared_ptr<HVObjectGL>> objects) { objects_ = std::move(objects); }
    // None before subdivision; four after; after optimize only the non-empty ones.
    const std::vector<std::unique_ptr<HVQuadTreeNode>>& children() const { return children_; }
    void setChildren(std::vector<std::unique_ptr<HVQuadTreeNode>> children) {
        children_ = std::move(children);
    }

    // Subdivides until the leaves have depth `depth`: 4^depth equal leaves under a root of depth 0.
    void subdivideToDepth(std::uint64_t depth);

    // Stores the object at the deepest node whose rectangle wholly holds its extent (edges count as inside),
    // or under a child it enlarges by less than 15%. False, storing nothing, when this node's rectangle
    // does not hold the extent.
    bool addObjectGL(const std::shared_ptr<HVObjectGL>& object);
    bool addObjectGL(const std::shared_ptr<HVObjectGL>& object, const gfx::Rect& bbox);
    bool addToLessEnlargedChildObjectGL(const std::shared_ptr<HVObjectGL>& object, const gfx::Rect& bbox);
    // Removes the object from the first node of the subtree that holds it.
    bool removeObjectGL(const HVObjectGL* object);

    // This node and all its descendants, parents before children.
    std::vector<HVQuadTreeNode*> allNodes();
    void appendAllNodes(std::vector<HVQuadTreeNode*>& nodes);
    std::uint64_t allObjectsCount() const;

    // Drops empty branches and shrinks every rectangle to what its subtree holds, bottom-up.
    void optimize();
    void removeEmptyChildren();
    void adjustRect();

    // An indented outline: two spaces per level of depth, then the object count, a line each.
    std::string description() const;

    // The union of two map rectangles, a rectangle of zero size counting as a point.
    static gfx::Rect unionRect(const gfx::Rect& a, const gfx::Rect& b);
    // The bounds in the map of an object's bbox corners through its matrix.
    static gfx::Rect extentOf(const HVObjectGL& object);

private:
    gfx::Rect rect_;
    std::uint64_t depth_;
    std::vector<std::shared_ptr<HVObjectGL>> objects_;
    std::vector<std::unique_ptr<HVQuadTreeNode>> children_;
};
