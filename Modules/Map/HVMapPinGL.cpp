/*
 * Draws a pin's bubble and titles at the projected place of the pin and animates them by counting
 * ticks. The titles are built first, since the wider one sets the bubble's width. After that
 * update changes the current image and the title windows and reports whether a redraw is due,
 * while draw reads that state. Touches are tested with the same projection and tip offset as the
 * drawing.
 */
#include "Modules/Map/HVMapPinGL.h"

#include "Base/UI/HVMapPin.h"
#include "Modules/Map/HVImageGL.h"
#include "Modules/Map/HVTextGL.h"
#include "Platform/GL/Functions.h"

#include <algorithm>

namespace {

// The bubble's tip is this far right of and below its top-left corner.
constexpr float kTipX = 36, kTipY = 65;

// The window stays empty for a title that fits. A width of exactly 150 still fits; 151 scrolls.
std::shared_ptr<HVTextGL> whiteTitle(const std::string& text, const std::shared_ptr<HVFontGL>& font,
                                     gfx::Rect& window) {
    auto title = std::make_shared<HVTextGL>(text, font);
    title->createBuffersWithColorARGB(0xFFFFFFFF);
    window = title->size().width > HVMapPinGL::kTitleWindow
                 ? gfx::Rect{0, 0, HVMapPinGL::kTitleWindow, title->size().height}
                 : gfx::Rect{};
    return title;
}

void drawTitle(const HVTextGL& title, const gfx::Rect& window) {
    if (title.size().width > HVMapPinGL::kTitleWindow) {
        title.beginDrawPartial();
        title.drawRect(window);
        title.endDrawPartial();
    } else {
        title.beginDraw();
        title.draw();
        HVTextGL::endDraw();
    }
}

} // namespace

HVMapPinGL::HVMapPinGL(std::shared_ptr<HVMapPin> pin, double z, std::shared_ptr<HVFontGL> font)
    : pin_(std::move(pin)) {
    setSceneKind(HVSceneKind::Pin);
    const gfx::Point p = pin_ ? pin_->position() : gfx::Point{};
    setMatrix(HVMatrix4MakeTranslation(float(p.x), float(p.y), float(z)));
    image1_ = std::make_shared<HVImageGL>();
    image2_ = std::make_shared<HVImageGL>();
    const HVEdgeInsets bubble{0, 50, 0, 10};
    image1_->setCapInsets(bubble);
    image2_->setCapInsets(bubble);
    title1_ = whiteTitle(pin_ ? pin_->title1() : std::string(), font, rectTitle1_);
    title2_ = whiteTitle(pin_ ? pin_->title2() : std::string(), font, rectTitle2_);
    const double widest = std::max(title1_->size().width, title2_->size().width);
    // The 10 extra points leave 5 on either side of the widest title: a title of 90 gives a bubble
    // of 100, one of 200 gives 160.
    const double width = widest > kTitleWindow ? kTitleWindow + 10 : widest + 10;
    image1_->setSize({width, 0});
    image2_->setSize({width, 0});
    setImage(image1_);
}

HVMapPinGL::~HVMapPinGL() = default;

bool HVMapPinGL::update() {
    bool changed = false;
    // The counter runs only while changes are left: 6 changes at 20 ticks each end the blinking
    // after 120 ticks.
    if (imageChangesLeft_ > 0 && ++imageFrameCount_ == 20) {
        imageFrameCount_ = 0;
        --imageChangesLeft_;
        setImage(image() == image1_ ? image2_ : image1_);
        changed = true;
    }
    // Titles move on every second tick, by one point.
    if (++titleFrameCount_ < 2)
        return changed;
    titleFrameCount_ = 0;
    for (auto [title, window] :
         {std::pair{title1_.get(), &rectTitle1_}, std::pair{title2_.get(), &rectTitle2_}}) {
        const double width = title->size().width;
        if (width <= kTitleWindow)
            continue;
        window->origin.x += 1;
        // For a title 200 wide the window's origin runs up to 200; the next step gives 201, which
        // wraps to 1.
        if (window->origin.x > width)
            window->origin.x -= width;
        changed = true;
    }
    return changed;
}

gfx::Point HVMapPinGL::screenPoint() const {
    const _HVVector3 s = projectedPlace();
    return {s.x, s.y};
}

void HVMapPinGL::draw() {
    if (hidden())
        return;
    const _HVVector3 s = projectedPlace();
    setScreenPos(s);
    const gl::Functions& gl = gl::functions();
    gl.PushMatrix();
    // The place is already projected, so the current matrix is replaced, not multiplied.
    gl.LoadIdentity();
    gl.Translatef(s.x, s.y, s.z);
    gl.Translatef(-kTipX, -kTipY, 0);
    // The titles lie at the bubble's depth: the offset keeps them in front of it.
    gl.Enable(GL_POLYGON_OFFSET_FILL);
    gl.PolygonOffset(1, 1);
    HVImageGL::classBeginDraw();
    if (image())
        image()->draw();
    HVImageGL::classEndDraw();
    gl.Disable(GL_POLYGON_OFFSET_FILL);
    gl.Translatef(5, 6, 0);
    drawTitle(*title1_, rectTitle1_);
    // The translations add up: this title lies at (5, 26) from the bubble's corner, the first at
    // (5, 6).
    gl.Translatef(0, 20, 0);
    drawTitle(*title2_, rectTitle2_);
    // The sprites drawn after the pin find the state that the sprite pass set.
    HVImageGL::classBeginDraw();
    gl.PopMatrix();
}

bool HVMapPinGL::containsPoint(gfx::Point point) const {
    const gfx::Point s = screenPoint();
    const double width = image() ? image()->size().width : 0;
    // Covers 44 of the 65 points down to the tip, so the tail takes no touches. With the tip at
    // (100, 200) and a width of 160 the rectangle spans x 64 to 224 and y 135 to 179.
    return gfx::Rect{s.x - kTipX, s.y - kTipY, width, 44}.contains(point);
}
