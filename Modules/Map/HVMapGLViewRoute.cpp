// The map view's route: the two ends, each with its flag in the scene, and the search between them, run on
// its own queue, whose outcome the route ribbon shows.
#include "Modules/Map/HVMapGLView.h"

#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapWaypointProtocol.h"
#include "Base/UI/SmallControls.h"
#include "Modules/Map/HVImageGL.h"
#include "Modules/Map/HVMapPathGL.h"
#include "Modules/Map/HVMapWaypointIndicatorGL.h"
#include "Modules/Map/HVPathFinding.h"
#include "Modules/Map/HVPathFindingGrid.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/LocalizedFormat.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/GL/Context.h"

#include <cmath>

// Hears a search on its thread and hands the outcome to the view on the main queue, if the view still exists.
class HVMapGLViewPathFindingRelay : public HVPathFindingDelegate {
public:
    // The view keeps this relay in pathFindingRelay_, so a strong pointer back would form a cycle
    // and neither would be freed.
    explicit HVMapGLViewPathFindingRelay(std::weak_ptr<HVMapGLView> view) : view_(std::move(view)) {}
    void pathFindingDidFindPath(const std::vector<gfx::Point>& path) override {
        // The path is copied into the block, since the search's reference need not outlive this
        // call. The weak view is copied too, so the block does not depend on the relay.
        fnd::RunLoop::main().post(view_, [view = view_, path] {
            if (auto v = view.lock())
                v->pathFindingDidFindPath(path);
        });
    }
    void pathFindingDidNotFindAnyPath() override {
        fnd::RunLoop::main().post(view_, [view = view_] {
            if (auto v = view.lock())
                v->pathFindingDidNotFindAnyPath();
        });
    }
    void pathFindingNotEnoughMemory() override {
        fnd::RunLoop::main().post(view_, [view = view_] {
            if (auto v = view.lock())
                v->pathFindingNotEnoughMemory();
        });
    }

private:
    std::weak_ptr<HVMapGLView> view_;
};


void HVMapGLView::setStartWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint) {
    // Compared by pointer: setting the same waypoint again neither remakes the flag nor restarts
    // the search.
    if (waypoint == startWaypoint_)
        return;
    startWaypoint_ = std::move(waypoint);
    scene_.startWaypointIndicatorGL() = scene_.makeFlag(startWaypoint_, scene_.startFlagImage());
    updatePathFinding();
}

void HVMapGLView::setDestWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint) {
    if (waypoint == destWaypoint_)
        return;
    destWaypoint_ = std::move(waypoint);
    scene_.destWaypointIndicatorGL() = scene_.makeFlag(destWaypoint_, scene_.destFlagImage());
    updatePathFinding();
}

void HVMapGLView::setPrevWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint,
                                  std::function<void()> onTouch) {
    // This must come first, because it puts up the ordinary flag, which the next line replaces
    // with the one that reacts to touch. When the waypoint is unchanged it returns early, yet the
    // flag still gets the new block.
    setStartWaypoint(waypoint);
    scene_.startWaypointIndicatorGL() = scene_.makeFlag(waypoint, scene_.prevFlagImage(), std::move(onTouch));
}

void HVMapGLView::setNextWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint,
                                  std::function<void()> onTouch) {
    // The same order as in setPrevWaypoint: the destination and its search first, then the flag
    // with the block.
    setDestWaypoint(waypoint);
    scene_.destWaypointIndicatorGL() = scene_.makeFlag(waypoint, scene_.nextFlagImage(), std::move(onTouch));
}

// Route search

