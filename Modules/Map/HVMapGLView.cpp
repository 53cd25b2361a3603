/*
 * Renders the map with OpenGL ES into framebuffer objects and shows each finished frame by reading
 * it back into an image for the view's layer. draw() is the tick: it applies a pending bounds
 * correction, lets needsRedraw() step the pins and look for running animations, and then calls
 * renderFrame() and present(). The camera supplies the matrices, while the scene and the tiles
 * hold what is drawn. Storage is sized in layoutSubviews(), so changes of scale or multisampling
 * ask for a layout. GL work needs the view's context current: layoutSubviews(), renderFrame(),
 * present() and clear() return early when it cannot be made so.
 */
#include "Modules/Map/HVMapGLView.h"

#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapWaypointProtocol.h"
#include "Base/Network/HVFileLoader.h"
#include "Modules/Map/HVCameraGL.h"
#include "Modules/Map/HVFrustumGL.h"
#include "Modules/Map/HVImageGL.h"
#include "Modules/Map/HVMapCamera.h"
#include "Modules/Map/HVMapPathGL.h"
#include "Modules/Map/HVMapPinGL.h"
#include "Modules/Map/HVObjectGL.h"
#include "Modules/Map/HVPixels.h"
#include "Modules/Map/HVQuadTreeNode.h"
#include "Modules/Map/HVSprite3DGL.h"
#include "Modules/Map/HVTextureGL.h"
#include "Platform/Foundation/Bundle.h"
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
#include <cstring>

// A read-back frame shown as the layer's contents; reused once the layer has let go of it.
struct HVMapGLView::FrameBuffer {
    // Null until writableFrame() fills it. The pointer's use count tells whether the layer or a
    // caller of screenshot() still holds the image.
    gfx::ImagePtr image;
};

// Makes the GL names, the marker and the recognisers, but neither allocates storage nor attaches
// the recognisers: the size comes with layoutSubviews(), and attaching waits for
// didMoveToSuperview(). Without a context the object is still built, and the framebuffer names
// keep the values they had.
HVMapGLView::HVMapGLView(const gfx::Rect& frame) : View(frame), camera_(*this), scene_(*this) {
    contentScale_ = ui::Screen::main().scale();
    pathFindingOperationQueue_ = std::make_unique<fnd::OperationQueue>(1);
    for (auto& frame : frames_)
        frame = std::make_unique<FrameBuffer>();
    setOpaque(false);

    context_ = gl::Context::create();
    // Asked once and kept, since present() needs the answer for every frame to choose between BGRA
    // and RGBA.
    readsBGRA_ = context_ && context_->hasExtension("GL_EXT_read_format_bgra");
    if (context_ && context_->makeCurrent()) {
        const gl::Functions& gl = gl::functions();
        gl.GenFramebuffersOES(1, &defaultFramebuffer_);
        gl.GenRenderbuffersOES(1, &colorRenderbuffer_);
        gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, defaultFramebuffer_);
        gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, colorRenderbuffer_);
        gl.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                      colorRenderbuffer_);
        // This depth buffer and the two sample buffers are only named here. layoutSubviews()
        // attaches them, because which framebuffer gets which depth buffer depends on
        // multisampling.
        gl.GenRenderbuffersOES(1, &depthRenderbuffer_);
        gl.GenFramebuffersOES(1, &sampleFramebuffer_);
        gl.GenRenderbuffersOES(1, &sampleColorRenderbuffer_);
        gl.GenRenderbuffersOES(1, &sampleDepthRenderbuffer_);
    }
    setMultipleTouchEnabled(true);
    setNeedsLayout(); // storage comes with the first layout

    // The marker of the user's position starts hidden.
    userPositionGL_ = std::make_shared<HVSprite3DGL>();
    auto marker = std::make_shared<HVImageGL>();
    if (context_ && context_->makeCurrent())
        marker->setTexture(HVTextureGL::withPath("userPosition"));
    userPositionGL_->setImage(std::move(marker));
    userPositionGL_->setHidden(true);
    scene_.makeFlagImages();
    userPositionMap_ = HVVector3Make(0, 0, 0);

    // The callback captures a bare this, so the destructor resets the observer before it takes the
    // scene apart.
    memoryWarningObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::DidReceiveMemoryWarningNotification, nullptr,
        [this](const fnd::Notification&) { didReceiveMemoryWarningNotification(); });

    pan_ = std::make_shared<ui::PanGestureRecognizer>();
    tap_ = std::make_shared<ui::TapGestureRecognizer>();
    doubleTap_ = std::make_shared<ui::TapGestureRecognizer>();
    doubleTap_->numberOfTapsRequired = 2;
    pinch_ = std::make_shared<ui::PinchGestureRecognizer>();
    rotation_ = std::make_shared<ui::RotationGestureRecognizer>();
    // Ties a recogniser to one of the view's handlers through a member pointer, and sends the
    // question of simultaneous recognition to the view's own method, so that all five recognisers
    // follow one rule.
    auto target = [this](const std::shared_ptr<ui::GestureRecognizer>& recognizer,
                         void (HVMapGLView::*handler)(ui::GestureRecognizer&)) {
        recognizer->addTarget(this, [this, handler](ui::GestureRecognizer& r) { (this->*handler)(r); });
        recognizer->shouldRecognizeSimultaneously = [this](ui::GestureRecognizer& r,
                                                           ui::GestureRecognizer& other) {
            return shouldRecognizeSimultaneously(r, other);
        };
    };
    target(pan_, &HVMapGLView::handlePan);
    target(tap_, &HVMapGLView::handleTap);
    target(doubleTap_, &HVMapGLView::handleDoubleTap);
    target(pinch_, &HVMapGLView::handlePinch);
    target(rotation_, &HVMapGLView::handleRotation);

    // Gives the camera usable matrices before the first frame. With an empty frame
    // updateProjection() returns early and the identity matrices stay.
    camera_.updateProjection();
    camera_.followEye();
    needsRedraw_ = true;
}

