/*
 * Shows a live camera picture behind a row of swipeable overlays, takes a still, lays the chosen
 * overlay on it and offers the result for sharing and upload. overlayStrings_, overlays_ and
 * pages_ share one index; the scroll offset drives the preview's mask, while the page control
 * names the overlay a capture uses. A still goes from capture to stillArrived, is composed on a
 * background queue and returns to the main loop for previewImage. From the browser, shareImage may
 * ask for consent first, and sendImage stores a JPEG and queues it. The camera runs only between
 * appearing and disappearing.
 */
#include "Modules/Media/HVPhotoBoothViewController.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/HVDevice.h"
#include "Base/Model/HVDefaultDesignModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVPhotoBoothModule.h"
#include "Base/Network/HVRequest.h"
#include "Base/Network/HVUploadQueue.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/SmallControls.h"
#include "Modules/Media/HVFocusLayer.h"
#include "Modules/Media/HVPhotoBrowser.h"
#include "Platform/Device/CaptureDevice.h"
#include "Platform/Device/StillCamera.h"
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/ImageOps.h"
#include "Platform/Graphics/Path.h"
#include "Platform/UI/ActivityViewController.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/CameraPreviewView.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <numbers>

namespace {

constexpr double CaptureButtonSide = 64;
constexpr double SmallButtonSide = 44;
// Also the height of the strip that stays visible when placeControlView lowers the tool bar.
constexpr double PageControlHeight = 20;

std::shared_ptr<ui::Button> toolButton(const char* imageName, const char* label, gfx::Rect frame) {
    auto button = ui::Button::make();
    button->setFrame(frame);
    button->setImage(ui::imageNamed(imageName));
    button->setAccessibilityLabel(label);
    return button;
}

} // namespace

HVPhotoBoothViewController::HVPhotoBoothViewController(std::shared_ptr<HVPhotoBoothModule> module)
    : photoBoothModule_(std::move(module)) {
    setModule(photoBoothModule_);
    if (photoBoothModule_)
        overlayStrings_ = photoBoothModule_->overlayStrings().value_or(std::vector<std::string>{});
    // One empty slot for each overlay address, so that a picture can be stored under its index
    // whenever it arrives. A null slot means the overlay is not there yet.
    overlays_.assign(overlayStrings_.size(), nullptr);
    setDoNotShowAds(true);
    setPanelWidth(1.0);
}

// Covers a screen that is destroyed while its camera still runs, without viewDidDisappear having
// stopped it.
HVPhotoBoothViewController::~HVPhotoBoothViewController() {
    if (camera_)
        camera_->stop();
}

// Refuses a null module, so a screen made this way has a module to read its overlays, texts and
// sharing rules from.
std::shared_ptr<HVPhotoBoothViewController>
HVPhotoBoothViewController::initWithModule(std::shared_ptr<HVPhotoBoothModule> module) {
    if (!module)
        return nullptr;
    return std::make_shared<HVPhotoBoothViewController>(std::move(module));
}

std::shared_ptr<HVPhotoBoothViewController> HVPhotoBoothViewController::self() {
    return fnd::sharedSelf(this);
}

// MARK: Building the view

void HVPhotoBoothViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    auto content = mainView() ? mainView()->contentView() : nullptr;
    if (!content)
        return;
    // The callbacks below are stored by views this screen holds, so a strong reference in them
    // would keep the screen alive in a cycle.
    std::weak_ptr<HVPhotoBoothViewController> weak = self();
    // The screen starts with the back camera; toggleCamera later replaces device_ and camera_
    // together.
    device_ = device::CaptureDevices::defaultDevice(device::CapturePosition::Back);
    if (device_) {
        camera_ = std::make_shared<device::StillCamera>(device_);
        if (mainView())
            mainView()->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                            ui::Autoresizing::FlexibleHeight);
        preview_ = std::make_shared<ui::CameraPreviewView>(content->bounds());
        content->addSubview(preview_);
        auto tap = std::make_shared<ui::TapGestureRecognizer>();
        tap->addTarget(this, [weak](ui::GestureRecognizer& recognizer) {
            auto self = weak.lock();
            if (self && recognizer.state() == ui::GestureStateRecognized)
                self->focusAtPoint(recognizer.location());
        });
        // Taps inside the tool bar's frame must not start a focus run as well as press a button.
        tap->shouldBegin = [weak](ui::GestureRecognizer& recognizer) {
            auto self = weak.lock();
            return self && !self->isOnControls(recognizer.location());
        };
        // The recognizer sits on the content view rather than on the preview, because the scroll
        // view added further down covers the preview.
        ui::addGestureRecognizer(*content, tap);
    } else if ((sample_ = ui::imageNamed(SamplePictureName))) {
        // No camera on this machine: a still picture stands in for the live one, framed by the overlays as it
        // would be, and a capture takes it.
        preview_ = std::make_shared<ui::CameraPreviewView>(content->bounds());
        preview_->setImage(sample_);
        content->addSubview(preview_);
    }

    // The focus mark starts invisible and appears when focusAtPoint animates it. It is added
    // before the scroll view, so it lies beneath the overlays.
    auto focus = std::make_shared<HVFocusLayer>(65, 6, gfx::Color::rgb(1, 1, 0));
    focus->setAlpha(0);
    content->addSubview(focus);
    focusLayer_ = focus;

    auto press = std::make_shared<ui::LongPressGestureRecognizer>();
    // Lets the press run alongside the other recognizers here, such as the scroll view's own
    // dragging.
    press->shouldRecognizeSimultaneously = [](ui::GestureRecognizer&, ui::GestureRecognizer&) {
        return true;
    };
    press->shouldBegin = [weak](ui::GestureRecognizer& recognizer) {
        auto self = weak.lock();
        return self && !self->isOnControls(recognizer.location());
    };
    // Holding a finger down clears the bars away from the picture and lifting it brings them back.
    // Cancelled is handled like Ended, otherwise an interrupted press would leave the bars hidden.
    press->addTarget(
        this, fnd::bindWeak(this, [](HVPhotoBoothViewController& self, ui::GestureRecognizer& recognizer) {
            if (recognizer.state() == ui::GestureState::Began)
                self.hideBars();
            else if (recognizer.state() == ui::GestureState::Ended ||
                     recognizer.state() == ui::GestureState::Cancelled)
                self.showBars();
        }));
    ui::addGestureRecognizer(*content, press);

    // The order of adding sets the layers: preview and focus mark below, the overlays in this
    // scroll view above them, and the tool bar of buildControls on top.
    auto scroll = std::make_shared<ui::ScrollView>(content->bounds());
    scroll->setPagingEnabled(true);
    scroll->showsHorizontalScrollIndicator = false;
    scroll->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    scroll->setDelegate(std::shared_ptr<ui::ScrollViewDelegate>(self(), this));
    content->addSubview(scroll);
    scrollView_ = scroll;
    // The pages get no frame here; viewDidLayoutSubviews places them once the bounds are known,
    // and again after each change of size.
    for (std::size_t i = 0; i < overlayStrings_.size(); ++i) {
        auto page = std::make_shared<ui::ImageView>();
        page->setContentMode(ui::ContentMode::ScaleAspectFit);
        page->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        page->setAccessibilityLabel(fmt::format("Overlay {}", i + 1));
        scroll->addSubview(page);
        pages_.push_back(page);
        // Downloads may finish in any order, so each callback carries its index and fills its own
        // slot.
        hv_setImageWithURL(page, overlayStrings_[i], nullptr,
                           fnd::bindWeak(this, [i](HVPhotoBoothViewController& self, gfx::ImagePtr image) {
                               self.overlayArrived(i, std::move(image));
                           }));
    }
    buildControls(*content);
}

// Builds the tool bar from the bottom edge of the content view. With two or more overlays it is 88
// high, 20 for the page control above the 64 capture button and 4 above the bottom edge; otherwise
// 72 is enough.
void HVPhotoBoothViewController::buildControls(ui::View& content) {
    std::weak_ptr<HVPhotoBoothViewController> weak = self();
    const bool paged = overlayStrings_.size() >= 2;
    const double width = content.bounds().width();
    const double height = paged ? 88 : 72;
    controlView_ =
        std::make_shared<ui::Toolbar>(gfx::Rect{0, content.bounds().height() - height, width, height});
    controlView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    controlView_->setAlpha(0.9);
    if (auto design = this->design())
        controlView_->setBarTintColor(design->accentColor());
    content.addSubview(controlView_);

    // With fewer than two overlays no page control is made, and the methods that ask for it take
    // its absence as page 0.
    if (paged) {
        auto pages = std::make_shared<ui::PageControl>(gfx::Rect{0, 0, width, PageControlHeight});
        pages->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        pages->setNumberOfPages(static_cast<int>(overlayStrings_.size()));
        pages->pageIndicatorTintColor = gfx::Color::white();
        if (auto design = this->design())
            pages->currentPageIndicatorTintColor = design->accentColor();
        pages->addTarget(
            this,
            fnd::bindWeak(this, [](HVPhotoBoothViewController& self, ui::Control&) { self.pageChanged(); }),
            ui::ControlEventValueChanged);
        controlView_->addSubview(pages);
        pageControl_ = pages;
    }

    // For a width of 320 the capture button starts at x 128. The small buttons start at 42 and
    // 234, so their centres, 64 and 256, lie equally far from the two edges; the 10 added to their
    // y centres them on the larger button.
    const double captureX = std::round((width - CaptureButtonSide) / 2);
    const double captureY = height - 4 - CaptureButtonSide;
    captureButton_ = toolButton("camera-capture-button", "Capture",
                                {captureX, captureY, CaptureButtonSide, CaptureButtonSide});
    captureButton_->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin |
                                        ui::Autoresizing::FlexibleLeftMargin |
                                        ui::Autoresizing::FlexibleRightMargin);
    positionButton_ = toolButton("camera-position-button", "Switch camera",
                                 {captureX / 2 - 22, captureY + 10, SmallButtonSide, SmallButtonSide});
    positionButton_->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin |
                                         ui::Autoresizing::FlexibleRightMargin);
    lightButton_ = toolButton("camera-light-off-button", "Flash",
                              {width - captureX / 2 - 22, captureY + 10, SmallButtonSide, SmallButtonSide});
    lightButton_->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin |
                                      ui::Autoresizing::FlexibleLeftMargin);
    // Connects a button to a member function through a weak reference, so a tap that outlives the
    // screen does nothing, and adds the button to the tool bar.
    auto on = [this, weak](const std::shared_ptr<ui::Button>& button,
                           void (HVPhotoBoothViewController::*action)()) {
        button->addTarget(
            this,
            [weak, action](ui::Control&) {
                if (auto self = weak.lock())
                    ((*self).*action)();
            },
            ui::ControlEventTouchUpInside);
        controlView_->addSubview(button);
    };
    on(captureButton_, &HVPhotoBoothViewController::capture);
    on(positionButton_, &HVPhotoBoothViewController::toggleCamera);
    on(lightButton_, &HVPhotoBoothViewController::toggleLight);
}

