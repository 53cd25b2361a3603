// The view that draws one floor plan with OpenGL ES 1.1: its own context and framebuffers, the camera and
// frustum, the quad tree of the scene, projections and conversions between screen points and map units,
// the render-on-demand loop that a display link drives, and the user's position and heading.
#pragma once

#include "Base/Network/HVFileLoader.h"
#include "Modules/Map/HVMatrix4.h"
#include "Modules/Map/HVTextureManagerGL.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/GL/Forward.h"
#include "Platform/UI/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class HVCameraGL;
class HVExhibitorLocation;
class HVFrustumGL;
class HVMap;
class HVFontGL;
class HVMapBoothGL;
class HVMapBoothsGroupGL;
class HVMapPOIGL;
class HVMapPinGL;
class HVMapTileGL;
class HVTextureGL;
class HVMapWaypointProtocol;
class HVPathFindingDelegate;
class HVObjectGL;
class HVQuadTreeNode;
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

class HVMapGLView : public ui::View, public HVFileLoaderDelegate, public HVTextureManagerGLDelegate {
public:
    // Fully set up (context, framebuffer names, camera, gestures), showing nothing; storage comes at layout.
    explicit HVMapGLView(const gfx::Rect& frame);
    ~HVMapGLView() override;

    std::string className() const override { return "HVMapGLView"; }
    void layoutSubviews() override;

    // The display link's call at every refresh: renders and presents a frame when something changed.
    void draw();
    // Asks for a frame at the next tick.
    void redraw() { m_needsRedraw = true; }
    // Kept for the callers that name a zone; the whole view is redrawn anyway, so it does nothing.
    void redrawZone(const gfx::Rect& zone, double margin);
    // Answers whether a frame is due now. When not, it notices changes (camera or marker moving, pins or
    // route changing) and sets the flag for the next tick: a change is drawn one tick after it is noticed.
    bool needsRedraw();
    // Clears to transparent black and presents; nothing while there is no backing storage.
    void clear();

    // The rendering context and its framebuffers.
    const std::shared_ptr<gl::Context>& context() const { return m_context; }
    int backingWidth() const { return m_backingWidth; }
    int backingHeight() const { return m_backingHeight; }
    double contentScaleFactor() const { return m_contentScale; }
    // The screen's scale (1 or 2) by default; a change reallocates the storage at the next layout.
    void setContentScaleFactor(double scale);
    std::uint32_t defaultFramebuffer() const { return m_defaultFramebuffer; }
    std::uint32_t colorRenderbuffer() const { return m_colorRenderbuffer; }
    std::uint32_t depthRenderbuffer() const { return m_depthRenderbuffer; }
    std::uint32_t sampleFramebuffer() const { return m_sampleFramebuffer; }
    std::uint32_t sampleColorRenderbuffer() const { return m_sampleColorRenderbuffer; }
    std::uint32_t sampleDepthRenderbuffer() const { return m_sampleDepthRenderbuffer; }
    bool multiSampling() const { return m_multiSampling; }
    // A change asks for a new layout, which reallocates the storage. Without multisampled framebuffers in
    // the driver, drawing goes on without them.
    void setMultiSampling(bool multiSampling);

    // Camera, matrices and zoom.
    const std::shared_ptr<HVCameraGL>& camera() const { return m_camera; }
    HVFrustumGL& frustum() { return *m_frustum; }
    bool mode3D() const { return m_mode3D; }
    void setMode3D(bool mode3D);
    const _HVMatrix4& viewMatrix() const { return m_viewMatrix; }
    // Stores the view matrix and marks the three derived matrices for recomputation.
    void setViewMatrix(const _HVMatrix4& viewMatrix);
    const _HVMatrix4& projMatrix() const { return m_projMatrix; }
    const _HVMatrix4& orthoMatrix() const { return m_orthoMatrix; }
    const _HVMatrix4& invOrthoMatrix() const { return m_invOrthoMatrix; }
    // projMatrix x viewMatrix; world to screen points; screen points to world. Cached until a new view
    // matrix.
    const _HVMatrix4& projViewMatrix();
    const _HVMatrix4& matrix3dTo2d();
    const _HVMatrix4& matrix2dTo3d();
    bool projViewMatrixDirty() const { return m_projViewMatrixDirty; }
    bool matrix3dTo2dDirty() const { return m_matrix3dTo2dDirty; }
    bool matrix2dTo3dDirty() const { return m_matrix2dTo3dDirty; }
    // Recomputes projMatrix, orthoMatrix and invOrthoMatrix from the frame, as each rendered frame does.
    void updateProjection();
    // Labels and icons are drawn turned when the camera has turned by more than a quarter turn.
    bool isRotated() const { return m_viewMatrix.m11 < 0; }