// Work that could still call back is cancelled first: the search, the image and texture loads, the
// delayed calls and the memory observer. Only then is the context made current and the GL objects
// deleted, since a delete call acts on whichever context is current.
HVMapGLView::~HVMapGLView() {
    // A running search stops at its next step; what it would report reaches no one.
    pathFindingOperationQueue_->cancelAllOperations();
    pathFindingOperationQueue_.reset();
    scene_.cancelImageLoads();
    if (textureManager_)
        textureManager_->cancelLoadings();
    fnd::RunLoop::main().cancelPreviousPerformRequests(this);
    memoryWarningObserver_.reset();
    if (!context_ || !context_->makeCurrent())
        return;
    // The scene's textures and buffers go while the context is current.
    releaseScene();
    const gl::Functions& gl = gl::functions();
    // A name of 0 was never generated, as when the context could not be made current in the
    // constructor, and is passed over.
    for (std::uint32_t* framebuffer : {&defaultFramebuffer_, &sampleFramebuffer_})
        if (*framebuffer)
            gl.DeleteFramebuffersOES(1, framebuffer);
    for (std::uint32_t* renderbuffer :
         {&colorRenderbuffer_, &depthRenderbuffer_, &sampleColorRenderbuffer_, &sampleDepthRenderbuffer_})
        if (*renderbuffer)
            gl.DeleteRenderbuffersOES(1, renderbuffer);
    tiles_.deleteBuffer();
    if (GLuint icon = scene_.boothsIconVBO())
        gl.DeleteBuffers(1, &icon);
    gl::Context::clearCurrent();
}

void HVMapGLView::didMoveToSuperview() {
    View::didMoveToSuperview();
    // The recognisers are attached once the view is shared and placed: attaching needs a handle on it.
    if (gesturesAttached_ || weak_from_this().expired())
        return;
    // Set before attaching, so that a later move to another superview does not add the recognisers
    // a second time.
    gesturesAttached_ = true;
    for (const auto& recognizer : std::initializer_list<std::shared_ptr<ui::GestureRecognizer>>{
             pan_, tap_, doubleTap_, pinch_, rotation_})
        ui::addGestureRecognizer(*this, recognizer);
}

