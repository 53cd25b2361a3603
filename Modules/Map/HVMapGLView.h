// The view that draws one floor plan with OpenGL ES 1.1. It owns its context and framebuffers, the
// render-on-demand loop that a display link drives and the read-back of each frame, and three parts it
// routes work to: the camera (HVMapCamera) that gestures, framing and the user's heading move, the plan's
// tile pyramid (HVMapTilePyramid), and the scene over the plan (HVMapScene). Also the user's position and
// heading, and the route search between two ends.
#pragma once

#include "Base/Network/HVFileLoader.h"
#include "Modules/Map/HVMapCamera.h"
#include "Modules/Map/HVMapScene.h"
#include "Modules/Map/HVMapTilePyramid.h"
#include "Modules/Map/HVMatrix4.h"
#include "Modules/Map/HVTextureManagerGL.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/GL/Forward.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ZoomInput.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class HVExhibitorLocation;
class HVMap;
class HVMapBoothGL;
class HVMapPOIGL;
class HVMapPin;
class HVMapPinGL;
class HVSprite3DGL;
class HVTextureGL;
class HVMapWaypointProtocol;
class HVPathFindingDelegate;
class FanloMenuItem;

namespace fnd {
class Operation;
class OperationQueue;
} // namespace fnd

namespace ui {
class GestureRecognizer;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class RotationGestureRecognizer;
class TapGestureRecognizer;
} // namespace ui

class HVMapGLView : public ui::View, public HVTextureManagerGLDelegate, public ui::ZoomTarget {
public:
    // Fully set up (context, framebuffer names, camera, gestures), showing nothing; storage comes at layout.
    explicit HVMapGLView(const gfx::Rect& frame);
    ~HVMapGLView() override;

    std::string className() const override { return "HVMapGLView"; }
    void layoutSubviews() override;
    void didMoveToSuperview() override;

    // The display link's call at every refresh: renders and presents a frame when something changed.
    void draw();
    // Asks for a frame at the next tick.
    void redraw() { needsRedraw_ = true; }
    // Frames the zone (map units) in the visible area with the margin (points) around it, as large as the
    // zoom limits allow, when the view frames its content, and redraws; in 3D the camera stays.
    void redrawZone(const gfx::Rect& zone, double margin);
    // Answers whether a frame is due now. When not, it notices changes (camera or marker moving, pins or
    // route changing) and sets the flag for the next tick: a change is drawn one tick after it is noticed.
    bool needsRedraw();
    // Clears to transparent black and presents; nothing while there is no backing storage.
    void clear();
    // The frame shown now, upright at the view's scale; none before the first frame.
    gfx::ImagePtr screenshot() const;

    // The rendering context and its framebuffers.
    const std::shared_ptr<gl::Context>& context() const { return context_; }
    // Makes the view's context current; false when it has none or the driver refuses, and then no GL call
    // may follow (the thread is left with no context current).
    bool makeCurrent();
    int backingWidth() const { return backingWidth_; }
    int backingHeight() const { return backingHeight_; }
    double contentScaleFactor() const { return contentScale_; }
    // The screen's scale (1 or 2) by default; a change reallocates the storage at the next layout.
    void setContentScaleFactor(double scale);
    std::uint32_t defaultFramebuffer() const { return defaultFramebuffer_; }
    std::uint32_t colorRenderbuffer() const { return colorRenderbuffer_; }
    std::uint32_t depthRenderbuffer() const { return depthRenderbuffer_; }
    std::uint32_t sampleFramebuffer() const { return sampleFramebuffer_; }
    std::uint32_t sampleColorRenderbuffer() const { return sampleColorRenderbuffer_; }
    std::uint32_t sampleDepthRenderbuffer() const { return sampleDepthRenderbuffer_; }
    bool multiSampling() const { return multiSampling_; }
    // A change asks for a new layout, which reallocates the storage. Without multisampled framebuffers in
    // the driver, drawing goes on without them.
    void setMultiSampling(bool multiSampling);

    // The camera: the eye, the matrices, the zoom limits and the visible area.
    HVMapCamera& camera() { return camera_; }
    const HVMapCamera& camera() const { return camera_; }
    bool mode3D() const;
    // A change places the camera again for the new mode (when a map is shown); the scene stays.
    void setMode3D(bool mode3D);
    // Set while a gesture tilts the 3D camera (two fingers side by side).
    bool tiltMode() const { return tiltMode_; }
    void setTiltMode(bool tilt) { tiltMode_ = tilt; }
    // A gesture ended: the next tick brings the plan back into view, animated.
    bool fixBoundsAnimated() const { return fixBoundsAnimated_; }

    // Showing a map: the scene is reset now and built at the next turn of the main queue (tiles, booths and
    // their groups, the pins, then the points of interest once their type images have answered).
    void displayMap(std::shared_ptr<HVMap> map, std::vector<std::shared_ptr<HVMapPin>> pins);
    // Whether the scene of the shown map has been built.
    bool sceneBuilt() const;
    // The zoom limits for the plan, then the camera's home for the current mode.
    void resetView();