    double maxWidth() const { return m_maxWidth; }
    void setMaxWidth(double width) { m_maxWidth = width; }
    double maxHeight() const { return m_maxHeight; }
    void setMaxHeight(double height) { m_maxHeight = height; }
    double minimumScale() const { return m_minimumScale; }
    void setMinimumScale(double scale) { m_minimumScale = scale; }
    double maximumScale() const { return m_maximumScale; }
    void setMaximumScale(double scale) { m_maximumScale = scale; }
    bool tiltMode() const { return m_tiltMode; }
    void setTiltMode(bool tilt) { m_tiltMode = tilt; }
    bool fixBoundsAnimated() const { return m_fixBoundsAnimated; }
    void setFixBoundsAnimated(bool fix) { m_fixBoundsAnimated = fix; }

    // Conversions: map units to screen points (z the depth) and back; the map point under a screen point at a
    // height.
    _HVVector3 screenVectorfromWorldVector(const _HVVector3& world);
    _HVVector3 worldVectorFromScreenVector(const _HVVector3& screen);
    gfx::Point worldPointFromScreenPoint(gfx::Point screen, float z);

    // The scene.
    const std::shared_ptr<HVMap>& map() const { return m_map; }
    void setMap(std::shared_ptr<HVMap> map) { m_map = std::move(map); }
    double wallHeight() const { return m_wallHeight; }
    void setWallHeight(double height) { m_wallHeight = height; }
    const std::shared_ptr<HVFileLoader>& fileLoader() const { return m_fileLoader; }
    // A new loader brings a new texture manager bound to this view's context, this view its delegate.
    void setFileLoader(std::shared_ptr<HVFileLoader> loader);
    const std::shared_ptr<HVTextureManagerGL>& textureManager() const { return textureManager_; }
    // A texture arrived: it shows at the next tick.
    void textureManagerDidLoadTexture(const std::shared_ptr<HVTextureGL>& texture) override;