// Compares against the tool bar's frame, so the location has to be in the content view's
// coordinates. Hiding the bars moves the tool bar instead of hiding the view, so the strip that
// remains still counts as controls.
bool HVPhotoBoothViewController::isOnControls(gfx::Point location) const {
    // The tool bar's buttons take their own taps.
    return controlView_ && !controlView_->isHidden() && controlView_->frame().contains(location);
}

// A failed download leaves the slot null and the page without a frame. A successful one changes
// the mask at once, because the mask is computed from the picture's size.
void HVPhotoBoothViewController::overlayArrived(std::size_t index, gfx::ImagePtr image) {
    if (!image || index >= overlays_.size())
        return;
    overlays_[index] = std::move(image);
    maskPreview();
}

// MARK: Layout

void HVPhotoBoothViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    // Comes before the mask is rebuilt below, since the mask is computed from the preview's bounds
    // and position set here.
    adjustOrientation();
    auto content = mainView() ? mainView()->contentView() : nullptr;
    auto scroll = scrollView();
    if (!content || !scroll)
        return;
    gfx::Rect bounds = content->bounds();
    scroll->setFrame(bounds);
    // Page i starts i widths to the right: at a width of 320, page 2 starts at x 640. currentPage
    // and the mask rely on this spacing.
    for (std::size_t i = 0; i < pages_.size(); ++i)
        pages_[i]->setFrame({double(i) * bounds.width(), 0, bounds.width(), bounds.height()});
    scroll->setContentSize({bounds.width() * double(pages_.size()), bounds.height()});
    if (!barsHidden_)
        placeControlView();
    maskPreview();
}

// Turns the preview to suit the interface and notes in orientation_ the value that capture passes
// on with the still. Upside down changes neither, so the last orientation stays in force.
void HVPhotoBoothViewController::adjustOrientation() {
    using std::numbers::pi;
    gfx::AffineTransform transform = preview_ ? preview_->transform() : gfx::AffineTransform();
    switch (interfaceOrientation()) {
    case ui::Orientation::Portrait:
        orientation_ = 1;
        transform = gfx::AffineTransform::identity();
        break;
    case ui::Orientation::LandscapeRight:
        orientation_ = 3;
        transform = gfx::AffineTransform::rotation(-pi / 2);
        break;
    case ui::Orientation::LandscapeLeft:
        orientation_ = 4;
        transform = gfx::AffineTransform::rotation(pi / 2);
        break;
    case ui::Orientation::PortraitUpsideDown:
        break;
    }
    auto content = mainView() ? mainView()->contentView() : nullptr;
    if (!preview_ || !content)
        return;
    // The preview keeps the camera picture upright: turned a quarter in landscape, its own coordinates are
    // turned too, and it covers the content area.
    gfx::Rect bounds = content->bounds();
    // b is the sine of the angle: 1 or -1 after a quarter turn, 0 when upright. A threshold of 0.5
    // tells them apart despite rounding.
    bool turned = std::abs(transform.b) > 0.5;
    preview_->setTransform(transform);
    // Bounds and centre are set instead of the frame, which for a turned view is only its bounding
    // box. In a 568 x 320 area the bounds become 320 x 568, and the turn makes them cover the
    // area.
    preview_->setBounds(
        {0, 0, turned ? bounds.height() : bounds.width(), turned ? bounds.width() : bounds.height()});
    preview_->setCenter({bounds.midX(), bounds.midY()});
}

