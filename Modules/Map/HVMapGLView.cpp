#include "Modules/Map/HVMapGLView.h"

#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapWaypoint.h"
#include "Base/Network/HVFileLoader.h"
#include "Base/UI/SmallControls.h"
#include "Modules/Map/HVCameraGL.h"
#include "Modules/Map/HVFrustumGL.h"
#include "Modules/Map/HVObjectGL.h"
#include "Modules/Map/HVPathFinding.h"
#include "Modules/Map/HVPathFindingGrid.h"
#include "Modules/Map/HVQuadTreeNode.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/LocalizedFormat.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/GL/Context.h"
#include "Platform/GL/Functions.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/GestureSupport.h"

#include <cairo.h>

#include <bit>
#include <cfloat>
#include <cmath>

namespace {

constexpr float kNear = 1, kFar = 3000;
// tan 30 degrees: a vertical field of view of 60 degrees.
const float kTanHalfFov = std::tan(float(M_PI / 6));

} // namespace

// Hears a search on its thread and hands the outcome to the view on the main queue, if the view still exists.
class HVMapGLViewPathFindingRelay : public HVPathFindingDelegate {
public:
    explicit HVMapGLViewPathFindingRelay(std::weak_ptr<HVMapGLView> view) : m_view(std::move(view)) {}
    void pathFindingDidFindPath(const std::vector<gfx::Point>& path) override {
        fnd::RunLoop::main().post(m_view, [view = m_view, path] {
            if (auto v = view.lock())
                v->pathFindingDidFindPath(path);
        });
    }
    void pathFindingDidNotFindAnyPath() override {
        fnd::RunLoop::main().post(m_view, [view = m_view] {
            if (auto v = view.lock())
                v->pathFindingDidNotFindAnyPath();
        });
    }
    void pathFindingNotEnoughMemory() override {
        fnd::RunLoop::main().post(m_view, [view = m_view] {
            if (auto v = view.lock())
                v->pathFindingNotEnoughMemory();
        });
    }

private:
    std::weak_ptr<HVMapGLView> m_view;
};

// A read-back frame shown as the layer's contents; reused once the layer has let go of it.
struct HVMapGLView::FrameBuffer {
    gfx::ImagePtr image;
};