// Set-up of storage, at every layout (rotation, resize, a change of multisampling).
void HVMapGLView::layoutSubviews() {
    View::layoutSubviews();
    if (!context_ || !context_->makeCurrent())
        return;
    const gl::Functions& gl = gl::functions();
    // Points to whole pixels, rounded to the nearest: 320.3 points at scale 2 give 640.6 and so
    // 641 pixels.
    const int width = int(std::lround(bounds().width() * contentScale_));
    const int height = int(std::lround(bounds().height() * contentScale_));
    gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, defaultFramebuffer_);
    gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, colorRenderbuffer_);
    // Empties the queue of older errors, so that the check after the storage call speaks of that
    // call alone.
    while (gl.GetError() != GL_NO_ERROR) {
    }
    gl.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
    if (gl.GetError() != GL_NO_ERROR) {
        fnd::log("Failed to make complete framebuffer object");
        return;
    }
    // The size the driver really allocated is read back. The viewport, the multisampled storage
    // and the frame images all use it, so they agree with the colour buffer.
    gl.GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &backingWidth_);
    gl.GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &backingHeight_);

    GLuint depth = depthRenderbuffer_;
    // With multisampling the scene is drawn into the sample framebuffer, which gets its own colour
    // and depth storage of the same size, 4 samples a pixel. The default framebuffer then only
    // receives the resolved colours in present().
    if (multisampleInUse()) {
        gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, sampleFramebuffer_);
        gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, sampleColorRenderbuffer_);
        gl.RenderbufferStorageMultisampleAPPLE(GL_RENDERBUFFER_OES, 4, GL_RGBA8_OES, backingWidth_,
                                               backingHeight_);
        gl.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                      sampleColorRenderbuffer_);
        gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, sampleDepthRenderbuffer_);
        gl.RenderbufferStorageMultisampleAPPLE(GL_RENDERBUFFER_OES, 4, GL_DEPTH_COMPONENT16_OES,
                                               backingWidth_, backingHeight_);
        depth = sampleDepthRenderbuffer_;
    } else {
        gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, depthRenderbuffer_);
        gl.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, backingWidth_,
                                  backingHeight_);
    }
    // Attaches to whichever framebuffer is bound at this point: the sample one after the
    // multisampling branch, otherwise the default one. A rebinding in between would put the depth
    // buffer on the wrong one.
    gl.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth);
    GLenum status = gl.CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES)
        fnd::log("Failed to make complete framebuffer object : {}", framebufferStatusName(status));

    // A new size changes the zoom limits and may leave the camera outside the map.
    if (map_) {
        fitCameraToPlan();
        fixBoundsAnimated(false);
    }
    needsRedraw_ = true;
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

// The sample buffers get their storage in layoutSubviews(), so a change takes hold through a new
// layout.
void HVMapGLView::setMultiSampling(bool multiSampling) {
    if (multiSampling == multiSampling_)
        return;
    multiSampling_ = multiSampling;
    setNeedsLayout();
}

// The wish and the driver's ability together. Storage, drawing and resolving all ask here, so they
// choose the same framebuffer.
bool HVMapGLView::multisampleInUse() const {
    if (!multiSampling_)
        return false;
    if (gl::functions().extensions().appleMultisample)
        return true;
    // Static, so the message is logged once for the process and not for each view or frame.
    static bool logged = false;
    if (!logged) {
        logged = true;
        fnd::log("Multisampled framebuffers are not available: the map is drawn without multisampling");
    }
    return false;
}

void HVMapGLView::bindFramebufferInUse() {
    gl::functions().BindFramebufferOES(GL_FRAMEBUFFER_OES,
                                       multisampleInUse() ? sampleFramebuffer_ : defaultFramebuffer_);
}

bool HVMapGLView::mode3D() const {
    return camera_.mode3D();
}

void HVMapGLView::setMode3D(bool mode3D) {
    if (mode3D == camera_.mode3D())
        return;
    // The flag goes in before resetView(): the camera's home differs between the modes and is
    // chosen by this flag.
    camera_.setMode3D(mode3D);
    if (map_)
        resetView();
    redraw();
}