// The page that fills the larger part of the view. At a width of 320, offset 159 gives page 0 and
// offset 160 gives page 1. Pulling beyond the first page can give -1, at offset -200 for instance,
// and pulling beyond the last can give the page count, so callers must clamp before indexing.
int HVPhotoBoothViewController::currentPage() const {
    auto scroll = scrollView();
    if (!scroll)
        return 0;
    double width = scroll->bounds().width();
    if (width <= 0)
        return 0;
    double x = scroll->contentOffset().x;
    return static_cast<int>(std::floor((x - width / 2) / width)) + 1;
}

// Works out where an overlay appears, in the preview's own coordinates, by repeating the
// aspect-fit placement of its page and then shifting it by the scroll distance. A preview of 320 x
// 480 at the origin and a square picture give 320 x 320 at y 80. An overlay that is absent, or a
// size that is not positive, gives an empty rectangle.
gfx::Rect HVPhotoBoothViewController::newPathForMaskAtIndex(int index) const {
    auto scroll = scrollView();
    if (!preview_ || !scroll || index < 0 || index >= int(overlays_.size()) || !overlays_[std::size_t(index)])
        return {};
    const auto orientation = interfaceOrientation();
    const bool portrait = orientation == ui::Orientation::Portrait;
    double W = preview_->bounds().width(), H = preview_->bounds().height();
    gfx::Point origin = preview_->frame().origin;
    gfx::Size picture = overlays_[std::size_t(index)]->size();
    // In landscape the preview is turned a quarter, so the picture's width runs along the
    // preview's height and the two are swapped.
    double iw = portrait ? picture.width : picture.height;
    double ih = portrait ? picture.height : picture.width;
    if (iw <= 0 || ih <= 0)
        return {};
    double s = std::min(W / iw, H / ih);
    // Rounding to float first absorbs tiny errors of the double product: 319.9999999999 becomes
    // 320, where a direct floor would give 319.
    double fw = std::floor(static_cast<float>(iw * s));
    double fh = std::floor(static_cast<float>(ih * s));
    double ox = portrait ? origin.x : origin.y, oy = portrait ? origin.y : origin.x;
    double x = (W - fw) / 2 + ox, y = (H - fh) / 2 + oy;
    // How far this page has been scrolled from its resting place. At offset 100 and width 320,
    // page 0 has 100 and moves left, while page 1 has -220 and sits 220 to the right.
    double d = scroll->contentOffset().x - index * scroll->bounds().width();
    // Horizontal scrolling runs along the preview's y axis once it is turned, in opposite
    // directions for the two quarter turns.
    switch (orientation) {
    case ui::Orientation::Portrait:
        x -= d;
        break;
    case ui::Orientation::LandscapeLeft:
        y += d;
        break;
    case ui::Orientation::LandscapeRight:
        y -= d;
        break;
    case ui::Orientation::PortraitUpsideDown:
        break;
    }
    return {x, y, fw, fh};
}

void HVPhotoBoothViewController::maskPreview() {
    // Without overlays there is nothing to frame the picture: the bare preview shows.
    if (!preview_ || overlays_.empty())
        return;
    // Takes in the neighbours because a drag shows parts of two pages at once. Clamping also
    // absorbs the out-of-range pages currentPage can return.
    int page = currentPage();
    int first = std::max(page - 1, 0), last = std::min(page + 1, int(overlays_.size()) - 1);
    std::vector<gfx::Rect> rects;
    for (int i = first; i <= last; ++i)
        if (overlays_[std::size_t(i)])
            rects.push_back(newPathForMaskAtIndex(i));
    // Every scroll step asks again: the mask is only replaced when it changed.
    if (rects == maskRects_ && preview_->layer().maskPath())
        return;
    // The first call gets this far even without any rectangle, because the layer has no mask path
    // yet. The preview then still gets hidden below.
    maskRects_ = rects;
    gfx::Path path;
    for (const auto& rect : rects)
        path.addRect(rect);
    preview_->layer().setMaskPath(path);
    // While no overlay near the current page has arrived, the preview is hidden instead of shown
    // without a frame.
    preview_->setHidden(rects.empty());
}

// MARK: Session

void HVPhotoBoothViewController::viewWillAppear(bool animated) {
    HVViewController::viewWillAppear(animated);
    adjustOrientation();
    if (auto navigation = navController())
        navigation->navigationBar().setAlpha(0.9);
    // Starts the camera again each time the screen comes back, for instance from the photo
    // browser, since viewDidDisappear stopped it.
    startSession();
}