    // The plan's tile pyramid: one cell of level 0 for every 256 map units, put in the quad tree.
    void addTiles();
    void resetTiles();
    const std::vector<std::shared_ptr<HVMapTileGL>>& tilesGL() const { return tilesGL_; }
    // Tile textures wanted by the last frame without pixels, and those whose download is asked for.
    const std::vector<std::shared_ptr<HVTextureGL>>& tilesTexturesGLToLoad() const {
        return tilesTexturesGLToLoad_;
    }
    const std::unordered_set<std::shared_ptr<HVTextureGL>>& tilesTexturesGLLoading() const {
        return tilesTexturesGLLoading_;
    }
    // The level that the camera's scale alone calls for, capped at the last level.
    std::uint64_t tileLOD();
    // The level a cell is drawn at for its shortest side on the screen, in points.
    static std::uint64_t tileLevelForEdge(float edge, double screenScale, std::uint64_t lodsCount);
    HVQuadTreeNode* quadTreeNode() const { return m_quadTreeNode.get(); }
    void setQuadTreeNode(std::unique_ptr<HVQuadTreeNode> root);
    // What the last rendered frame found in the visible nodes, by kind.
    const std::vector<HVObjectGL*>& tilesGLOnScreen() const { return m_tilesGLOnScreen; }
    const std::vector<HVObjectGL*>& boothsGLOnScreen() const { return m_boothsGLOnScreen; }
    const std::vector<HVObjectGL*>& boothsGroupsGLOnScreen() const { return m_boothsGroupsGLOnScreen; }
    const std::vector<HVObjectGL*>& poisGLOnScreen() const { return m_poisGLOnScreen; }
    const std::vector<HVObjectGL*>& pinsGLOnScreen() const { return m_pinsGLOnScreen; }
    std::uint32_t tilesVBO() const { return m_tilesVBO; }
    void setTilesVBO(std::uint32_t name) { m_tilesVBO = name; }
    std::uint32_t boothsIconVBO() const { return m_boothsIconVBO; }
    void setBoothsIconVBO(std::uint32_t name) { m_boothsIconVBO = name; }
    // The label font: the booths' font with the map's alphabet, at this view's scale, made at first use.
    const std::shared_ptr<HVFontGL>& font();
    // The booths of the scene and their groups (the scene puts both in the quad tree).
    const std::vector<std::shared_ptr<HVMapBoothGL>>& boothsGL() const { return boothsGL_; }
    void setBoothsGL(std::vector<std::shared_ptr<HVMapBoothGL>> booths) { boothsGL_ = std::move(booths); }
    const std::vector<std::shared_ptr<HVMapBoothsGroupGL>>& boothsGroupsGL() const { return boothsGroupsGL_; }
    void setBoothsGroupsGL(std::vector<std::shared_ptr<HVMapBoothsGroupGL>> groups) {
        boothsGroupsGL_ = std::move(groups);
    }
    // The unit quad that every booth icon is drawn with, made once.
    std::uint32_t makeBoothsIconVBO();
    // Fill colours of booths with a highlighted exhibitor and with one in the visit plan (ARGB).
    std::uint32_t colorHighlighted() const { return m_colorHighlighted; }
    std::uint32_t colorVisit() const { return m_colorVisit; }

    // Geolocation: 0 off, 1 the marker shows the position, 2 the map also turns with the heading.
    std::uint64_t geolocMode() const { return m_geolocMode; }
    void setGeolocMode(std::uint64_t mode);
    // In plan fractions: (0, 0) the plan's origin, (1, 1) its far corner.
    gfx::Point userPosition() const { return m_userPosition; }
    void setUserPosition(gfx::Point position);
    double userHeading() const { return m_userHeading; }
    void setUserHeading(double degrees);
    // Hides the marker and forgets the last position and heading, so that the next ones count as new.
    void resetUserPosition();
    const _HVVector3& userPositionMap() const { return m_userPositionMap; }
    const std::shared_ptr<HVObjectGL>& userPositionGL() const { return m_userPositionGL; }

    // Gestures (their handlers come with the gesture support).
    const std::shared_ptr<ui::PanGestureRecognizer>& panGestureRecognizer() const { return m_pan; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGestureRecognizer() const { return m_tap; }
    const std::shared_ptr<ui::TapGestureRecognizer>& doubleTapGestureRecognizer() const {
        return m_doubleTap;
    }
    const std::shared_ptr<ui::PinchGestureRecognizer>& pinchGestureRecognizer() const { return m_pinch; }
    const std::shared_ptr<ui::RotationGestureRecognizer>& rotationGestureRecognizer() const {
        return m_rotation;
    }
    virtual void handlePan(ui::GestureRecognizer& recognizer);
    virtual void handleTap(ui::GestureRecognizer& recognizer);
    virtual void handleDoubleTap(ui::GestureRecognizer& recognizer);
    virtual void handlePinch(ui::GestureRecognizer& recognizer);
    virtual void handleRotation(ui::GestureRecognizer& recognizer);
    bool shouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other);