// A texture manager belongs to one loader, so a new loader means a new manager, and the old one's
// loads are cancelled before it is let go. shared_from_this() needs the view to be held by a
// shared_ptr already, which rules out a call from the constructor.
void HVMapGLView::setFileLoader(std::shared_ptr<HVFileLoader> loader) {
    if (loader == fileLoader_)
        return;
    fileLoader_ = std::move(loader);
    if (textureManager_)
        textureManager_->cancelLoadings();
    textureManager_ = nullptr;
    if (fileLoader_ && context_) {
        textureManager_ = HVTextureManagerGL::create(fileLoader_, context_);
        textureManager_->setDelegate(std::static_pointer_cast<HVMapGLView>(shared_from_this()));
    }
}

void HVMapGLView::setContentScaleFactor(double scale) {
    if (scale == contentScale_)
        return;
    contentScale_ = scale;
    setNeedsLayout();
}

void HVMapGLView::textureManagerDidLoadTexture(const std::shared_ptr<HVTextureGL>&) {
    redraw();
}

void HVMapGLView::addTiles() {
    // The context is made current only when there is a plan to draw. In the other cases build() is
    // still called, with a null map.
    const bool drawable = map_ && HVMapTilePyramid::hasPlan(*map_) && makeCurrent();
    tiles_.build(drawable ? map_.get() : nullptr, textureManager_.get(), scene_.quadTreeNode());
}

void HVMapGLView::drawTiles() {
    if (map_ && !map_->img().empty())
        tiles_.draw(scene_.tilesGLOnScreen(), camera_, mapSize(), contentScale_, textureManager_.get());
}

void HVMapGLView::flushOffscreenTextures() {
    tiles_.flushOffscreen(scene_.tilesGLOnScreen());
    scene_.flushOffscreenBoothIcons();
}

void HVMapGLView::updateVisibility() {
    scene_.updateVisibility(camera_.frustum());
}

void HVMapGLView::drawBooths() {
    scene_.drawBooths();
}

void HVMapGLView::drawPath() {
    scene_.drawPath();
}

void HVMapGLView::drawPOIs() {
    scene_.drawPOIs();
}

void HVMapGLView::drawPins() {
    scene_.drawPins();
}

void HVMapGLView::drawWaypointIndicators() {
    scene_.drawWaypointIndicators();
}

// The pins and the ribbon are stepped here rather than through the scene: the idle tick runs these loops at
// every display refresh, and the scene's source is another translation unit.
bool HVMapGLView::updatePins() {
    bool changed = false;
    // update() stands to the left of || on purpose: the other way round, the first pin that
    // changed would keep the later ones from being stepped.
    for (const auto& pin : scene_.pinsGL())
        changed = pin->update() || changed; // every pin moves its own look on
    return changed;
}

bool HVMapGLView::updatePath() {
    const std::shared_ptr<HVMapPathGL>& path = scene_.pathGL();
    return path && path->update();
}

// Needs the context current. Afterwards the marker is null, while needsRedraw() and
// setUserPosition() use it without a check, so no tick or position may follow.
void HVMapGLView::releaseScene() {
    tiles_.release();
    scene_.release();
    userPositionGL_.reset();
    textureManager_.reset();
}

gfx::Size HVMapGLView::mapSize() const {
    if (!map_)
        return {};
    return map_->sizeValue().value_or(gfx::Size{});
}

// Render loop
// ------------------------------------------------------------------------------------------------

void HVMapGLView::draw() {
    // The correction is put off to the tick by this flag, which is lowered before the call so that
    // it runs once for each request.
    if (fixBoundsAnimated_) {
        fixBoundsAnimated_ = false;
        fixBoundsAnimated(true);
    }
    if (needsRedraw()) {
        // Lowered before rendering, not after: a request raised while the frame is being drawn
        // then survives and gets the next tick.
        needsRedraw_ = false;
        renderFrame();
        present();
    }
}

// Answers true only when the flag was already up on entry. A change found here raises the flag and
// the frame follows at the next draw(), so an animation running alone is rendered at every second
// tick.
bool HVMapGLView::needsRedraw() {
    // Every pin is asked at every tick, a frame due or not, so that its blink counts the display's ticks
    // alone: a tick taken by a texture's arrival or a camera step does not hold the count back.
    const bool pinsChanged = updatePins();
    if (needsRedraw_)
        return true;
    const std::shared_ptr<HVCameraGL>& eye = camera_.eye();
    // The camera's animation advances inside renderFrame(), so a running one has to keep asking
    // for frames or it would stand still.
    if (eye->animationGL())
        needsRedraw_ = true;
    if (userPositionGL_->animationGL())
        needsRedraw_ = true;
    // The eye's mark is taken down once it has been turned into a request, otherwise a single move
    // would ask for frames for ever.
    if (eye->updated()) {
        needsRedraw_ = true;
        eye->setUpdated(false);
    }
    if (pinsChanged)
        needsRedraw_ = true;
    if (updatePath())
        needsRedraw_ = true;
    return false;
}

