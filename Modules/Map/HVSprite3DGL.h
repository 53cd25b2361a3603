// A drawable that stands at a place of the map and is drawn flat on the screen, whatever the camera: its
// place is projected with the sprite pass's world-to-screen matrix and its image is centred there.
#pragma once

#include "Modules/Map/HVObjectGL.h"

#include <memory>

class HVImageGL;

class HVSprite3DGL : public HVObjectGL {
public:
    HVSprite3DGL();
    ~HVSprite3DGL() override;

    // The pass: keeps the world-to-screen matrix for every sprite drawn until classEndDraw, and sets the
    // image state. One pass at a time, on the main thread.
    static void beginDrawWithMatrix3dTo2d(const _HVMatrix4& matrix3dTo2d);
    static void classEndDraw();
    static const _HVMatrix4& passMatrix();

    const std::shared_ptr<HVImageGL>& image() const { return image_; }
    void setImage(std::shared_ptr<HVImageGL> image) { image_ = std::move(image); }
    // The screen point (and depth) of the last draw.
    const _HVVector3& screenPos() const { return screenPos_; }

    // Projects the place and moves the origin to the image's top-left corner; endDraw pops.
    void beginDraw() override;
    void endDraw() override;
    void draw() override;
    // Whether the image's rectangle at the last drawn place holds the screen point; never when hidden.
    virtual bool containsPoint(gfx::Point point) const;

protected:
    // The place of the sprite (its matrix's translation) through the pass matrix, divided by w.
    _HVVector3 projectedPlace() const;
    // For sprites that draw themselves: where the last draw put them.
    void setScreenPos(const _HVVector3& position) { screenPos_ = position; }

private:
    std::shared_ptr<HVImageGL> image_;
    _HVVector3 screenPos_{};
};