HVMapGLView::HVMapGLView(const gfx::Rect& frame)
    : View(frame), m_viewMatrix(HVMatrix4Identity()), m_projMatrix(HVMatrix4Identity()),
      m_orthoMatrix(HVMatrix4Identity()), m_invOrthoMatrix(HVMatrix4Identity()),
      m_projViewMatrix(HVMatrix4Identity()), m_matrix3dTo2d(HVMatrix4Identity()),
      m_matrix2dTo3d(HVMatrix4Identity()) {
    m_contentScale = ui::Screen::main().scale();
    m_pathFindingOperationQueue = std::make_unique<fnd::OperationQueue>(1);
    m_camera = std::make_shared<HVCameraGL>();
    m_frustum = std::make_unique<HVFrustumGL>();
    for (auto& frame : m_frames)
        frame = std::make_unique<FrameBuffer>();
    setOpaque(false);

    m_context = gl::Context::create();
    m_readsBGRA = m_context && m_context->hasExtension("GL_EXT_read_format_bgra");
    if (m_context && m_context->makeCurrent()) {
        const gl::Functions& gl = gl::functions();
        gl.GenFramebuffersOES(1, &m_defaultFramebuffer);
        gl.GenRenderbuffersOES(1, &m_colorRenderbuffer);
        gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, m_defaultFramebuffer);
        gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, m_colorRenderbuffer);
        gl.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                      m_colorRenderbuffer);
        gl.GenRenderbuffersOES(1, &m_depthRenderbuffer);
        gl.GenFramebuffersOES(1, &m_sampleFramebuffer);
        gl.GenRenderbuffersOES(1, &m_sampleColorRenderbuffer);
        gl.GenRenderbuffersOES(1, &m_sampleDepthRenderbuffer);
    }
    setMultipleTouchEnabled(true);
    setNeedsLayout(); // storage comes with the first layout

    // The marker of the user's position starts hidden.
    m_userPositionGL = std::make_shared<HVObjectGL>();
    m_userPositionGL->setHidden(true);
    m_userPositionMap = HVVector3Make(0, 0, 0);

    m_memoryWarningObserver = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::DidReceiveMemoryWarningNotification, nullptr,
        [this](const fnd::Notification&) { didReceiveMemoryWarningNotification(); });

    m_pan = std::make_shared<ui::PanGestureRecognizer>();
    m_tap = std::make_shared<ui::TapGestureRecognizer>();
    m_doubleTap = std::make_shared<ui::TapGestureRecognizer>();
    m_doubleTap->numberOfTapsRequired = 2;
    m_pinch = std::make_shared<ui::PinchGestureRecognizer>();
    m_rotation = std::make_shared<ui::RotationGestureRecognizer>();
    auto attach = [this](const std::shared_ptr<ui::GestureRecognizer>& recognizer,
                         void (HVMapGLView::*handler)(ui::GestureRecognizer&)) {
        recognizer->addTarget(this, [this, handler](ui::GestureRecognizer& r) { (this->*handler)(r); });
        recognizer->shouldRecognizeSimultaneously = [this](ui::GestureRecognizer& r,
                                                           ui::GestureRecognizer& other) {
            return shouldRecognizeSimultaneously(r, other);
        };
        ui::addGestureRecognizer(*this, recognizer);
    };
    attach(m_pan, &HVMapGLView::handlePan);
    attach(m_tap, &HVMapGLView::handleTap);
    attach(m_doubleTap, &HVMapGLView::handleDoubleTap);
    attach(m_pinch, &HVMapGLView::handlePinch);
    attach(m_rotation, &HVMapGLView::handleRotation);

    updateProjection();
    setViewMatrix(m_camera->invMatrix());
    m_needsRedraw = true;
}

HVMapGLView::~HVMapGLView() {
    // A running search stops at its next step; what it would report reaches no one.
    m_pathFindingOperationQueue->cancelAllOperations();
    m_pathFindingOperationQueue.reset();
    if (m_fileLoader)
        m_fileLoader->cancelLoadingOfFileforDelegate(this);
    if (textureManager_)
        textureManager_->cancelLoadings();
    fnd::RunLoop::main().cancelPreviousPerformRequests(this);
    m_memoryWarningObserver.reset();
    if (!m_context || !m_context->makeCurrent())
        return;
    // The scene's textures and buffers go while the context is current.
    releaseScene();
    const gl::Functions& gl = gl::functions();
    for (std::uint32_t* framebuffer : {&m_defaultFramebuffer, &m_sampleFramebuffer})
        if (*framebuffer)
            gl.DeleteFramebuffersOES(1, framebuffer);
    for (std::uint32_t* renderbuffer :
         {&m_colorRenderbuffer, &m_depthRenderbuffer, &m_sampleColorRenderbuffer, &m_sampleDepthRenderbuffer})
        if (*renderbuffer)
            gl.DeleteRenderbuffersOES(1, renderbuffer);
    for (std::uint32_t* buffer : {&m_tilesVBO, &m_boothsIconVBO})
        if (*buffer)
            gl.DeleteBuffers(1, buffer);
    gl::Context::clearCurrent();
}