// Does nothing when the camera already runs or there is none, so it can be called on every
// appearance and after a camera switch.
void HVPhotoBoothViewController::startSession() {
    if (!camera_ || camera_->isRunning())
        return;
    // The frame callback holds the preview weakly, so a frame that arrives after the view is gone
    // is dropped.
    std::weak_ptr<ui::CameraPreviewView> preview = preview_;
    std::string error;
    // A failed start is only logged: the screen stays open, and capture ignores taps because the
    // camera is not running.
    if (!camera_->start(
            [preview](const device::CameraFramePtr& frame) {
                if (auto view = preview.lock())
                    view->setImage(frame->image());
            },
            &error))
        fnd::log("The photo booth's camera does not start: {}", error);
}

void HVPhotoBoothViewController::viewDidAppear(bool animated) {
    HVViewController::viewDidAppear(animated);
    if (auto navigation = navController())
        navigation->navigationBar().setAlpha(0.9);
    showIntroIfNeeded();
}

void HVPhotoBoothViewController::viewWillDisappear(bool animated) {
    HVViewController::viewWillDisappear(animated);
}

void HVPhotoBoothViewController::viewDidDisappear(bool animated) {
    HVViewController::viewDidDisappear(animated);
    if (camera_)
        camera_->stop();
}

// Shows the module's introduction once for each event. An empty text shows nothing and also leaves
// the flag unset, so a text added later will still appear.
void HVPhotoBoothViewController::showIntroIfNeeded() {
    if (!photoBoothModule_ || photoBoothModule_->introText().empty())
        return;
    auto id = eventId();
    if (!id)
        id = services()->eventId();
    // The event is part of the key: event 42 gives a key ending in "_42". Without an event the
    // ending is "_(null)".
    std::string key =
        fmt::format("{}_{}", IntroDefaultsKey, id ? std::to_string(*id) : std::string("(null)"));
    auto& defaults = fnd::UserDefaults::standard();
    defaults.synchronize();
    if (defaults.boolForKey(key))
        return;
    // The flag is stored before the alert opens, so the text counts as seen even if the app ends
    // while it is on screen.
    defaults.setBool(true, key);
    defaults.synchronize();
    auto alert = std::make_shared<HVAlertView>("", photoBoothModule_->introText(),
                                               fnd::localizedString("global_ok"), std::vector<std::string>{});
    alert->show();
}

void HVPhotoBoothViewController::willRotateToInterfaceOrientation(ui::Orientation orientation,
                                                                  double duration) {
    HVViewController::willRotateToInterfaceOrientation(orientation, duration);
    auto scroll = scrollView();
    auto pages = pageControl();
    // Moves to a whole page, without animation, while the bounds still have their old width. The
    // page comes from the page control, which holds the last settled page, so a half-finished
    // swipe is undone.
    if (scroll)
        scroll->setContentOffset({scroll->bounds().width() * (pages ? pages->currentPage() : 0), 0}, false);
}

void HVPhotoBoothViewController::didRotateFromInterfaceOrientation(ui::Orientation from) {
    HVViewController::didRotateFromInterfaceOrientation(from);
    if (auto navigation = navController())
        navigation->navigationBar().setAlpha(0.9);
}

// MARK: Paging and bars

void HVPhotoBoothViewController::pageChanged() {
    auto scroll = scrollView();
    auto pages = pageControl();
    if (!scroll || !pages)
        return;
    // The animated move reports its steps through scrollViewDidScroll, which keeps the mask with
    // the overlays; the end of the animation brings it up to date once more.
    scroll->setContentOffset({scroll->bounds().width() * pages->currentPage(), 0}, true);
}

void HVPhotoBoothViewController::scrollViewDidScroll(ui::ScrollView&) {
    maskPreview();
}

// The bars stay away while the finger swipes between overlays and return in
// scrollViewDidEndDecelerating.
void HVPhotoBoothViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    hideBars();
}

void HVPhotoBoothViewController::scrollViewDidEndDecelerating(ui::ScrollView&) {
    // The page control changes only once the swipe has settled. stillArrived and the upload's
    // "layer" value read it, so they name this page and not one halfway through a drag.
    if (auto pages = pageControl())
        pages->setCurrentPage(currentPage());
    maskPreview();
    showBars();
}

void HVPhotoBoothViewController::scrollViewDidEndScrollingAnimation(ui::ScrollView&) {
    maskPreview();
}

void HVPhotoBoothViewController::placeControlView() {
    auto content = mainView() ? mainView()->contentView() : nullptr;
    if (!content || !controlView_)
        return;
    gfx::Rect frame = controlView_->frame();
    double bottom = content->bounds().maxY();
    // With the content ending at 568 and a bar 88 high, the shown bar starts at 480. Hidden, it
    // starts at 548, leaving the page control in view, or at 568 and out of sight when there is no
    // page control.
    frame.origin.y = barsHidden_ ? bottom - (pageControl() ? PageControlHeight : 0) : bottom - frame.height();
    controlView_->setFrame(frame);
}

