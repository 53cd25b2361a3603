// The quad tree: subdivision, insertion by containment then by least enlargement, optimisation, removal
// and the outline.
#include "Modules/Map/HVObjectGL.h"
#include "Modules/Map/HVQuadTreeNode.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// An object whose extent is the rectangle: its bbox at its origin.
std::shared_ptr<HVObjectGL> boxAt(const gfx::Rect& extent) {
    auto object = std::make_shared<HVObjectGL>();
    object->setBbox(extent);
    return object;
}

// A point object (zero bbox) at the position.
std::shared_ptr<HVObjectGL> pointAt(double x, double y) {
    auto object = std::make_shared<HVObjectGL>();
    object->setMatrix(HVMatrix4MakeTranslation(float(x), float(y), 0));
    return object;
}

// The node of the tree that holds the object.
const HVQuadTreeNode* holder(HVQuadTreeNode& root, const HVObjectGL* object) {
    for (HVQuadTreeNode* node : root.allNodes())
        for (const auto& o : node->objects())
            if (o.get() == object)
                return node;
    return nullptr;
}

std::unique_ptr<HVQuadTreeNode> demoQuadTree() {
    auto root = std::make_unique<HVQuadTreeNode>(gfx::Rect{0, 0, 1024, 1024});
    root->subdivideToDepth(2);
    return root;
}

TEST(HVQuadTreeNode, SubdivisionMakesEqualLeaves) {
    auto root = demoQuadTree();
    std::vector<HVQuadTreeNode*> nodes = root->allNodes();
    EXPECT_EQ(nodes.size(), 21u);
    int leaves = 0;
    for (HVQuadTreeNode* node : nodes)
        if (node->children().empty()) {
            ++leaves;
            EXPECT_EQ(node->depth(), 2u);
            EXPECT_EQ(node->rect().size, (gfx::Size{256, 256}));
        }
    EXPECT_EQ(leaves, 16);
    EXPECT_EQ(root->depth(), 0u);
    // Subdividing again to the same depth changes nothing.
    root->subdivideToDepth(2);
    EXPECT_EQ(root->allNodes().size(), 21u);
}

TEST(HVQuadTreeNode, InsertionPlacesObjectsByContainmentThenLeastEnlargement) {
    struct Case {
        const char* name;
        gfx::Rect extent;
        gfx::Rect expectedNode; // empty size: not stored
    };
    const Case cases[] = {
        {"inside a leaf", {10, 10, 20, 20}, {0, 0, 256, 256}},
        // Held by (0, 0, 512, 512) only; enlarges leaf (256, 0) by 1.023 and leaf (0, 0) by 1.055.
        {"across a leaf border", {250, 10, 20, 20}, {256, 0, 256, 256}},
        // Every child of the root grows by at least 2.
        {"half the map", {0, 0, 512, 1024}, {0, 0, 1024, 1024}},
        // Just under the 1.15 bound: 256 x 294 / 65536 = 1.148 for the leaf (0, 0).
        {"just under the bound", {0, 0, 256, 294}, {0, 0, 256, 256}},
        // Just over it: 1.152 for the leaf (0, 0), more for the others; it stays at (0, 0, 512, 512).
        {"just over the bound", {0, 0, 256, 295}, {0, 0, 512, 512}},
        {"outside the root", {1000, 1000, 100, 100}, {}},
    };
    for (const Case& c : cases) {
        auto root = demoQuadTree();
        auto object = boxAt(c.extent);
        bool stored = root->addObjectGL(object);
        EXPECT_EQ(stored, !c.expectedNode.isEmpty()) << c.name;
        const HVQuadTreeNode* node = holder(*root, object.get());
        if (c.expectedNode.isEmpty()) {
            EXPECT_EQ(node, nullptr) << c.name;
            EXPECT_EQ(root->allObjectsCount(), 0u) << c.name;
        } else {
            ASSERT_NE(node, nullptr) << c.name;
            EXPECT_EQ(node->rect(), c.expectedNode) << c.name;
            EXPECT_EQ(root->allObjectsCount(), 1u) << c.name;
        }
    }
}

TEST(HVQuadTreeNode, PointObjectOnASharedEdgeGoesToOneLeafOnly) {
    auto root = demoQuadTree();
    auto pin = pointAt(256, 100);
    EXPECT_TRUE(root->addObjectGL(pin));
    const HVQuadTreeNode* node = holder(*root, pin.get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->depth(), 2u);
    EXPECT_TRUE(node->rect() == (gfx::Rect{0, 0, 256, 256}) || node->rect() == (gfx::Rect{256, 0, 256, 256}));
    EXPECT_EQ(root->allObjectsCount(), 1u);
    // The extent of a point is the translation of its matrix.
    EXPECT_EQ(HVQuadTreeNode::extentOf(*pin), (gfx::Rect{256, 100, 0, 0}));
}

