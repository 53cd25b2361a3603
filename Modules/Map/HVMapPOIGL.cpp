/*
 * Keeps a sprite showing one of two images that both exist from construction. Size goes to both
 * and each texture to its own, whichever is shown, so selecting only swaps the image. Each setter
 * ignores a value it already holds.
 */
#include "Modules/Map/HVMapPOIGL.h"

#include "Base/Model/HVMapPOI.h"
#include "Modules/Map/HVImageGL.h"
#include "Modules/Map/HVTextureGL.h"

HVMapPOIGL::HVMapPOIGL(double z)
    : imageUnselected_(std::make_shared<HVImageGL>()), imageSelected_(std::make_shared<HVImageGL>()) {
    setSceneKind(HVSceneKind::POI);
    setImage(imageUnselected_);
    setMatrix(HVMatrix4MakeTranslation(0, 0, float(z)));
}

HVMapPOIGL::~HVMapPOIGL() = default;

void HVMapPOIGL::setWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint) {
    if (waypoint == waypoint_)
        return;
    waypoint_ = std::move(waypoint);
    poi_ = std::dynamic_pointer_cast<HVMapPOI>(waypoint_);
    if (!waypoint_)
        return;
    const gfx::Point p = waypoint_->waypointPosition();
    // Multiplied onto the current matrix, which keeps the constructor's z. A second waypoint would
    // add to the first: (10, 5) and then (20, 5) end at (30, 10).
    setMatrix(matrix() * HVMatrix4MakeTranslation(float(p.x), float(p.y), 0));
}

void HVMapPOIGL::setSelected(bool selected) {
    if (selected == selected_)
        return;
    selected_ = selected;
    setImage(selected ? imageSelected_ : imageUnselected_);
}

void HVMapPOIGL::setSize(gfx::Size size) {
    if (size == size_)
        return;
    size_ = size;
    imageUnselected_->setSize(size);
    imageSelected_->setSize(size);
}

void HVMapPOIGL::setTexture(std::shared_ptr<HVTextureGL> texture) {
    if (texture == texture_)
        return;
    texture_ = std::move(texture);
    imageUnselected_->setTexture(texture_);
}

void HVMapPOIGL::setTextureSelected(std::shared_ptr<HVTextureGL> texture) {
    if (texture == textureSelected_)
        return;
    textureSelected_ = std::move(texture);
    imageSelected_->setTexture(textureSelected_);
}