// Set-up of storage, at every layout (rotation, resize, a change of multisampling).
void HVMapGLView::layoutSubviews() {
    View::layoutSubviews();
    if (!m_context || !m_context->makeCurrent())
        return;
    const gl::Functions& gl = gl::functions();
    const int width = int(std::lround(bounds().width() * m_contentScale));
    const int height = int(std::lround(bounds().height() * m_contentScale));
    gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, m_defaultFramebuffer);
    gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, m_colorRenderbuffer);
    while (gl.GetError() != GL_NO_ERROR) {
    }
    gl.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
    if (gl.GetError() != GL_NO_ERROR) {
        fnd::log("Failed to make complete framebuffer object");
        return;
    }
    gl.GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &m_backingWidth);
    gl.GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &m_backingHeight);

    GLuint depth = m_depthRenderbuffer;
    if (multisampleInUse()) {
        gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, m_sampleFramebuffer);
        gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, m_sampleColorRenderbuffer);
        gl.RenderbufferStorageMultisampleAPPLE(GL_RENDERBUFFER_OES, 4, GL_RGBA8_OES, m_backingWidth,
                                               m_backingHeight);
        gl.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                      m_sampleColorRenderbuffer);
        gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, m_sampleDepthRenderbuffer);
        gl.RenderbufferStorageMultisampleAPPLE(GL_RENDERBUFFER_OES, 4, GL_DEPTH_COMPONENT16_OES,
                                               m_backingWidth, m_backingHeight);
        depth = m_sampleDepthRenderbuffer;
    } else {
        gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, m_depthRenderbuffer);
        gl.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, m_backingWidth,
                                  m_backingHeight);
    }
    gl.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth);
    GLenum status = gl.CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES)
        fnd::log("Failed to make complete framebuffer object : {}", framebufferStatusName(status));

    // A new size changes the zoom limits and may leave the camera outside the map.
    if (m_map) {
        setMaxMinZoomScalesForCurrentBounds();
        fixBoundsAnimated(false);
    }
    m_needsRedraw = true;
}

const char* HVMapGLView::framebufferStatusName(std::uint32_t status) {
    switch (status) {
    case GL_NO_ERROR:
        return "GL_NO_ERROR";
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    default:
        return "(ERROR: Unknown Error Enum)";
    }
}

void HVMapGLView::setMultiSampling(bool multiSampling) {
    if (multiSampling == m_multiSampling)
        return;
    m_multiSampling = multiSampling;
    setNeedsLayout();
}

bool HVMapGLView::multisampleInUse() const {
    if (!m_multiSampling)
        return false;
    if (gl::functions().extensions().appleMultisample)
        return true;
    static bool logged = false;
    if (!logged) {
        logged = true;
        fnd::log("Multisampled framebuffers are not available: the map is drawn without multisampling");
    }
    return false;
}

void HVMapGLView::bindFramebufferInUse() {
    gl::functions().BindFramebufferOES(GL_FRAMEBUFFER_OES,
                                       multisampleInUse() ? m_sampleFramebuffer : m_defaultFramebuffer);
}

void HVMapGLView::setMode3D(bool mode3D) {
    if (mode3D == m_mode3D)
        return;
    m_mode3D = mode3D;
    redraw();
}

void HVMapGLView::setFileLoader(std::shared_ptr<HVFileLoader> loader) {
    if (loader == m_fileLoader)
        return;
    m_fileLoader = std::move(loader);
    if (textureManager_)
        textureManager_->cancelLoadings();
    textureManager_ = nullptr;
    if (m_fileLoader && m_context) {
        textureManager_ = HVTextureManagerGL::create(m_fileLoader, m_context);
        textureManager_->setDelegate(std::static_pointer_cast<HVMapGLView>(shared_from_this()));
    }
}

void HVMapGLView::setContentScaleFactor(double scale) {
    if (scale == m_contentScale)
        return;
    m_contentScale = scale;
    setNeedsLayout();
}

void HVMapGLView::textureManagerDidLoadTexture(const std::shared_ptr<HVTextureGL>&) {
    redraw();
}

void HVMapGLView::setQuadTreeNode(std::unique_ptr<HVQuadTreeNode> root) {
    m_quadTreeNode = std::move(root);
    m_visibleNodes.clear();
    for (auto* list : {&m_tilesGLOnScreen, &m_boothsGLOnScreen, &m_boothsGroupsGLOnScreen, &m_poisGLOnScreen,
                       &m_pinsGLOnScreen})
        list->clear();
    redraw();
}

gfx::Size HVMapGLView::mapSize() const {
    if (!m_map)
        return {};
    return m_map->sizeValue().value_or(gfx::Size{});
}