    // What the map screen hears; each is tested before it is called.
    std::function<void(const std::shared_ptr<HVMapBoothGL>&)> onSelectBoothGL;
    std::function<void(const std::shared_ptr<HVMapPinGL>&)> onSelectPinGL;
    std::function<void(const std::shared_ptr<HVMapPOIGL>&)> onSelectPOIGL;
    std::function<void(const std::shared_ptr<HVExhibitorLocation>&)> onSelectExhibitorLocation;
    std::function<void()> onClearSelection;
    std::function<void(const std::vector<std::shared_ptr<FanloMenuItem>>&)> onAddPOIsMenu;
    std::function<void()> onGeolocPan;
    std::function<void()> onGeolocRotation;

    // The images of the scene's point-of-interest types arrive here.
    void didLoadFile(HVFileLoader& loader, const std::string& file, const std::string& url,
                     const std::shared_ptr<void>& context) override;
    void didFailToLoadFileAtURL(HVFileLoader& loader, const std::string& url,
                                const std::shared_ptr<void>& context) override;

    // Route ends on this map; a change of either starts a new search (and cancels those under way).
    const std::shared_ptr<HVMapWaypointProtocol>& startWaypoint() const { return m_startWaypoint; }
    void setStartWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint);
    const std::shared_ptr<HVMapWaypointProtocol>& destWaypoint() const { return m_destWaypoint; }
    void setDestWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint);
    void updatePathFinding();
    // The map's obstacle grid, drawn with this view's context; none when it cannot be made.
    std::optional<std::vector<std::uint8_t>> generatePathFindingMap();
    // One search at a time runs here.
    fnd::OperationQueue& pathFindingOperationQueue() { return *m_pathFindingOperationQueue; }
    // The search queued last, while it exists: whether it is waiting, running or done.
    std::weak_ptr<fnd::Operation> lastPathFinding() const { return lastPathFinding_; }
    bool autozoomOnPathFinding() const { return m_autozoomOnPathFinding; }
    void setAutozoomOnPathFinding(bool autozoom) { m_autozoomOnPathFinding = autozoom; }
    // The route found last, in grid cells, for the route ribbon; none while there is no route.
    const std::optional<std::vector<gfx::Point>>& path() const { return m_path; }
    // A search's outcomes, on the main thread.
    virtual void pathFindingDidFindPath(const std::vector<gfx::Point>& path);
    virtual void pathFindingDidNotFindAnyPath();
    virtual void pathFindingNotEnoughMemory();

    // Memory runs low: textures of what is off screen are released (they reload when needed).
    void didReceiveMemoryWarningNotification();

    // The framebuffer status as the log names it.
    static const char* framebufferStatusName(std::uint32_t status);

protected:
    // The steps of a frame. The scene's drawables fill them in; each runs with the context current.
    virtual void drawTiles();
    virtual void drawBooths();
    virtual void drawPath() {}
    // Flat on the screen, after the scene, with the ortho projection loaded.
    virtual void drawPOIs() {}
    virtual void drawPins() {}
    virtual void drawWaypointIndicators() {}
    virtual void drawUserPosition();
    // Asked by needsRedraw while no frame is due: every pin's look, and the route ribbon.
    virtual bool updatePins() { return false; }
    virtual bool updatePath() { return false; }
    // Releases the textures of the tiles and booth icons that are not on screen.
    virtual void flushOffscreenTextures();
    // Brings the camera back within the map, with or without animation.
    virtual void fixBoundsAnimated(bool animated) { (void)animated; }
    virtual void setMaxMinZoomScalesForCurrentBounds() {}

    // Renders one frame and shows it.
    void renderFrame();
    void present();
    void updateVisibility();
    gfx::Size mapSize() const;

