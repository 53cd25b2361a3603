// The map view's route: the ribbon of the shown map, the two ends and their flags.
#include "Modules/Map/HVMapGLView.h"

#include "Base/Model/HVMapWaypointProtocol.h"
#include "Modules/Map/HVCameraGL.h"
#include "Modules/Map/HVImageGL.h"
#include "Modules/Map/HVMapPathGL.h"
#include "Modules/Map/HVMapWaypointIndicatorGL.h"
#include "Modules/Map/HVTextureGL.h"
#include "Platform/GL/Context.h"

#include <limits>

void HVMapGLView::makeFlagImages() {
    if (!context_ || !context_->makeCurrent())
        return;
    auto image = [](const char* name) {
        auto flag = std::make_shared<HVImageGL>();
        flag->setTexture(HVTextureGL::withPath(name));
        return flag;
    };
    startFlagImage_ = image("greenFlag");
    destFlagImage_ = image("redFlag");
    prevFlagImage_ = image("prevFlag");
    nextFlagImage_ = image("nextFlag");
}

void HVMapGLView::addPath() {
    if (map_ && context_ && context_->makeCurrent())
        pathGL_ = std::make_shared<HVMapPathGL>(*map_);
}

void HVMapGLView::resetPath() {
    makeCurrent();
    pathGL_.reset();
}

void HVMapGLView::drawPath() {
    if (!pathGL_)
        return;
    pathGL_->setScale(camera_.eye()->scale());
    pathGL_->setMaxHalfWidth(camera_.framesContent() ? HVMapPathGL::kAisleHalfWidth
                                            : std::numeric_limits<double>::infinity());
    HVMapPathGL::classBeginDraw();
    pathGL_->draw();
    HVMapPathGL::classEndDraw();
}

bool HVMapGLView::updatePath() {
    return pathGL_ && pathGL_->update();
}

void HVMapGLView::drawWaypointIndicators() {
    for (const auto* flag : {&startWaypointIndicatorGL_, &destWaypointIndicatorGL_})
        if (*flag && (*flag)->image())
            (*flag)->draw();
}

std::shared_ptr<HVMapWaypointIndicatorGL>
HVMapGLView::makeFlag(const std::shared_ptr<HVMapWaypointProtocol>& waypoint,
                      const std::shared_ptr<HVImageGL>& image, std::function<void()> onTouch) {
    redraw(); // the flag it replaces goes in any case
    if (!waypoint)
        return nullptr;
    auto flag = std::make_shared<HVMapWaypointIndicatorGL>(wallHeight_);
    flag->setWaypoint(waypoint);
    flag->setImage(image);
    flag->onTouchBlock = std::move(onTouch);
    return flag;
}

void HVMapGLView::setStartWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint) {
    if (waypoint == startWaypoint_)
        return;
    startWaypoint_ = std::move(waypoint);
    startWaypointIndicatorGL_ = makeFlag(startWaypoint_, startFlagImage_);
    updatePathFinding();
}

void HVMapGLView::setDestWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint) {
    if (waypoint == destWaypoint_)
        return;
    destWaypoint_ = std::move(waypoint);
    destWaypointIndicatorGL_ = makeFlag(destWaypoint_, destFlagImage_);
    updatePathFinding();
}

void HVMapGLView::setPrevWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint,
                                  std::function<void()> onTouch) {
    setStartWaypoint(waypoint);
    startWaypointIndicatorGL_ = makeFlag(waypoint, prevFlagImage_, std::move(onTouch));
}

void HVMapGLView::setNextWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint,
                                  std::function<void()> onTouch) {
    setDestWaypoint(waypoint);
    destWaypointIndicatorGL_ = makeFlag(waypoint, nextFlagImage_, std::move(onTouch));
}