// Render loop
// ------------------------------------------------------------------------------------------------

void HVMapGLView::draw() {
    if (m_fixBoundsAnimated) {
        m_fixBoundsAnimated = false;
        fixBoundsAnimated(true);
    }
    if (needsRedraw()) {
        m_needsRedraw = false;
        renderFrame();
        present();
    }
}

bool HVMapGLView::needsRedraw() {
    if (m_needsRedraw)
        return true;
    if (m_camera->animationGL())
        m_needsRedraw = true;
    if (m_userPositionGL->animationGL())
        m_needsRedraw = true;
    if (m_camera->updated()) {
        m_needsRedraw = true;
        m_camera->setUpdated(false);
    }
    // Every pin is asked, so that each can move its own look on.
    if (updatePins())
        m_needsRedraw = true;
    if (updatePath())
        m_needsRedraw = true;
    return false;
}

void HVMapGLView::redrawZone(const gfx::Rect&, double) {}

void HVMapGLView::updateProjection() {
    const gfx::Rect f = frame();
    const float x0 = float(f.x()), y0 = float(f.y()), w = float(f.width()), h = float(f.height());
    if (w <= 0 || h <= 0)
        return; // nothing to project onto: keep the last matrices
    _HVMatrix4 ortho{};
    ortho.m00 = 2 / w;
    ortho.m11 = -2 / h;
    ortho.m22 = -2 / (0 - -kFar);
    ortho.m30 = -(2 * x0 + w) / w;
    ortho.m31 = (2 * y0 + h) / h;
    ortho.m32 = -(0 + -kFar) / (0 - -kFar);
    ortho.m33 = 1;
    m_orthoMatrix = ortho;
    std::uint8_t ok = 0;
    m_invOrthoMatrix = invertMatrix4x4(ortho, &ok);
    if (m_mode3D) {
        // glFrustum(-a t, a t, t, -t, near, far): bottom and top swapped so that y grows downwards.
        const float a = w / h, t = kTanHalfFov;
        _HVMatrix4 p{};
        p.m00 = 2 * kNear / (2 * a * t);
        p.m11 = 2 * kNear / (-t - t);
        p.m22 = -(kFar + kNear) / (kFar - kNear);
        p.m23 = -1;
        p.m32 = -2 * kFar * kNear / (kFar - kNear);
        m_projMatrix = p;
    } else {
        m_projMatrix = m_orthoMatrix;
    }
}

void HVMapGLView::setViewMatrix(const _HVMatrix4& viewMatrix) {
    m_viewMatrix = viewMatrix;
    m_projViewMatrixDirty = m_matrix3dTo2dDirty = m_matrix2dTo3dDirty = true;
}

const _HVMatrix4& HVMapGLView::projViewMatrix() {
    if (m_projViewMatrixDirty) {
        m_projViewMatrix = m_projMatrix * m_viewMatrix;
        m_projViewMatrixDirty = false;
    }
    return m_projViewMatrix;
}

const _HVMatrix4& HVMapGLView::matrix3dTo2d() {
    if (m_matrix3dTo2dDirty) {
        m_matrix3dTo2d = m_invOrthoMatrix * projViewMatrix();
        m_matrix3dTo2dDirty = false;
    }
    return m_matrix3dTo2d;
}

const _HVMatrix4& HVMapGLView::matrix2dTo3d() {
    if (m_matrix2dTo3dDirty) {
        std::uint8_t ok = 0;
        m_matrix2dTo3d = invertMatrix4x4(matrix3dTo2d(), &ok);
        m_matrix2dTo3dDirty = false;
    }
    return m_matrix2dTo3d;
}

_HVVector3 HVMapGLView::screenVectorfromWorldVector(const _HVVector3& world) {
    return HVMatrix4TransformPoint(matrix3dTo2d(), world);
}

_HVVector3 HVMapGLView::worldVectorFromScreenVector(const _HVVector3& screen) {
    return HVMatrix4TransformPoint(matrix2dTo3d(), screen);
}