void HVMapGLView::renderFrame() {
    if (!context_ || !context_->makeCurrent())
        return;
    const gl::Functions& gl = gl::functions();
    bindFramebufferInUse();
    gl.Viewport(0, 0, backingWidth_, backingHeight_);
    // Only the 3D view sorts by depth. In 2D the order of the draw calls decides what covers what:
    // tiles, booths, path and then the flat items.
    if (camera_.mode3D()) {
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LESS);
    } else {
        gl.Disable(GL_DEPTH_TEST);
    }
    gl.ClearColor(0, 0, 0, 0);
    gl.ClearDepthf(1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Has to come before followEye(): updateProjection() does not mark the camera's cached
    // products stale, but followEye() does. In the other order a product computed in between could
    // keep the old projection.
    camera_.updateProjection();
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(camera_.projMatrix().m);
    gl.MatrixMode(GL_MODELVIEW);

    camera_.eye()->draw(); // moves a running camera animation on
    // Taken after the animation's step, so that the view matrix, the frustum and the visibility
    // below all belong to the eye's position in this frame.
    camera_.followEye();
    gl.LoadMatrixf(camera_.viewMatrix().m);
    camera_.frustum().setProjViewMatrix(camera_.projViewMatrix());
    updateVisibility();

    drawTiles();
    // The plan's tiles go to the rasteriser's threads now: they fill the frame while this thread works
    // through the booths' vertices, where otherwise the whole frame would wait for the read-back.
    gl.Flush();
    drawBooths();
    drawPath();

    // What follows lies flat on the screen, over the scene.
    if (camera_.mode3D()) {
        gl.Clear(GL_DEPTH_BUFFER_BIT);
        gl.DepthFunc(GL_LEQUAL);
    } else {
        gl.Disable(GL_DEPTH_TEST);
    }
    gl.MatrixMode(GL_PROJECTION);
    // From here coordinates are screen points with y downwards. For a 320 by 480 view at the
    // origin, x = 320 becomes 2 / 320 * 320 - 1 = 1, the right edge, and y = 480 becomes 1 - 2 =
    // -1, the bottom.
    gl.LoadMatrixf(camera_.orthoMatrix().m);
    gl.MatrixMode(GL_MODELVIEW);
    HVSprite3DGL::beginDrawWithMatrix3dTo2d(camera_.matrix3dTo2d());
    drawPOIs();
    drawPins();
    drawWaypointIndicators();
    if (geolocMode_ != 0)
        drawUserPosition();
    HVSprite3DGL::classEndDraw();
}

void HVMapGLView::drawUserPosition() {
    // Drawing the marker also moves its animation on.
    userPositionGL_->draw();
}