    // The shown map and what it brings.
    const std::shared_ptr<HVMap>& map() const { return map_; }
    void setMap(std::shared_ptr<HVMap> map) { map_ = std::move(map); }
    double wallHeight() const { return wallHeight_; }
    void setWallHeight(double height) { wallHeight_ = height; }
    const std::shared_ptr<HVFileLoader>& fileLoader() const { return fileLoader_; }
    // A new loader brings a new texture manager bound to this view's context, this view its delegate.
    void setFileLoader(std::shared_ptr<HVFileLoader> loader);
    const std::shared_ptr<HVTextureManagerGL>& textureManager() const { return textureManager_; }
    // A texture arrived: it shows at the next tick.
    void textureManagerDidLoadTexture(const std::shared_ptr<HVTextureGL>& texture) override;

    // The plan's tile pyramid; its cells go into the quad tree.
    HVMapTilePyramid& tiles() { return tiles_; }
    const HVMapTilePyramid& tiles() const { return tiles_; }
    void addTiles();

    // The scene over the plan: the quad tree, booths, pins, points of interest and the route's drawables.
    HVMapScene& scene() { return scene_; }
    const HVMapScene& scene() const { return scene_; }
    // The map screen's requests, routed to the scene: a pin added (joining the scene once it is built) or
    // removed, the sprites of the type at that index of the scene's types shown or hidden.
    void addPin(std::shared_ptr<HVMapPin> pin);
    void removePin(const std::shared_ptr<HVMapPin>& pin);
    void showPOIType(std::uint64_t index);
    void hidePOIType(std::uint64_t index);

    // Geolocation: 0 off, 1 the marker shows the position, 2 the map also turns with the heading.
    std::uint64_t geolocMode() const { return geolocMode_; }
    void setGeolocMode(std::uint64_t mode);
    // In plan fractions: (0, 0) the plan's origin, (1, 1) its far corner.
    gfx::Point userPosition() const { return userPosition_; }
    void setUserPosition(gfx::Point position);
    double userHeading() const { return userHeading_; }
    void setUserHeading(double degrees);
    // Hides the marker and forgets the last position and heading, so that the next ones count as new.
    void resetUserPosition();
    const _HVVector3& userPositionMap() const { return userPositionMap_; }
    const std::shared_ptr<HVSprite3DGL>& userPositionGL() const { return userPositionGL_; }

    // Gestures (their handlers come with the gesture support).
    const std::shared_ptr<ui::PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGestureRecognizer() const { return tap_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& doubleTapGestureRecognizer() const {
        return doubleTap_;
    }
    const std::shared_ptr<ui::PinchGestureRecognizer>& pinchGestureRecognizer() const { return pinch_; }
    const std::shared_ptr<ui::RotationGestureRecognizer>& rotationGestureRecognizer() const {
        return rotation_;
    }
    virtual void handlePan(ui::GestureRecognizer& recognizer);
    virtual void handleTap(ui::GestureRecognizer& recognizer);
    virtual void handleDoubleTap(ui::GestureRecognizer& recognizer);
    virtual void handlePinch(ui::GestureRecognizer& recognizer);
    virtual void handleRotation(ui::GestureRecognizer& recognizer);
    bool shouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other);
    // A wheel's, a touchpad's or the keyboard's zoom: one step of a pinch about the location, which then
    // ends, so the plan's fit comes back as after a pinch.
    bool zoomBy(double scale, gfx::Point location) override;
    // The camera keeps the plan in view (see HVMapCamera::fixBounds); a frame is asked for when it moved.
    void fixBoundsAnimated(bool animated);

    // What the map screen hears; each is tested before it is called.
    std::function<void(const std::shared_ptr<HVMapBoothGL>&)> onSelectBoothGL;
    std::function<void(const std::shared_ptr<HVMapPinGL>&)> onSelectPinGL;
    std::function<void(const std::shared_ptr<HVMapPOIGL>&)> onSelectPOIGL;
    std::function<void(const std::shared_ptr<HVExhibitorLocation>&)> onSelectExhibitorLocation;
    std::function<void()> onClearSelection;
    std::function<void(const std::vector<std::shared_ptr<FanloMenuItem>>&)> onAddPOIsMenu;
    std::function<void()> onGeolocPan;
    std::function<void()> onGeolocRotation;