gfx::Point HVMapGLView::worldPointFromScreenPoint(gfx::Point screen, float z) {
    const _HVMatrix4& m = matrix2dTo3d();
    _HVVector3 n = HVMatrix4TransformPoint(m, HVVector3Make(float(screen.x), float(screen.y), 0));
    _HVVector3 f = HVMatrix4TransformPoint(m, HVVector3Make(float(screen.x), float(screen.y), 1));
    float s = (z - n.z) / (f.z - n.z);
    return {double(n.x + s * (f.x - n.x)), double(n.y + s * (f.y - n.y))};
}

void HVMapGLView::renderFrame() {
    if (!m_context || !m_context->makeCurrent())
        return;
    const gl::Functions& gl = gl::functions();
    bindFramebufferInUse();
    gl.Viewport(0, 0, m_backingWidth, m_backingHeight);
    if (m_mode3D) {
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LESS);
    } else {
        gl.Disable(GL_DEPTH_TEST);
    }
    gl.ClearColor(0, 0, 0, 0);
    gl.ClearDepthf(1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    updateProjection();
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(m_projMatrix.m);
    gl.MatrixMode(GL_MODELVIEW);

    m_camera->draw(); // moves a running camera animation on
    setViewMatrix(m_camera->invMatrix());
    gl.LoadMatrixf(m_viewMatrix.m);
    m_frustum->setProjViewMatrix(projViewMatrix());
    updateVisibility();

    drawTiles();
    drawBooths();
    drawPath();

    // What follows lies flat on the screen, over the scene.
    if (m_mode3D) {
        gl.Clear(GL_DEPTH_BUFFER_BIT);
        gl.DepthFunc(GL_LEQUAL);
    } else {
        gl.Disable(GL_DEPTH_TEST);
    }
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(m_orthoMatrix.m);
    gl.MatrixMode(GL_MODELVIEW);
    drawPOIs();
    drawPins();
    drawWaypointIndicators();
    if (m_geolocMode != 0)
        drawUserPosition();
}

void HVMapGLView::drawUserPosition() {
    // The marker's sprite comes with the scene's sprites; drawing it moves its animation on.
    m_userPositionGL->draw();
}

void HVMapGLView::updateVisibility() {
    m_visibleNodes.clear();
    m_frustum->appendVisibleQuadTreeNodes(m_quadTreeNode.get(), m_visibleNodes);
    m_tilesGLOnScreen.clear();
    m_boothsGLOnScreen.clear();
    m_boothsGroupsGLOnScreen.clear();
    m_poisGLOnScreen.clear();
    m_pinsGLOnScreen.clear();
    for (HVQuadTreeNode* node : m_visibleNodes)
        for (const auto& object : node->objects()) {
            switch (object->sceneKind()) {
            case HVSceneKind::Tile:
                m_tilesGLOnScreen.push_back(object.get());
                break;
            case HVSceneKind::Booth:
                m_boothsGLOnScreen.push_back(object.get());
                break;
            case HVSceneKind::BoothsGroup:
                m_boothsGroupsGLOnScreen.push_back(object.get());
                break;
            case HVSceneKind::POI:
                m_poisGLOnScreen.push_back(object.get());
                break;
            case HVSceneKind::Pin:
                m_pinsGLOnScreen.push_back(object.get());
                break;
            case HVSceneKind::Other:
                break;
            }
        }
}

