// The view frustum as six normalised planes (normals pointing in), judging quad-tree nodes by their floor
// rectangle: wholly outside, wholly inside (with their whole subtree) or in between.
#pragma once

#include "Modules/Map/HVMatrix4.h"

#include <vector>

class HVQuadTreeNode;

class HVFrustumGL {
public:
    enum Containment : int { Outside = 0, Inside = 1, Intersecting = 2 };

    HVFrustumGL();

    // Recomputes the planes from projection * view.
    void setProjViewMatrix(const _HVMatrix4& projView);
    const _HVVector4* planes() const { return planes_; }

    // Tests the node's rectangle at z = 0, plane by plane.
    int containsQuadTreeNode(const HVQuadTreeNode& node) const;
    // The nodes of the subtree that may be visible, parents before children; empty for none.
    std::vector<HVQuadTreeNode*> visibleQuadTreeNodes(HVQuadTreeNode* node) const;
    void appendVisibleQuadTreeNodes(HVQuadTreeNode* node, std::vector<HVQuadTreeNode*>& out) const;

private:
    _HVVector4 planes_[6];
};
