// The eye: its matrix places the camera in the map (eye to world); the map view takes its inverse as the
// view matrix. Zoom and heading are cached until the matrix changes.
#pragma once

#include "Modules/Map/HVObjectGL.h"

class HVCameraGL : public HVObjectGL {
public:
    HVCameraGL() = default;

    void setMatrix(const _HVMatrix4& matrix) override;
    void setInvMatrix(const _HVMatrix4& invMatrix) override;

    // 1 / length of the image of the x axis: a camera spanning more map units per eye unit zooms out.
    float scale() const;
    // The heading of a tilted camera in radians, from the x and y of its z axis; 0 for an untilted one.
    float rotationZ() const;

    bool scaleDirty() const { return scaleDirty_; }
    bool rotationZDirty() const { return rotationZDirty_; }
    // The matrix changed since the map view last looked; the view reads and clears it.
    bool updated() const { return updated_; }
    void setUpdated(bool updated) { updated_ = updated; }

private:
    void changed();

    mutable float scale_ = 1;
    mutable float rotationZ_ = 0;
    mutable bool scaleDirty_ = true;
    mutable bool rotationZDirty_ = true;
    bool updated_ = false;
};