void HVMapGLView::present() {
    if (!m_context || !m_context->makeCurrent())
        return;
    const gl::Functions& gl = gl::functions();
    const bool discard = gl.extensions().discardFramebuffer;
    if (multisampleInUse()) {
        gl.BindFramebufferOES(GL_DRAW_FRAMEBUFFER_APPLE, m_defaultFramebuffer);
        gl.BindFramebufferOES(GL_READ_FRAMEBUFFER_APPLE, m_sampleFramebuffer);
        const GLenum depth = GL_DEPTH_ATTACHMENT_OES, colour = GL_COLOR_ATTACHMENT0_OES;
        if (discard)
            gl.DiscardFramebufferEXT(GL_READ_FRAMEBUFFER_APPLE, 1, &depth);
        gl.ResolveMultisampleFramebufferAPPLE();
        if (discard)
            gl.DiscardFramebufferEXT(GL_READ_FRAMEBUFFER_APPLE, 1, &colour);
    }
    gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, m_defaultFramebuffer);
    if (discard) {
        const GLenum depth = GL_DEPTH_ATTACHMENT_OES;
        gl.DiscardFramebufferEXT(GL_FRAMEBUFFER_OES, 1, &depth);
    }
    gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, m_colorRenderbuffer);

    // Presenting: the colour buffer is read back into the layer, which the compositor shows.
    const int w = m_backingWidth, h = m_backingHeight;
    if (w <= 0 || h <= 0)
        return;
    // Read as BGRA where the driver can: then each pixel is already the image's native ARGB word.
    const bool bgra = m_readsBGRA;
    m_readback.resize(std::size_t(w) * h);
    gl.ReadPixels(0, 0, w, h, bgra ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE, m_readback.data());

    // A buffer that only this view holds (the layer shows the other) is written again; when both are held
    // elsewhere, the one not shown gets a new image and its old one stays with its holder.
    FrameBuffer* target = nullptr;
    for (auto& frame : m_frames)
        if (!frame->image || frame->image.use_count() == 1) {
            target = frame.get();
            break;
        }
    if (!target) {
        target = m_frames[0]->image == layer().contents() ? m_frames[1].get() : m_frames[0].get();
        target->image.reset();
    }
    if (target->image && (target->image->pixelWidth() != w || target->image->pixelHeight() != h))
        target->image.reset();
    if (!target->image)
        target->image = std::make_shared<gfx::Image>(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h),
                                                     m_contentScale);
    cairo_surface_t* surface = target->image->surface();
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* src = m_readback.data() + std::size_t(h - 1 - y) * w; // GL rows go upwards
        auto* dst = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = src[x];
            if (!bgra) // R and B change places
                p = (p & 0xff00ff00u) | (p & 0xffu) << 16 | (p >> 16 & 0xffu);
            const std::uint32_t a = p >> 24;
            if (a == 0) {
                p = 0;
            } else if (a != 255) { // the image's colours are premultiplied
                const std::uint32_t r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
                p = a << 24 | (r * a + 127) / 255 << 16 | (g * a + 127) / 255 << 8 | (b * a + 127) / 255;
            }
            dst[x] = p;
        }
    }
    cairo_surface_mark_dirty(surface);
    layer().setContents(target->image);
}