TEST(HVQuadTreeNode, ExtentFollowsTheObjectMatrix) {
    auto object = std::make_shared<HVObjectGL>();
    object->setBbox({0, 0, 10, 20});
    object->setMatrix(HVMatrix4RotateZ(HVMatrix4MakeTranslation(100, 100, 0), float(M_PI / 2)));
    gfx::Rect extent = HVQuadTreeNode::extentOf(*object);
    EXPECT_NEAR(extent.x(), 80, 1e-4);
    EXPECT_NEAR(extent.y(), 100, 1e-4);
    EXPECT_NEAR(extent.width(), 20, 1e-4);
    EXPECT_NEAR(extent.height(), 10, 1e-4);
}

TEST(HVQuadTreeNode, OptimizeShrinksRectanglesAndDropsEmptyBranches) {
    auto root = demoQuadTree();
    auto a = boxAt({250, 10, 20, 20});
    auto b = boxAt({600, 700, 10, 30});
    auto c = pointAt(900, 50);
    for (auto& o : {a, b, c})
        ASSERT_TRUE(root->addObjectGL(o));
    root->optimize();
    EXPECT_EQ(holder(*root, a.get())->rect(), (gfx::Rect{250, 10, 20, 20}));
    EXPECT_EQ(holder(*root, c.get())->rect(), (gfx::Rect{900, 50, 0, 0}));
    EXPECT_EQ(root->rect(), (gfx::Rect{250, 10, 650, 720}));
    // Only the branches that hold something remain: 3 of the depth-1 nodes, one leaf each.
    EXPECT_EQ(root->children().size(), 3u);
    EXPECT_EQ(root->allNodes().size(), 7u);
    for (HVQuadTreeNode* node : root->allNodes())
        EXPECT_GT(node->allObjectsCount(), 0u);
    EXPECT_EQ(root->description(), "0\n  0\n    1\n  0\n    1\n  0\n    1\n");

    // An empty tree keeps its rectangle; its children are all dropped.
    auto empty = demoQuadTree();
    empty->optimize();
    EXPECT_EQ(empty->rect(), (gfx::Rect{0, 0, 1024, 1024}));
    EXPECT_TRUE(empty->children().empty());
    EXPECT_EQ(empty->description(), "0\n");
}

TEST(HVQuadTreeNode, OptimizeKeepsAllFourChildrenWhenNoneIsEmpty) {
    auto root = std::make_unique<HVQuadTreeNode>(gfx::Rect{0, 0, 100, 100});
    root->subdivideToDepth(1);
    for (gfx::Point p : {gfx::Point{10, 10}, {60, 10}, {10, 60}, {60, 60}})
        ASSERT_TRUE(root->addObjectGL(pointAt(p.x, p.y)));
    root->optimize();
    EXPECT_EQ(root->children().size(), 4u);
    EXPECT_EQ(root->rect(), (gfx::Rect{10, 10, 50, 50}));
}

TEST(HVQuadTreeNode, RemovalLeavesTheNodeAndASecondRemovalFails) {
    auto root = demoQuadTree();
    auto pin = pointAt(100, 100);
    auto other = pointAt(700, 700);
    ASSERT_TRUE(root->addObjectGL(pin));
    ASSERT_TRUE(root->addObjectGL(other));
    root->optimize();
    std::size_t nodes = root->allNodes().size();
    EXPECT_TRUE(root->removeObjectGL(pin.get()));
    EXPECT_EQ(root->allNodes().size(), nodes); // the leaf stays, now empty
    EXPECT_FALSE(root->removeObjectGL(pin.get()));
    EXPECT_EQ(root->allObjectsCount(), 1u);
    // After optimisation a later pin is only taken where a shrunk rectangle holds it.
    EXPECT_FALSE(root->addObjectGL(pointAt(50, 900)));
    EXPECT_TRUE(root->addObjectGL(pointAt(400, 400)));
}

TEST(HVQuadTreeNode, AddingTheSameObjectTwiceStoresItOnce) {
    auto root = demoQuadTree();
    auto object = boxAt({0, 0, 512, 1024});
    EXPECT_TRUE(root->addObjectGL(object));
    EXPECT_TRUE(root->addObjectGL(object));
    EXPECT_EQ(root->allObjectsCount(), 1u);
}

} // namespace
