// The frustum: planes from projection * view, the node test and the visible sets of a quad tree.
#include "Modules/Map/HVFrustumGL.h"
#include "Modules/Map/HVQuadTreeNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The screen-space orthographic projection of the map view over x0 .. x0 + w, y0 .. y0 + h (y down).
_HVMatrix4 ortho(float x0, float y0, float w, float h) {
    _HVMatrix4 m{};
    m.m00 = 2 / w;
    m.m11 = -2 / h;
    m.m22 = -0.00066666666f;
    m.m30 = -(2 * x0 + w) / w;
    m.m31 = (2 * y0 + h) / h;
    m.m32 = 1;
    m.m33 = 1;
    return m;
}

std::unique_ptr<HVQuadTreeNode> tree() {
    auto root = std::make_unique<HVQuadTreeNode>(gfx::Rect{0, 0, 1024, 1024});
    root->subdivideToDepth(2);
    return root;
}

TEST(HVFrustumGL, PlanesAreNormalisedAndPointInwards) {
    HVFrustumGL frustum;
    frustum.setProjViewMatrix(ortho(0, 0, 100, 50));
    for (int i = 0; i < 6; ++i) {
        const _HVVector4& p = frustum.planes()[i];
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1, 1e-6) << i;
        // The centre of the view is inside every plane; in 2D the floor lies on the far plane itself.
        if (i == 5)
            EXPECT_EQ(p.x * 50 + p.y * 25 + p.w, 0);
        else
            EXPECT_GT(p.x * 50 + p.y * 25 + p.w, 0) << i;
    }
    // Left: x >= 0; right: x <= 100; top: y >= 0; bottom: y <= 50.
    EXPECT_NEAR(frustum.planes()[0].x, 1, 1e-6);
    EXPECT_NEAR(frustum.planes()[1].w, 100, 1e-4);
    EXPECT_NEAR(frustum.planes()[2].y, 1, 1e-6);
    EXPECT_NEAR(frustum.planes()[3].w, 50, 1e-4);
}

TEST(HVFrustumGL, NodeTestJudgesTheFloorRectangle) {
    HVFrustumGL frustum;
    frustum.setProjViewMatrix(ortho(100, 100, 200, 200));
    struct Case {
        gfx::Rect rect;
        int expected;
    };
    const Case cases[] = {
        {{150, 150, 10, 10}, HVFrustumGL::Inside},
        {{100, 100, 200, 200}, HVFrustumGL::Inside}, // corners on the planes count as inside
        {{50, 150, 100, 10}, HVFrustumGL::Intersecting},
        {{0, 0, 1000, 1000}, HVFrustumGL::Intersecting},
        {{0, 150, 99, 10}, HVFrustumGL::Outside},
        {{150, 301, 10, 10}, HVFrustumGL::Outside},
        // Outside two planes at once but not wholly behind either: reported as intersecting.
        {{0, 0, 150, 150}, HVFrustumGL::Intersecting},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frustum.containsQuadTreeNode(HVQuadTreeNode(c.rect)), c.expected)
            << c.rect.x() << ", " << c.rect.y() << ", " << c.rect.width() << ", " << c.rect.height();
}

TEST(HVFrustumGL, VisibleNodesOfATree) {
    auto root = tree();
    HVFrustumGL frustum;

    // The whole tree inside: the root and every descendant.
    frustum.setProjViewMatrix(ortho(-10, -10, 2000, 2000));
    EXPECT_EQ(frustum.visibleQuadTreeNodes(root.get()), root->allNodes());

    // Straddling the left plane at x = 300: the leaves wholly left of it are culled.
    frustum.setProjViewMatrix(ortho(300, 0, 1024, 1024));
    std::vector<HVQuadTreeNode*> visible = frustum.visibleQuadTreeNodes(root.get());
    EXPECT_EQ(visible.size(), 17u);
    EXPECT_EQ(visible.front(), root.get());
    for (HVQuadTreeNode* node : root->allNodes()) {
        bool shown = std::find(visible.begin(), visible.end(), node) != visible.end();
        EXPECT_EQ(shown, node->rect().maxX() > 300) << node->rect().x() << ", " << node->rect().y();
    }

    // Wholly behind one plane, and no tree at all.
    frustum.setProjViewMatrix(ortho(2000, 0, 1024, 1024));
    EXPECT_TRUE(frustum.visibleQuadTreeNodes(root.get()).empty());
    EXPECT_TRUE(frustum.visibleQuadTreeNodes(nullptr).empty());
}

} // namespace