void HVMapGLView::clear() {
    if (m_backingWidth == 0 && m_backingHeight == 0)
        return;
    if (!m_context || !m_context->makeCurrent())
        return;
    const gl::Functions& gl = gl::functions();
    bindFramebufferInUse();
    gl.ClearColor(0, 0, 0, 0);
    gl.ClearDepthf(1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    present();
}

// Geolocation
// ------------------------------------------------------------------------------------------------

void HVMapGLView::setGeolocMode(std::uint64_t mode) {
    if (mode == m_geolocMode)
        return;
    m_geolocMode = mode;
    if (mode == 0)
        resetUserPosition();
}

void HVMapGLView::resetUserPosition() {
    m_userPositionGL->setHidden(true);
    setUserPosition({DBL_MAX, DBL_MAX});
    setUserHeading(DBL_MAX);
}

void HVMapGLView::setUserPosition(gfx::Point p) {
    if (p == m_userPosition)
        return;
    m_userPosition = p;
    if (p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1) {
        const gfx::Size size = mapSize();
        m_userPositionMap = HVVector3Make(float(size.width * p.x), float(size.height * p.y),
                                          float(m_wallHeight + 1 + 0.10000000149011612));
        const _HVVector3& u = m_userPositionMap;
        const _HVMatrix4 at = HVMatrix4MakeTranslation(u.x, u.y, u.z);
        m_userPositionGL->stopAnimation();
        if (m_userPositionGL->hidden())
            m_userPositionGL->setMatrix(at);
        else
            m_userPositionGL->animateFromMatrix(m_userPositionGL->matrix(), at, 0.20000000298023224);
        m_userPositionGL->setHidden(false);

        // Re-centre when the marker leaves the central half of the view.
        const _HVVector3 screen = screenVectorfromWorldVector(u);
        const gfx::Rect b = bounds();
        const double cx = b.x() + b.width() / 2, cy = b.y() + b.height() / 2;
        if (std::fabs(screen.x - cx) > b.width() / 4 || std::fabs(screen.y - cy) > b.height() / 4) {
            const gfx::Point c = worldPointFromScreenPoint({cx, cy}, u.z);
            const _HVMatrix4& m = m_camera->matrix();
            const _HVMatrix4 moved = HVMatrix4MakeTranslation(float(u.x - c.x), float(u.y - c.y), 0) * m;
            m_camera->animateFromMatrix(m, moved, 0.30000001192092896);
        }
    } else {
        m_userPositionGL->setHidden(true);
    }
    redraw();
}

void HVMapGLView::setUserHeading(double degrees) {
    if (degrees == m_userHeading)
        return;
    m_userHeading = degrees;
    if (m_geolocMode != 2 || m_userPositionGL->hidden())
        return;
    const float a = float(degrees * M_PI / 180);
    const _HVVector3 p = m_userPositionMap;
    if (m_mode3D) {
        // Turn about the vertical line through the user so that the camera's heading becomes a.
        _HVMatrix4 turn = HVMatrix4MakeTranslation(p.x, p.y, 0) *
                          HVMatrix4MakeRotationZ(a - m_camera->rotationZ()) *
                          HVMatrix4MakeTranslation(-p.x, -p.y, 0);
        m_camera->setMatrix(turn * m_camera->matrix());
    } else {
        // Rebuilt around the marker, which keeps its place on the screen and the zoom.
        const _HVVector3 s = screenVectorfromWorldVector(p);
        const float scale = m_camera->scale();
        const _HVMatrix4 r = HVMatrix4MakeRotationZ(a);
        _HVMatrix4 m = HVMatrix4Identity();
        for (int row = 0; row < 4; ++row) {
            m.m[row] = r.m[row] / scale;
            m.m[4 + row] = r.m[4 + row] / scale;
        }
        m.m30 = p.x - s.x * m.m00 - s.y * m.m10;
        m.m31 = p.y - s.x * m.m01 - s.y * m.m11;
        m.m32 = 0;
        m.m33 = 1;
        m_camera->setMatrix(m);
    }
}

// Memory
// -----------------------------------------------------------------------------------------------------

void HVMapGLView::didReceiveMemoryWarningNotification() {
    if (m_context)
        m_context->makeCurrent();
    flushOffscreenTextures();
    m_needsRedraw = true;
}

// Gestures
// ---------------------------------------------------------------------------------------------------

void HVMapGLView::handlePan(ui::GestureRecognizer&) {}
void HVMapGLView::handleTap(ui::GestureRecognizer&) {}
void HVMapGLView::handleDoubleTap(ui::GestureRecognizer&) {}
void HVMapGLView::handlePinch(ui::GestureRecognizer&) {}
void HVMapGLView::handleRotation(ui::GestureRecognizer&) {}

bool HVMapGLView::shouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                ui::GestureRecognizer& other) {
    const bool pan = &recognizer == m_pan.get(), pinch = &recognizer == m_pinch.get(),
               rotation = &recognizer == m_rotation.get();
    const bool otherPan = &other == m_pan.get(), otherPinch = &other == m_pinch.get(),
               otherRotation = &other == m_rotation.get();
    if (m_tiltMode || m_geolocMode == 2)
        return false;
    if (m_geolocMode == 1 && pinch)
        return otherRotation;
    if (m_geolocMode == 1 && rotation)
        return otherPinch;
    if (pan)
        return otherPinch || otherRotation;
    if (pinch)
        return otherPan || otherRotation;
    if (rotation)
        return otherPan || otherPinch;
    return false;
}