void HVMapGLView::present() {
    if (!context_ || !context_->makeCurrent())
        return;
    const gl::Functions& gl = gl::functions();
    const bool discard = gl.extensions().discardFramebuffer;
    // Resolves the samples into the default framebuffer. Depth is not needed for that and is
    // discarded before; the sample colours are its source and can be discarded only after it.
    if (multisampleInUse()) {
        gl.BindFramebufferOES(GL_DRAW_FRAMEBUFFER_APPLE, defaultFramebuffer_);
        gl.BindFramebufferOES(GL_READ_FRAMEBUFFER_APPLE, sampleFramebuffer_);
        const GLenum depth = GL_DEPTH_ATTACHMENT_OES, colour = GL_COLOR_ATTACHMENT0_OES;
        if (discard)
            gl.DiscardFramebufferEXT(GL_READ_FRAMEBUFFER_APPLE, 1, &depth);
        gl.ResolveMultisampleFramebufferAPPLE();
        if (discard)
            gl.DiscardFramebufferEXT(GL_READ_FRAMEBUFFER_APPLE, 1, &colour);
    }
    // ReadPixels cannot read a multisampled framebuffer, so the default one, now holding the
    // resolved colours, is bound for the read-back.
    gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, defaultFramebuffer_);
    if (discard) {
        const GLenum depth = GL_DEPTH_ATTACHMENT_OES;
        gl.DiscardFramebufferEXT(GL_FRAMEBUFFER_OES, 1, &depth);
    }
    gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, colorRenderbuffer_);

    // Presenting: the colour buffer is read back into the layer, which the compositor shows.
    const int w = backingWidth_, h = backingHeight_;
    if (w <= 0 || h <= 0)
        return;
    const gfx::ImagePtr& target = writableFrame(w, h);
    cairo_surface_t* surface = target->surface();
    // Cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards;
    // without them it may work from stale contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Read as BGRA where the driver can: then each pixel is already the image's native ARGB word. Rows
    // without padding are read straight into the image and turned upright there; others go through a copy.
    const bool bgra = readsBGRA_;
    const GLenum format = bgra ? GL_BGRA_EXT : GL_RGBA;
    auto row = [&](int y) { return reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride); };
    // Flips in place, with one spare row. For h = 5 the loop swaps rows 0 and 4, then 1 and 3; row
    // 2 keeps its place and is only converted after the loop.
    if (stride == w * 4) {
        gl.ReadPixels(0, 0, w, h, format, GL_UNSIGNED_BYTE, data);
        readback_.resize(std::size_t(w));
        for (int y = 0; y < h / 2; ++y) { // GL rows go upwards: rows y and h - 1 - y change places
            std::uint32_t *top = row(y), *bottom = row(h - 1 - y);
            // The top row is saved first because the next line overwrites it with the bottom one.
            std::memcpy(readback_.data(), top, std::size_t(w) * 4);
            imagePixelsFromReadPixels(bottom, top, w, bgra);
            imagePixelsFromReadPixels(readback_.data(), bottom, w, bgra);
        }
        if (h % 2)
            imagePixelsFromReadPixels(row(h / 2), row(h / 2), w, bgra);
    } else {
        // The surface's rows are padded here, so the tightly packed pixels go to a buffer of their
        // own first. For h = 4, image row 0 is taken from read row 3.
        readback_.resize(std::size_t(w) * h);
        gl.ReadPixels(0, 0, w, h, format, GL_UNSIGNED_BYTE, readback_.data());
        for (int y = 0; y < h; ++y)
            imagePixelsFromReadPixels(readback_.data() + std::size_t(h - 1 - y) * w, row(y), w, bgra);
    }
    cairo_surface_mark_dirty(surface);
    layer().setContents(target);
}

// Returns the slot's own pointer, not a copy. A reused image still holds an older frame, so the
// caller has to write all of it; made, when given, tells whether the image is new.
const gfx::ImagePtr& HVMapGLView::writableFrame(int w, int h, bool* made) {
    // A buffer that only this view holds (the layer shows the other) is written again; when both are held
    // elsewhere, the one not shown gets a new image and its old one stays with its holder.
    FrameBuffer* target = nullptr;
    // A use count of 1 means that the slot is the only holder. An empty slot will do as well.
    for (auto& frame : frames_)
        if (!frame->image || frame->image.use_count() == 1) {
            target = frame.get();
            break;
        }
    if (!target) {
        target = frames_[0]->image == layer().contents() ? frames_[1].get() : frames_[0].get();
        target->image.reset();
    }
    // After a resize the old image no longer fits and is replaced by one of the new size.
    if (target->image && (target->image->pixelWidth() != w || target->image->pixelHeight() != h))
        target->image.reset();
    if (made)
        *made = !target->image;
    if (!target->image)
        target->image = std::make_shared<gfx::Image>(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h),
                                                     contentScale_);
    return target->image;
}

// Shares the image instead of copying it. While the caller keeps it, its slot is not written again
// and writableFrame() turns to the other one or makes a new image.
gfx::ImagePtr HVMapGLView::screenshot() const {
    // The layer shows the last frame read back; present() never writes into an image held elsewhere.
    return layer().contents();
}

