// What the map view looks through: the eye and its frustum, the projection of the view's rectangle, the
// matrices between map units and screen points, the zoom limits of the plan, and the moves that gestures,
// framing and the user's heading make. It knows the view only for its frame and bounds; asking for frames is
// the view's business, so moves answer whether anything changed.
#pragma once

#include "Modules/Map/HVMatrix4.h"
#include "Platform/UI/EdgeInsets.h"

#include <memory>

class HVCameraGL;
class HVFrustumGL;

namespace ui {
class View;
} // namespace ui

class HVMapCamera {
public:
    // The camera of the view, which outlives it (the view owns it).
    explicit HVMapCamera(const ui::View& view);
    ~HVMapCamera();
    HVMapCamera(const HVMapCamera&) = delete;
    HVMapCamera& operator=(const HVMapCamera&) = delete;

    // The eye: its matrix places it in the map; setting it is how the camera moves.
    const std::shared_ptr<HVCameraGL>& eye() const { return eye_; }
    HVFrustumGL& frustum() { return *frustum_; }
    bool mode3D() const { return mode3D_; }
    // Only the flag: placing the camera for the new mode is home()'s work.
    void setMode3D(bool mode3D) { mode3D_ = mode3D; }

    const _HVMatrix4& viewMatrix() const { return viewMatrix_; }
    // Stores the view matrix and marks the three derived matrices for recomputation.
    void setViewMatrix(const _HVMatrix4& viewMatrix);
    // The view matrix from where the eye is now.
    void followEye();
    const _HVMatrix4& projMatrix() const { return projMatrix_; }
    const _HVMatrix4& orthoMatrix() const { return orthoMatrix_; }
    const _HVMatrix4& invOrthoMatrix() const { return invOrthoMatrix_; }
    // projMatrix x viewMatrix; world to screen points; screen points to world. Cached until a new view
    // matrix.
    const _HVMatrix4& projViewMatrix();
    const _HVMatrix4& matrix3dTo2d();
    const _HVMatrix4& matrix2dTo3d();
    bool projViewMatrixDirty() const { return projViewMatrixDirty_; }
    bool matrix3dTo2dDirty() const { return matrix3dTo2dDirty_; }
    bool matrix2dTo3dDirty() const { return matrix2dTo3dDirty_; }
    // Recomputes the projection and ortho matrices from the view's frame, as each rendered frame does.
    void updateProjection();
    // Labels and icons are drawn turned when the camera has turned by more than a quarter turn.
    bool isRotated() const { return viewMatrix_.m11 < 0; }

    // Map units to screen points (z the depth) and back; the map point under a screen point at a height.
    _HVVector3 screenVectorfromWorldVector(const _HVVector3& world);
    _HVVector3 worldVectorFromScreenVector(const _HVVector3& screen);
    gfx::Point worldPointFromScreenPoint(gfx::Point screen, float z);

    // The plan's extent and the zoom limits: the scale that fits the extent whole into the visible area (1
    // for a plan without extent) and the largest the map allows.
    void fitExtent(double width, double height, double maximumScale);
    double maxWidth() const { return maxWidth_; }
    double maxHeight() const { return maxHeight_; }
    double minimumScale() const { return minimumScale_; }
    double maximumScale() const { return maximumScale_; }
    // What the screen lays over the map's edges (a translucent bar, a panel): the plan is fitted, filled,
    // kept in view and framed in the rest of the bounds, the visible area.
    const ui::EdgeInsets& visibleInsets() const { return visibleInsets_; }
    void setVisibleInsets(const ui::EdgeInsets& insets) { visibleInsets_ = insets; }
    gfx::Rect visibleArea() const;
    // The scale at which the plan fills the visible area with none of it left empty: the booths' labels
    // and the aisles read at it. Within the zoom limits.
    double fillScale() const;
    // Whether the 2D camera frames what it shows for reading (the map screen's choice): a plan starts
    // filling the visible area rather than fitted whole into it, and zones are framed. Off, the camera stays
    // at the fit.
    bool framesContent() const { return framesContent_; }
    void setFramesContent(bool frames) { framesContent_ = frames; }

    // The home for the current mode over the extent fitted last, and a new frustum.
    void home();
    // The plan's rectangle in screen points (the view matrix follows the eye first).
    gfx::Rect mapBounds();
    // 2D: zooms a plan smaller than the view up to the fit (the new minimum scale), centres a plan narrower
    // or shorter than the view and pulls edges that leave a gap back to the view's edges. Answers whether
    // the camera moved (not within 0.0001 points); never in 3D.
    bool fixBounds(bool animated);
    // 2D with a plan: moves, animated, to frame the zone (map units) with the margin (points) around it, as
    // large as the zoom limits allow and at most twice the filling scale.
    void frameZone(const gfx::Rect& zone, double margin);

    // The gestures' moves, from the eye where it is. A pan by the translation (points) under the location;
    // a tilt of a 3D camera by a vertical drag, dropped whole past the limits; a pinch by the scale about
    // the location (3D: nearer or farther within its heights); a turn by the angle (radians) about the
    // location; a double tap's zoom step at the location, in 2D within the zoom limits (answers whether
    // the bounds moved the camera after it).
    void pan(gfx::Point translation, gfx::Point location);
    void tilt(double dy);
    void pinch(double scale, gfx::Point location);
    void rotate(float angle, gfx::Point location);
    bool zoomStep(gfx::Point location);

    // The user at the point (map units): 3D turns about them so that the heading becomes the angle
    // (radians); 2D rebuilds the camera at that heading with the point kept in its place and the zoom.
    void headTo(float angle, const _HVVector3& user);
    // Moves, animated, to put the point back in the view's middle when it has left the central half.
    void keepInCentralHalf(const _HVVector3& point);

private:
    const ui::View& view_;
    std::shared_ptr<HVCameraGL> eye_;
    std::unique_ptr<HVFrustumGL> frustum_;
    bool mode3D_ = false;
    _HVMatrix4 viewMatrix_;
    _HVMatrix4 projMatrix_;
    _HVMatrix4 orthoMatrix_;
    _HVMatrix4 invOrthoMatrix_;
    _HVMatrix4 projViewMatrix_;
    _HVMatrix4 matrix3dTo2d_;
    _HVMatrix4 matrix2dTo3d_;
    bool projViewMatrixDirty_ = true, matrix3dTo2dDirty_ = true, matrix2dTo3dDirty_ = true;
    double maxWidth_ = 0, maxHeight_ = 0;
    double minimumScale_ = 0, maximumScale_ = 0;
    ui::EdgeInsets visibleInsets_;
    bool framesContent_ = false;
};