// File loader
// ------------------------------------------------------------------------------------------------

void HVMapGLView::didLoadFile(HVFileLoader&, const std::string&, const std::string&,
                              const std::shared_ptr<void>&) {}

void HVMapGLView::didFailToLoadFileAtURL(HVFileLoader&, const std::string&, const std::shared_ptr<void>&) {}

// Route search

void HVMapGLView::setStartWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint) {
    m_startWaypoint = std::move(waypoint);
    updatePathFinding();
}

void HVMapGLView::setDestWaypoint(std::shared_ptr<HVMapWaypointProtocol> waypoint) {
    m_destWaypoint = std::move(waypoint);
    updatePathFinding();
}

void HVMapGLView::updatePathFinding() {
    m_pathFindingOperationQueue->cancelAllOperations();
    if (!m_startWaypoint || !m_destWaypoint || m_startWaypoint == m_destWaypoint) {
        m_path.reset();
        redraw();
        return;
    }
    std::weak_ptr<HVMapGLView> weak = std::static_pointer_cast<HVMapGLView>(weak_from_this().lock());
    if (weak.expired())
        return;
    // The cells are fixed now; the grid is drawn on a later pass of the main queue.
    const std::optional<HVPathFindingFrame> frame = m_map ? HVPathFindingFrame::of(*m_map) : std::nullopt;
    HVPathFindingCell start, dest;
    if (frame) {
        start = frame->cellOf(m_startWaypoint->waypointPosition());
        dest = frame->cellOf(m_destWaypoint->waypointPosition());
    }
    fnd::RunLoop::main().post(weak, [this, weak, start, dest] {
        std::optional<std::vector<std::uint8_t>> grid = generatePathFindingMap();
        const std::optional<HVPathFindingFrame> frame = m_map ? HVPathFindingFrame::of(*m_map) : std::nullopt;
        if (!grid || !frame || grid->size() != frame->width * frame->height) {
            pathFindingNotEnoughMemory();
            return;
        }
        if (!m_pathFindingRelay)
            m_pathFindingRelay = std::make_shared<HVMapGLViewPathFindingRelay>(weak);
        auto search = std::make_shared<HVPathFinding>(start, dest, grid->data(), frame->width, frame->height,
                                                      std::uint64_t(frame->directions));
        search->setDelegate(m_pathFindingRelay);
        lastPathFinding_ = search;
        m_pathFindingOperationQueue->addOperation(search);
    });
}

std::optional<std::vector<std::uint8_t>> HVMapGLView::generatePathFindingMap() {
    if (!m_map || !m_context || !m_context->makeCurrent())
        return std::nullopt;
    return HVGeneratePathFindingMap(*m_map, m_startWaypoint.get(), m_destWaypoint.get());
}

void HVMapGLView::pathFindingDidFindPath(const std::vector<gfx::Point>& path) {
    m_path = path;
    if (m_autozoomOnPathFinding && m_startWaypoint && m_destWaypoint) {
        const gfx::Point a = m_startWaypoint->waypointPosition(), b = m_destWaypoint->waypointPosition();
        redrawZone({std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)}, 50);
    } else {
        redraw();
    }
    m_autozoomOnPathFinding = true;
}

void HVMapGLView::pathFindingDidNotFindAnyPath() {
    m_path.reset();
    redraw();
    std::make_shared<HVAlertView>("", fnd::localizedString("map_pf_notfound"),
                                  fnd::localizedString("global_ok"), std::vector<std::string>{})
        ->show();
}

void HVMapGLView::pathFindingNotEnoughMemory() {
    const std::string start = m_startWaypoint ? m_startWaypoint->waypointName() : std::string();
    const std::string dest = m_destWaypoint ? m_destWaypoint->waypointName() : std::string();
    const std::string message =
        fnd::formatLocalized(fnd::localizedString("map_pf_not_enough_memory"), start, dest);
    std::make_shared<HVAlertView>("", message, fnd::localizedString("global_ok"), std::vector<std::string>{})
        ->show();
}
