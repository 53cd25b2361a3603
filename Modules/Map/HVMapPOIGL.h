// The sprite of one point of interest: a normal and a selected image of its type, standing at the point's
// place at the booths' height.
#pragma once

#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVSprite3DGL.h"

#include <memory>

class HVImageGL;
class HVMapPOI;
class HVTextureGL;

class HVMapPOIGL : public HVSprite3DGL, public HVMapWaypointGLProtocol {
public:
    // Both images made, the normal one shown, the matrix a translation by (0, 0, z).
    explicit HVMapPOIGL(double z = 0);
    ~HVMapPOIGL() override;

    // Moves the sprite by the waypoint's position (set once, right after creation).
    const std::shared_ptr<HVMapWaypointProtocol>& waypoint() const override { return waypoint_; }
    void setWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint) override;
    // The waypoint when it is a point of interest.
    const std::shared_ptr<HVMapPOI>& poi() const { return poi_; }

    bool selected() const override { return selected_; }
    // Shows the selected image when selected.
    void setSelected(bool selected) override;

    gfx::Size size() const { return size_; }
    void setSize(gfx::Size size);
    const std::shared_ptr<HVTextureGL>& texture() const { return texture_; }
    void setTexture(std::shared_ptr<HVTextureGL> texture);
    const std::shared_ptr<HVTextureGL>& textureSelected() const { return textureSelected_; }
    void setTextureSelected(std::shared_ptr<HVTextureGL> texture);
    const std::shared_ptr<HVImageGL>& imageUnselected() const { return imageUnselected_; }
    const std::shared_ptr<HVImageGL>& imageSelected() const { return imageSelected_; }

private:
    std::shared_ptr<HVMapWaypointProtocol> waypoint_;
    std::shared_ptr<HVMapPOI> poi_;
    bool selected_ = false;
    std::shared_ptr<HVImageGL> imageUnselected_, imageSelected_;
    std::shared_ptr<HVTextureGL> texture_, textureSelected_;
    gfx::Size size_;
};