void HVPhotoBoothViewController::hideBars() {
    // Set before the animation because placeControlView reads it to choose the position.
    barsHidden_ = true;
    if (auto navigation = navController())
        navigation->setNavigationBarHidden(true, true);
    ui::View::animate(0.1, [this] { placeControlView(); });
}

void HVPhotoBoothViewController::showBars() {
    barsHidden_ = false;
    if (auto navigation = navController())
        navigation->setNavigationBarHidden(false, true);
    ui::View::animate(0.1, [this] { placeControlView(); });
}

// MARK: Camera

void HVPhotoBoothViewController::focusAtPoint(gfx::Point location) {
    // Both abilities are needed, a free focus point and a single autofocus run; a camera lacking
    // either ignores the tap, and no focus mark appears.
    if (!device_ || !device_->isFocusPointOfInterestSupported() ||
        !device_->isFocusModeSupported(device::FocusMode::AutoFocus))
        return;
    auto content = mainView() ? mainView()->contentView() : nullptr;
    if (!content || content->bounds().width() <= 0 || content->bounds().height() <= 0)
        return;
    std::string error;
    // The device's settings are changed only between this lock and the unlock below; if the lock
    // is refused, nothing is changed.
    if (!device_->lockForConfiguration(&error)) {
        fnd::log("Unable to lock input device for configuration: {}", error);
        return;
    }
    // The point is given as a fraction of the content view: a tap at (160, 142) in a 320 x 568
    // area becomes (0.5, 0.25). The size check above prevents a division by zero. The point is set
    // before the mode, so the focus run uses it.
    device_->setFocusPointOfInterest(
        {location.x / content->bounds().width(), location.y / content->bounds().height()});
    device_->setFocusMode(device::FocusMode::AutoFocus);
    device_->unlockForConfiguration();
    if (auto focus = focusLayer())
        focus->animateAtPosition(location);
}

void HVPhotoBoothViewController::toggleLight() {
    if (!device_ || !device_->hasFlash())
        return;
    if (!device_->lockForConfiguration(nullptr))
        return;
    // Any mode other than Off counts as lit, so the button switches between Off and On only, and
    // its picture shows the new state.
    bool turnOn = device_->flashMode() == device::FlashMode::Off;
    device_->setFlashMode(turnOn ? device::FlashMode::On : device::FlashMode::Off);
    lightButton_->setImage(ui::imageNamed(turnOn ? "camera-light-on-button" : "camera-light-off-button"));
    device_->unlockForConfiguration();
}

void HVPhotoBoothViewController::toggleCamera() {
    if (!device_)
        return;
    bool front = device_->position() == device::CapturePosition::Front;
    auto wanted = front ? device::CapturePosition::Back : device::CapturePosition::Front;
    std::shared_ptr<device::CaptureDevice> other;
    // The first camera on the other side is taken if there are several.
    for (const auto& candidate : device::CaptureDevices::devices())
        if (candidate->position() == wanted) {
            other = candidate;
            break;
        }
    // A desktop with one webcam has nothing to switch to: the buttons stay as they are.
    if (!other)
        return;
    // front describes the camera being left, so the flash button is enabled on the way to the back
    // camera and disabled on the way to the front one.
    lightButton_->setEnabled(front);
    // Has to be read before the stop, after which the camera would no longer report that it runs.
    // A camera that was idle is replaced but not started.
    bool running = camera_ && camera_->isRunning();
    if (camera_)
        camera_->stop();
    device_ = other;
    camera_ = std::make_shared<device::StillCamera>(device_);
    if (running)
        startSession();
}

void HVPhotoBoothViewController::capture() {
    // Without overlays there is no frame to compose a picture with.
    if (overlays_.empty())
        return;
    std::weak_ptr<HVPhotoBoothViewController> weak = self();
    if (!camera_ && sample_) {
        // The picture standing in for a camera's arrives as a still would, after the tap.
        fnd::RunLoop::main().post(fnd::bindWeak(
            this, [picture = sample_](HVPhotoBoothViewController& self) { self.stillArrived(picture); }));
        return;
    }
    // A tap before the camera runs, or after it failed to start, takes no picture.
    if (!camera_ || !camera_->isRunning())
        return;
    // The still is taken with the orientation last noted by adjustOrientation, and mirrored for
    // the front camera.
    device::StillCamera::StillSettings settings;
    settings.orientation = orientation_;
    settings.mirrored = device_ && device_->position() == device::CapturePosition::Front;
    camera_->captureStillJPEG(settings, [weak](std::vector<std::uint8_t> jpeg) {
        // On a worker thread: the picture is made here, the overlay is chosen on the main loop.
        auto picture = jpeg.empty() ? nullptr : gfx::Image::decode(jpeg);
        fnd::RunLoop::main().post(
            fnd::bindWeak(weak, [picture](HVPhotoBoothViewController& self) { self.stillArrived(picture); }));
    });
}

