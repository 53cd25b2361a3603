// Showing a map: the view resets its camera, tile pyramid and scene at once and builds them at the next turn
// of the main queue (quad tree, tiles, booths and their groups, pins); the points of interest and the menu
// of their types follow once every type image has answered. Also the camera's home and zoom limits, and the
// screen's requests routed to the scene.
#include "Modules/Map/HVMapGLView.h"

#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/MapValues.h"
#include "Base/UI/HVMapPin.h"
#include "Modules/Map/HVQuadTreeNode.h"
#include "Platform/Foundation/RunLoop.h"

#include <algorithm>
#include <cmath>

// Showing a map
// ------------------------------------------------------------------------------------------------

void HVMapGLView::displayMap(std::shared_ptr<HVMap> map, std::vector<std::shared_ptr<HVMapPin>> pins) {
    // The scene's buffers and textures are released in the context that made them.
    makeCurrent();
    setStartWaypoint(nullptr);
    setDestWaypoint(nullptr);
    scene_.setQuadTreeNode(nullptr);
    map_ = std::move(map);
    wallHeight_ = map_ ? map_->wallHeightValue() : 0;
    resetUserPosition();
    resetView();
    tiles_.reset(scene_.quadTreeNode(), tiles_.vbo() && makeCurrent());
    scene_.reset();
    const std::uint64_t display = scene_.beginShowing();
    std::weak_ptr<HVMapGLView> weak = std::static_pointer_cast<HVMapGLView>(weak_from_this().lock());
    if (weak.expired()) { // not shared (a view on the stack in a test): build at once
        buildScene(pins);
        return;
    }
    fnd::RunLoop::main().post(weak, [this, display, pins = std::move(pins)] {
        if (display == scene_.showing())
            buildScene(pins);
    });
}

void HVMapGLView::buildScene(const std::vector<std::shared_ptr<HVMapPin>>& pins) {
    clear();
    const HVMapScene::QuadTreeRoot root =
        HVMapScene::quadTreeRootFor(camera_.maxWidth(), camera_.maxHeight(), map_ && map_->sizeValue());
    auto node = std::make_unique<HVQuadTreeNode>(root.rect);
    node->subdivideToDepth(root.depth);
    scene_.setQuadTreeNode(std::move(node));
    addTiles();
    scene_.addBooths();
    scene_.setBuilt();
    scene_.addPins(pins);
    scene_.addPendingPins();
    scene_.addPOIS();
    scene_.addPath();
    scene_.quadTreeNode()->optimize();
    if (!pins.empty()) {
        gfx::Rect zone{pins.front()->position(), gfx::Size{}};
        for (const auto& pin : pins)
            zone = HVQuadTreeNode::unionRect(zone, gfx::Rect{pin->position(), gfx::Size{}});
        redrawZone(zone, 75);
    }
    autozoomOnPathFinding_ = pins.empty();
    redraw();
}

// Camera and zoom limits
// ------------------------------------------------------------------------------------------------

void HVMapGLView::fitCameraToPlan() {
    const gfx::Size plan = mapSize();
    gfx::Size layer;
    if (map_)
        if (auto booths = map_->booths())
            layer = mapSizeFromValue(booths->size()).value_or(gfx::Size{});
    camera_.fitExtent(std::max(plan.width, layer.width), std::max(plan.height, layer.height),
                      map_ ? map_->maxzoomValue() : 0);
}

void HVMapGLView::resetView() {
    fitCameraToPlan();
    camera_.home();
    redraw();
}

// The screen's requests
// ------------------------------------------------------------------------------------------------

bool HVMapGLView::sceneBuilt() const {
    return scene_.built();
}

void HVMapGLView::addPin(std::shared_ptr<HVMapPin> pin) {
    scene_.addPin(std::move(pin));
}

void HVMapGLView::removePin(const std::shared_ptr<HVMapPin>& pin) {
    scene_.removePin(pin);
}

void HVMapGLView::showPOIType(std::uint64_t index) {
    scene_.setPOITypeHidden(index, false);
}

void HVMapGLView::hidePOIType(std::uint64_t index) {
    scene_.setPOITypeHidden(index, true);
}