void HVMapGLView::clear() {
    // Both sizes are still zero before the first successful layout, when there is no storage to
    // clear.
    if (backingWidth_ == 0 && backingHeight_ == 0)
        return;
    if (!context_ || !context_->makeCurrent())
        return;
    const gl::Functions& gl = gl::functions();
    bindFramebufferInUse();
    gl.ClearColor(0, 0, 0, 0);
    gl.ClearDepthf(1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // What reading the cleared frame back would give, without reading it: transparent pixels.
    const int w = backingWidth_, h = backingHeight_;
    if (w <= 0 || h <= 0)
        return;
    bool made = false;
    const gfx::ImagePtr& target = writableFrame(w, h, &made);
    // A new image starts transparent (cairo's promise): a view's first clear writes none of its 4 MB.
    if (!made) {
        cairo_surface_t* surface = target->surface();
        cairo_surface_flush(surface);
        // Clears whole strides, the padding at the ends of the rows included.
        std::memset(cairo_image_surface_get_data(surface), 0,
                    std::size_t(cairo_image_surface_get_stride(surface)) * std::size_t(h));
        cairo_surface_mark_dirty(surface);
    }
    layer().setContents(target);
}

// Geolocation
// ------------------------------------------------------------------------------------------------

void HVMapGLView::setGeolocMode(std::uint64_t mode) {
    if (mode == geolocMode_)
        return;
    // Stored before the reset: setUserHeading() then finds mode 0 and returns, and the DBL_MAX
    // below never reaches the camera as an angle.
    geolocMode_ = mode;
    if (mode == 0)
        resetUserPosition();
}

// DBL_MAX stands for no value. It lies outside the range 0 to 1, so the marker stays hidden, and
// it differs from any real position, so the next one is not dropped as unchanged.
void HVMapGLView::resetUserPosition() {
    userPositionGL_->setHidden(true);
    setUserPosition({DBL_MAX, DBL_MAX});
    setUserHeading(DBL_MAX);
}

void HVMapGLView::setUserPosition(gfx::Point p) {
    if (p == userPosition_)
        return;
    userPosition_ = p;
    // Positions are fractions of the plan's size: (0.5, 0.25) on a plan of 2000 by 1200 is the map
    // point (1000, 300). Anything outside 0 to 1, NaN included, hides the marker.
    if (p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1) {
        const gfx::Size size = mapSize();
        userPositionMap_ = HVVector3Make(float(size.width * p.x), float(size.height * p.y),
                                         float(wallHeight_ + 1 + 0.10000000149011612));
        const _HVVector3& u = userPositionMap_;
        const _HVMatrix4 at = HVMatrix4MakeTranslation(u.x, u.y, u.z);
        userPositionGL_->stopAnimation();
        // A hidden marker is put straight in its place, while a visible one slides there from
        // where it is. The test must come before setHidden(false), or a first position would slide
        // in from an old place.
        if (userPositionGL_->hidden())
            userPositionGL_->setMatrix(at);
        else
            userPositionGL_->animateFromMatrix(userPositionGL_->matrix(), at, 0.20000000298023224);
        userPositionGL_->setHidden(false);
        // The camera moves only when the point has left the middle half of the view: in a view 320
        // points wide starting at 0, when it is left of 80 or right of 240.
        camera_.keepInCentralHalf(u);
    } else {
        userPositionGL_->setHidden(true);
    }
    redraw();
}

// The heading is remembered in every mode, but turns the camera only in mode 2 and with the marker
// showing, since the turn is made about the marker's map point. 90 degrees is passed on as about
// 1.571 radians.
void HVMapGLView::setUserHeading(double degrees) {
    if (degrees == userHeading_)
        return;
    userHeading_ = degrees;
    if (geolocMode_ != 2 || userPositionGL_->hidden())
        return;
    camera_.headTo(float(degrees * M_PI / 180), userPositionMap_);
}

// Memory
// -----------------------------------------------------------------------------------------------------

bool HVMapGLView::makeCurrent() {
    return context_ && context_->makeCurrent();
}

void HVMapGLView::didReceiveMemoryWarningNotification() {
    // Textures can be freed only with their context current; when it cannot be made so, they are
    // kept.
    if (makeCurrent())
        flushOffscreenTextures();
    needsRedraw_ = true;
}