// Picks the overlay from the page control when the still arrives, not when the button was tapped,
// so a swipe settled in between decides the frame. A picture that could not be decoded ends here
// without a message.
void HVPhotoBoothViewController::stillArrived(gfx::ImagePtr picture) {
    if (!picture)
        return;
    auto pages = pageControl();
    int page = pages ? pages->currentPage() : 0;
    if (page < 0 || page >= int(overlays_.size()))
        return;
    gfx::ImagePtr overlay = overlays_[std::size_t(page)];
    // The overlay of that page has not arrived: nothing to compose with.
    if (!overlay)
        return;
    std::weak_ptr<HVPhotoBoothViewController> weak = self();
    // Composing runs off the main loop to keep the screen responsive. The block owns both pictures
    // but holds the screen weakly, so leaving the screen meanwhile simply drops the result.
    fnd::DispatchQueue::global().async([weak, picture, overlay] {
        auto composed = gfx::overlaidImage(picture, overlay);
        fnd::RunLoop::main().post([weak, composed] {
            if (auto self = weak.lock(); self && composed)
                self->previewImage(composed);
        });
    });
}

// MARK: Preview

void HVPhotoBoothViewController::previewImage(const gfx::ImagePtr& image) {
    // Set before the browser is made, because photoAtIndex serves this photo to it. Each new
    // capture replaces the last one.
    lastPhoto_ = ui::Photo::withImage(image);
    auto browser =
        std::make_shared<HVPhotoBrowser>(std::shared_ptr<ui::PhotoBrowserDataSource>(self(), this));
    // The share button stands for the kit's action button here.
    browser->displayActionButton = false;
    browser->shareBlock = fnd::bindWeak(this, &HVPhotoBoothViewController::shareImage);
    if (auto navigation = navController())
        navigation->pushViewController(browser, true);
}

// The browser has a single photo to show, so every index but 0 gives null.
std::shared_ptr<ui::Photo> HVPhotoBoothViewController::photoAtIndex(ui::PhotoBrowser&, std::size_t index) {
    return index == 0 ? lastPhoto_ : nullptr;
}

void HVPhotoBoothViewController::photoBrowserDidFinishModalPresentation(ui::PhotoBrowser&) {
    if (auto navigation = navController())
        navigation->popToViewController(this, true);
}

// MARK: Sharing and upload

void HVPhotoBoothViewController::shareImage(const gfx::ImagePtr& image) {
    if (!image || !photoBoothModule_)
        return;
    auto& booth = *photoBoothModule_;
    // Consent matters only when the module uploads shared pictures. If it does not, or the terms
    // were accepted earlier, the sheet opens at once.
    if ((!booth.sendPhotoOnShare() && !booth.sendPhotoOnShareAndSave()) || booth.cguAcceptedValue()) {
        presentActivityViewControllerWithImage(image);
        return;
    }
    auto alert =
        std::make_shared<HVAlertView>("", booth.cguText(), fnd::localizedString("global_cancel"),
                                      std::vector<std::string>{fnd::localizedString("global_accept")});
    std::weak_ptr<HVPhotoBoothViewController> weak = self();
    // Cancelling ends the share altogether, without a sheet. On acceptance the flag is stored
    // before the sheet opens, because the sheet's completion handler checks it before uploading.
    alert->setCompletion([weak, image](bool cancelled, long) {
        auto self = weak.lock();
        if (!self || cancelled)
            return;
        self->photoBoothModule_->setCguAcceptedValue(true);
        self->presentActivityViewControllerWithImage(image);
    });
    alert->show();
}

// Tells sending a picture to others apart from other uses of the sheet. The type must equal one of
// the listed identifiers exactly, and anything else counts as not social.
bool HVPhotoBoothViewController::isSocialActivity(const std::string& type) {
    namespace A = ui::ActivityType;
    for (const char* social : {A::PostToFacebook, A::PostToTwitter, A::PostToWeibo, A::Message, A::Mail,
                               A::PostToFlickr, A::PostToVimeo, A::PostToTencentWeibo, A::AirDrop})
        if (type == social)
            return true;
    return false;
}