    // Route ends on this map, each with its flag; a change of either starts a new search (and cancels those
    // under way). The same end again changes nothing.
    const std::shared_ptr<HVMapWaypointProtocol>& startWaypoint() const { return startWaypoint_; }
    void setStartWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint);
    const std::shared_ptr<HVMapWaypointProtocol>& destWaypoint() const { return destWaypoint_; }
    void setDestWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint);
    // An end where the route comes from or goes on to another map: its flag is a tappable previous-map or
    // next-map flag, made anew even for the current end (which starts no search).
    void setPrevWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint, std::function<void()> onTouch);
    void setNextWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint, std::function<void()> onTouch);
    void updatePathFinding();
    // The map's obstacle grid, drawn with this view's context; none when it cannot be made.
    std::optional<std::vector<std::uint8_t>> generatePathFindingMap();
    // One search at a time runs here.
    fnd::OperationQueue& pathFindingOperationQueue() { return *pathFindingOperationQueue_; }
    // The search queued last, while it exists: whether it is waiting, running or done.
    std::weak_ptr<fnd::Operation> lastPathFinding() const { return lastPathFinding_; }
    bool autozoomOnPathFinding() const { return autozoomOnPathFinding_; }
    void setAutozoomOnPathFinding(bool autozoom) { autozoomOnPathFinding_ = autozoom; }
    // The route found last, in grid cells, for the route ribbon; none while there is no route.
    const std::optional<std::vector<gfx::Point>>& path() const { return path_; }
    // A search's outcomes, on the main thread.
    virtual void pathFindingDidFindPath(const std::vector<gfx::Point>& path);
    virtual void pathFindingDidNotFindAnyPath();
    virtual void pathFindingNotEnoughMemory();

    // Memory runs low: textures of what is off screen are released (they reload when needed).
    void didReceiveMemoryWarningNotification();

    // The framebuffer status as the log names it.
    static const char* framebufferStatusName(std::uint32_t status);

protected:
    // The steps of a frame, routed to the tile pyramid and the scene; each runs with the context current.
    virtual void drawTiles();
    virtual void drawBooths();
    virtual void drawPath();
    // Flat on the screen, after the scene, with the ortho projection loaded and the sprite pass begun.
    virtual void drawPOIs();
    virtual void drawPins();
    virtual void drawWaypointIndicators();
    virtual void drawUserPosition();
    // Asked by needsRedraw: every pin's look at each tick, the route ribbon while no frame is due.
    virtual bool updatePins();
    virtual bool updatePath();
    // Releases the textures of the tiles and booth icons that are not on screen.
    virtual void flushOffscreenTextures();

    // Renders one frame and shows it.
    void renderFrame();
    void present();
    void updateVisibility();
    gfx::Size mapSize() const;

private:
    void bindFramebufferInUse();
    // The plan's extent (the larger of the map's and its booth layer's sizes) and the map's largest zoom
    // given to the camera.
    void fitCameraToPlan();
    // Drops the scene's drawables, textures and the texture manager; the context is current.
    void releaseScene();
    void buildScene(const std::vector<std::shared_ptr<HVMapPin>>& pins);
    bool multisampleInUse() const;

    // Context and framebuffers.
    std::shared_ptr<gl::Context> context_;
    double contentScale_ = 1;
    int backingWidth_ = 0, backingHeight_ = 0;
    std::uint32_t defaultFramebuffer_ = 0, colorRenderbuffer_ = 0, depthRenderbuffer_ = 0;
    std::uint32_t sampleFramebuffer_ = 0, sampleColorRenderbuffer_ = 0, sampleDepthRenderbuffer_ = 0;
    bool multiSampling_ = false;
    bool needsRedraw_ = false;
    // The frame read back, kept between frames: two buffers, one of which the layer may still show.
    struct FrameBuffer;
    std::unique_ptr<FrameBuffer> frames_[2];
    std::vector<std::uint32_t> readback_;
    // The frame image to write next, w x h pixels: one the layer does not show, or a new one (then
    // `made` is set, and its pixels are transparent black).
    const gfx::ImagePtr& writableFrame(int w, int h, bool* made = nullptr);
    bool readsBGRA_ = false;

    HVMapCamera camera_;
    bool tiltMode_ = false;
    bool fixBoundsAnimated_ = false;

    // Scene.
    std::shared_ptr<HVMap> map_;
    double wallHeight_ = 0;
    std::shared_ptr<HVFileLoader> fileLoader_;
    std::shared_ptr<HVTextureManagerGL> textureManager_;
    HVMapTilePyramid tiles_;
    HVMapScene scene_;

    // Geolocation.
    std::uint64_t geolocMode_ = 0;
    gfx::Point userPosition_;
    double userHeading_ = 0;
    _HVVector3 userPositionMap_;
    std::shared_ptr<HVSprite3DGL> userPositionGL_;

    // Gestures.
    std::shared_ptr<ui::PanGestureRecognizer> pan_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_, doubleTap_;
    std::shared_ptr<ui::PinchGestureRecognizer> pinch_;
    std::shared_ptr<ui::RotationGestureRecognizer> rotation_;
    bool gesturesAttached_ = false;

    // Route search.
    std::shared_ptr<HVMapWaypointProtocol> startWaypoint_, destWaypoint_;
    std::unique_ptr<fnd::OperationQueue> pathFindingOperationQueue_;
    std::shared_ptr<HVPathFindingDelegate> pathFindingRelay_;
    std::weak_ptr<fnd::Operation> lastPathFinding_;
    bool autozoomOnPathFinding_ = false;
    std::optional<std::vector<gfx::Point>> path_;

    fnd::ObserverToken memoryWarningObserver_;
};
