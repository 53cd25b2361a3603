/*
 * Extracts six clip planes from a combined projection and view matrix and uses them to cull a quad
 * tree. The matrix must be set first: while the planes are still zero, every node tests as inside.
 * The walk drops a node outside any plane, takes the whole subtree of one inside them all, and
 * tests children only for a node in between.
 */
#include "Modules/Map/HVFrustumGL.h"

#include "Modules/Map/HVQuadTreeNode.h"

#include <cmath>

HVFrustumGL::HVFrustumGL() {
    for (auto& plane : planes_)
        plane = HVVector4Make(0, 0, 0, 0);
}

void HVFrustumGL::setProjViewMatrix(const _HVMatrix4& projView) {
    const float* m = projView.m;
    // The matrix is stored by columns, so row 1 is m[1], m[5], m[9], m[13].
    auto row = [&](int i) { return HVVector4Make(m[i], m[4 + i], m[8 + i], m[12 + i]); };
    _HVVector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto combine = [](const _HVVector4& a, const _HVVector4& b, float sign) {
        return HVVector4Make(a.x + sign * b.x, a.y + sign * b.y, a.z + sign * b.z, a.w + sign * b.w);
    };
    // A point is in view when -w <= x <= w in clip space, and likewise for y and z. The left test,
    // w + x >= 0, is row 3 plus row 0 applied to the point.
    planes_[0] = combine(r3, r0, 1);  // left
    planes_[1] = combine(r3, r0, -1); // right
    planes_[2] = combine(r3, r1, -1); // top
    planes_[3] = combine(r3, r1, 1);  // bottom
    planes_[4] = combine(r3, r2, 1);  // near
    planes_[5] = combine(r3, r2, -1); // far
    for (auto& p : planes_) {
        // Only the normal's length counts, but w is divided too, so the plane stays where it was.
        float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        for (float& v : p.v)
            v /= length;
    }
}

int HVFrustumGL::containsQuadTreeNode(const HVQuadTreeNode& node) const {
    const gfx::Rect& r = node.rect();
    const float x0 = float(r.x()), y0 = float(r.y());
    const float x1 = float(r.x() + r.width()), y1 = float(r.y() + r.height());
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    bool anyOutside = false;
    for (const _HVVector4& p : planes_) {
        int outside = 0;
        for (int i = 0; i < 4; ++i)
            if (p.x * xs[i] + p.y * ys[i] + p.w < 0) // the corners lie at z = 0
                ++outside;
        // One plane with all four corners behind it proves the node invisible. A node beyond a
        // frustum corner may pass every plane and count as intersecting, which only costs extra
        // drawing.
        if (outside == 4)
            return Outside;
        anyOutside = anyOutside || outside > 0;
    }
    return anyOutside ? Intersecting : Inside;
}

std::vector<HVQuadTreeNode*> HVFrustumGL::visibleQuadTreeNodes(HVQuadTreeNode* node) const {
    std::vector<HVQuadTreeNode*> nodes;
    appendVisibleQuadTreeNodes(node, nodes);
    return nodes;
}

void HVFrustumGL::appendVisibleQuadTreeNodes(HVQuadTreeNode* node, std::vector<HVQuadTreeNode*>& out) const {
    if (!node)
        return;
    switch (containsQuadTreeNode(*node)) {
    case Outside:
        return;
    case Inside:
        node->appendAllNodes(out);
        return;
    default:
        out.push_back(node);
        for (const auto& child : node->children())
            appendVisibleQuadTreeNodes(child.get(), out);
    }
}