void HVMapGLView::updatePathFinding() {
    // Cancelled before the ends are checked, so clearing one end also stops the search for the old
    // pair.
    pathFindingOperationQueue_->cancelAllOperations();
    // One waypoint used as both ends counts as no route: the stored path and the ribbon are
    // emptied, without an alert.
    if (!startWaypoint_ || !destWaypoint_ || startWaypoint_ == destWaypoint_) {
        path_.reset();
        if (scene_.pathGL())
            scene_.pathGL()->setPath(nullptr);
        redraw();
        return;
    }
    // A view not owned by a shared_ptr has no weak pointer to post with, so it gets no search.
    std::weak_ptr<HVMapGLView> weak = std::static_pointer_cast<HVMapGLView>(weak_from_this().lock());
    if (weak.expired())
        return;
    // The cells are fixed now; the grid is drawn on a later pass of the main queue.
    const std::optional<HVPathFindingFrame> frame = map_ ? HVPathFindingFrame::of(*map_) : std::nullopt;
    HVPathFindingCell start, dest;
    if (frame) {
        start = frame->cellOf(startWaypoint_->waypointPosition());
        dest = frame->cellOf(destWaypoint_->waypointPosition());
    }
    fnd::RunLoop::main().post(weak, [this, weak, start, dest] {
        std::optional<std::vector<std::uint8_t>> grid = generatePathFindingMap();
        const std::optional<HVPathFindingFrame> frame = map_ ? HVPathFindingFrame::of(*map_) : std::nullopt;
        // The search receives a bare pointer with a width and a height, so the sizes must agree: a
        // frame of 200 by 150 needs exactly 30000 bytes. A missing map or context ends in the same
        // message as a lack of memory.
        if (!grid || !frame || grid->size() != frame->width * frame->height) {
            pathFindingNotEnoughMemory();
            return;
        }
        if (!pathFindingRelay_)
            pathFindingRelay_ = std::make_shared<HVMapGLViewPathFindingRelay>(weak);
        auto search = std::make_shared<HVPathFinding>(start, dest, grid->data(), frame->width, frame->height,
                                                      std::uint64_t(frame->directions));
        // The delegate is set before the search is queued, since it may start on the queue's
        // thread at once.
        search->setDelegate(pathFindingRelay_);
        lastPathFinding_ = search;
        pathFindingOperationQueue_->addOperation(search);
    });
}

std::optional<std::vector<std::uint8_t>> HVMapGLView::generatePathFindingMap() {
    // The grid is drawn with GL, so the context has to be current before the call below.
    if (!map_ || !context_ || !context_->makeCurrent())
        return std::nullopt;
    return HVGeneratePathFindingMap(*map_, startWaypoint_.get(), destWaypoint_.get(), scene_.boothsGL());
}

void HVMapGLView::pathFindingDidFindPath(const std::vector<gfx::Point>& path) {
    // The view keeps one copy and the ribbon gets a new array of its own, so setPath sees a
    // different pointer and rebuilds even for an equal route.
    path_ = path;
    if (scene_.pathGL())
        scene_.pathGL()->setPath(std::make_shared<const std::vector<gfx::Point>>(path));
    // The ends are checked again because either may have been cleared while the search ran.
    if (autozoomOnPathFinding_ && startWaypoint_ && destWaypoint_) {
        const gfx::Point a = startWaypoint_->waypointPosition(), b = destWaypoint_->waypointPosition();
        // The zone spans the two ends, not the bends between them: (100, 400) and (300, 250) give
        // origin (100, 250) and size 200 by 150.
        redrawZone({std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)}, 50);
    } else {
        redraw();
    }
    // The flag skips the framing for one route only. buildScene lowers it when it has framed pins,
    // so that the first route found does not move the camera away from them.
    autozoomOnPathFinding_ = true;
}

void HVMapGLView::pathFindingDidNotFindAnyPath() {
    // Both the stored path and the ribbon are emptied before the alert, so the previous route does
    // not stay on the map.
    path_.reset();
    if (scene_.pathGL())
        scene_.pathGL()->setPath(nullptr);
    redraw();
    std::make_shared<HVAlertView>("", fnd::localizedString("map_pf_notfound"),
                                  fnd::localizedString("global_ok"), std::vector<std::string>{})
        ->show();
}

// Unlike the case above, this leaves the stored path and the ribbon as they are. An end that is
// gone by now appears in the message as an empty name.
void HVMapGLView::pathFindingNotEnoughMemory() {
    const std::string start = startWaypoint_ ? startWaypoint_->waypointName() : std::string();
    const std::string dest = destWaypoint_ ? destWaypoint_->waypointName() : std::string();
    const std::string message =
        fnd::formatLocalized(fnd::localizedString("map_pf_not_enough_memory"), start, dest);
    std::make_shared<HVAlertView>("", message, fnd::localizedString("global_ok"), std::vector<std::string>{})
        ->show();
}