private:
    void bindFramebufferInUse();
    // Drops the scene's drawables, textures and the texture manager; the context is current.
    void releaseScene();
    void releaseBooths();
    void flushOffscreenBoothIcons();
    bool multisampleInUse() const;

    // Context and framebuffers.
    std::shared_ptr<gl::Context> m_context;
    double m_contentScale = 1;
    int m_backingWidth = 0, m_backingHeight = 0;
    std::uint32_t m_defaultFramebuffer = 0, m_colorRenderbuffer = 0, m_depthRenderbuffer = 0;
    std::uint32_t m_sampleFramebuffer = 0, m_sampleColorRenderbuffer = 0, m_sampleDepthRenderbuffer = 0;
    bool m_multiSampling = false;
    bool m_needsRedraw = false;
    // The frame read back, kept between frames: two buffers, one of which the layer may still show.
    struct FrameBuffer;
    std::unique_ptr<FrameBuffer> m_frames[2];
    std::vector<std::uint32_t> m_readback;
    bool m_readsBGRA = false;

    // Camera and matrices.
    std::shared_ptr<HVCameraGL> m_camera;
    std::unique_ptr<HVFrustumGL> m_frustum;
    bool m_mode3D = false;
    _HVMatrix4 m_viewMatrix;
    _HVMatrix4 m_projMatrix;
    _HVMatrix4 m_orthoMatrix;
    _HVMatrix4 m_invOrthoMatrix;
    _HVMatrix4 m_projViewMatrix;
    _HVMatrix4 m_matrix3dTo2d;
    _HVMatrix4 m_matrix2dTo3d;
    bool m_projViewMatrixDirty = true, m_matrix3dTo2dDirty = true, m_matrix2dTo3dDirty = true;
    double m_maxWidth = 0, m_maxHeight = 0;
    double m_minimumScale = 0, m_maximumScale = 0;
    bool m_tiltMode = false;
    bool m_fixBoundsAnimated = false;

    // Scene.
    std::shared_ptr<HVMap> m_map;
    double m_wallHeight = 0;
    std::shared_ptr<HVFileLoader> m_fileLoader;
    std::shared_ptr<HVTextureManagerGL> textureManager_;
    std::vector<std::shared_ptr<HVMapTileGL>> tilesGL_;
    std::shared_ptr<HVFontGL> font_;
    bool fontMade_ = false;
    std::vector<std::shared_ptr<HVMapBoothGL>> boothsGL_;
    std::vector<std::shared_ptr<HVMapBoothsGroupGL>> boothsGroupsGL_;
    std::vector<std::shared_ptr<HVTextureGL>> tilesTexturesGLToLoad_;
    std::unordered_set<std::shared_ptr<HVTextureGL>> tilesTexturesGLLoading_;
    std::unique_ptr<HVQuadTreeNode> m_quadTreeNode;
    std::vector<HVQuadTreeNode*> m_visibleNodes;
    std::vector<HVObjectGL*> m_tilesGLOnScreen, m_boothsGLOnScreen, m_boothsGroupsGLOnScreen,
        m_poisGLOnScreen, m_pinsGLOnScreen;
    std::uint32_t m_tilesVBO = 0, m_boothsIconVBO = 0;
    std::uint32_t m_colorHighlighted = 0xff00ff00, m_colorVisit = 0xff00ffff;

    // Geolocation.
    std::uint64_t m_geolocMode = 0;
    gfx::Point m_userPosition;
    double m_userHeading = 0;
    _HVVector3 m_userPositionMap;
    std::shared_ptr<HVObjectGL> m_userPositionGL;

    // Gestures.
    std::shared_ptr<ui::PanGestureRecognizer> m_pan;
    std::shared_ptr<ui::TapGestureRecognizer> m_tap, m_doubleTap;
    std::shared_ptr<ui::PinchGestureRecognizer> m_pinch;
    std::shared_ptr<ui::RotationGestureRecognizer> m_rotation;

    // Route search.
    std::shared_ptr<HVMapWaypointProtocol> m_startWaypoint, m_destWaypoint;
    std::unique_ptr<fnd::OperationQueue> m_pathFindingOperationQueue;
    std::shared_ptr<HVPathFindingDelegate> m_pathFindingRelay;
    std::weak_ptr<fnd::Operation> lastPathFinding_;
    bool m_autozoomOnPathFinding = false;
    std::optional<std::vector<gfx::Point>> m_path;

    fnd::ObserverToken m_memoryWarningObserver;
};