void HVPhotoBoothViewController::presentActivityViewControllerWithImage(const gfx::ImagePtr& image) {
    auto sheet = makeActivityViewController(image);
    std::weak_ptr<HVPhotoBoothViewController> weak = self();
    sheet->completionHandler = [weak, image](const std::string& type, bool completed) {
        auto self = weak.lock();
        // A share that was abandoned, or terms not accepted, sends nothing. This also covers the
        // sheet opened without a question because the module does not upload.
        if (!self || !completed || !self->photoBoothModule_ || !self->photoBoothModule_->cguAcceptedValue())
            return;
        const auto& booth = *self->photoBoothModule_;
        // With sendPhotoOnShareAndSave any completed activity uploads the picture. With
        // sendPhotoOnShare alone, a completed mail does, but an activity outside the social list
        // does not.
        if (booth.sendPhotoOnShareAndSave() || (booth.sendPhotoOnShare() && isSocialActivity(type)))
            self->sendImage(image);
    };
    if (auto navigation = navController())
        sheet->presentFrom(*navigation);
    else
        sheet->presentFrom(*this);
}

// Writes the picture to the event's folder and queues it for upload. The returned path means
// stored and queued, not yet uploaded; an empty string means that nothing was queued.
std::string HVPhotoBoothViewController::sendImage(const gfx::ImagePtr& image) {
    auto config = services()->config();
    auto queue = services()->uploadQueue();
    if (!image || !config || !queue)
        return {};
    auto id = eventId();
    if (!id)
        id = services()->eventId();
    std::string folder = config->documentPathForEventId(id);
    // A fresh UUID gives each picture its own file, so one still waiting in the queue is not
    // overwritten by the next.
    std::string name = fmt::format("{}.jpg", fnd::makeUuidString());
    std::string path = (std::filesystem::path(folder) / name).string();
    // The picture is brought within 900 x 900 before encoding, which limits the size of the
    // upload.
    auto fitted = gfx::resizedToFit(image, {900, 900});
    auto jpeg = fitted ? fitted->jpegData(0.9) : std::vector<std::uint8_t>{};
    std::string error;
    // An empty encoding is caught before the write, in which case the logged error text is empty.
    if (jpeg.empty() ||
        !fnd::writeFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()), &error)) {
        fnd::log("The photo booth's picture could not be stored at {}: {}", path, error);
        return {};
    }
    // The task refers to the picture by its path, so the file has to be complete before the task
    // joins the queue.
    auto task = std::make_shared<HVUploadTask>();
    task->setFilePath(path);
    task->setFileKey("photo");
    task->setPath("api/data/photo");
    // Headers and parameters must be built for the same version: it selects the API key here and
    // the name of the event field there.
    task->setHeaders(uploadHeadersWithVersion(3));
    task->setParameters(uploadParametersWithVersion(3, name));
    queue->addTask(task);
    return path;
}

std::map<std::string, std::string> HVPhotoBoothViewController::uploadHeadersWithVersion(unsigned version) {
    std::map<std::string, std::string> headers{{"Accept", "application/json"},
                                               {"Accept-Encoding", "deflate, gzip"}};
    // Versions up to 3 use one key and later ones the other. Without a configuration the header is
    // left out.
    if (auto config = HVRequestEnvironment::current().config())
        headers["Api-Key"] = version <= 3 ? config->apiKey3() : config->apiKey4();
    return headers;
}

// Collects the form fields sent beside the picture. Device, configuration and event are each
// optional, and a missing one leaves out its fields instead of sending empty values.
std::map<std::string, std::string>
HVPhotoBoothViewController::uploadParametersWithVersion(unsigned version, const std::string& fileName) const {
    (void)fileName;
    auto environment = HVRequestEnvironment::current();
    std::map<std::string, std::string> parameters;
    if (auto device = environment.device ? environment.device() : nullptr) {
        parameters["idPhone"] = device->identifier();
        parameters["model"] = device->model();
        parameters["lang"] = device->language();
        parameters["country"] = device->country();
        parameters["OSVersion"] = device->systemVersion();
        parameters["screen"] = device->screenSize();
    }
    auto config = environment.config ? environment.config() : nullptr;
    if (config && config->version())
        parameters["appVersion"] = *config->version();
    parameters["OS"] = "ios";
    parameters["timezone"] = fnd::TimeZone::current().name();
    auto pages = pageControl();
    // The page is read when the upload is prepared. The max keeps a negative page from turning
    // into a huge unsigned index.
    std::size_t page = pages ? std::size_t(std::max(pages->currentPage(), 0)) : 0;
    // Sends the address of the overlay, not its number; without overlays the field is omitted.
    if (page < overlayStrings_.size())
        parameters["layer"] = overlayStrings_[page];
    if (version <= 3) {
        parameters["brand"] = "Apple";
        parameters["type"] = "mobile";
    }
    // The running event takes precedence and the configured one is the fallback.
    std::optional<std::int64_t> event =
        environment.runningEventId ? environment.runningEventId() : std::nullopt;
    if (!event && config)
        event = config->eventId();
    if (event)
        parameters[version <= 3 ? "idEvent" : "eventId"] = std::to_string(*event);
    return parameters;
}
