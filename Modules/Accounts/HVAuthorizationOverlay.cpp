/*
 * Shows a web page in a panel over the key window and lets the caller's callbacks decide when an
 * address it visits is the awaited answer. show builds the overlay, puts it on the window and
 * loads the page a little later; each navigation then passes through shouldStartLoadWithRequest.
 * The close button ends in close, which tells the caller, while dismiss removes the overlay
 * silently. A weak static remembers the overlay last shown, so that a new one can replace it.
 */
#include "Modules/Accounts/HVAuthorizationOverlay.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Popover.h"
#include "Platform/UI/Window.h"

namespace {

// The pointer is weak, so remembering the overlay does not keep it alive after its owners let it
// go.
std::weak_ptr<HVAuthorizationOverlay>& shown() {
    static std::weak_ptr<HVAuthorizationOverlay> overlay;
    return overlay;
}

} // namespace

std::shared_ptr<HVAuthorizationOverlay> HVAuthorizationOverlay::current() {
    auto overlay = shown().lock();
    // An overlay that was removed but is still held somewhere does not count as current.
    return overlay && overlay->superview() ? overlay : nullptr;
}

std::shared_ptr<HVAuthorizationOverlay>
HVAuthorizationOverlay::show(const std::string& url, gfx::Size padPanelSize, Callbacks callbacks) {
    ui::Window* window = ui::Application::shared().keyWindow();
    if (!window)
        return nullptr;
    // The earlier overlay is dismissed rather than closed, so its closed callback is not run.
    if (auto previous = current())
        previous->dismiss();
    auto overlay = std::make_shared<HVAuthorizationOverlay>(window->bounds());
    overlay->callbacks_ = std::move(callbacks);
    // Building needs a shared pointer to the overlay for the web view's delegate, so it cannot be
    // done in the constructor.
    overlay->build(padPanelSize);
    window->addSubview(overlay);
    shown() = overlay;

    auto zoom = std::make_shared<ui::KeyframeAnimation>("transform.scale");
    zoom->values = {0.0, 1.1, 0.9, 1.0};
    // The times are fractions of the half second: the panel overshoots to 1.1 at 0.15 s, dips to
    // 0.9 at 0.33 s and settles at 1.0.
    zoom->keyTimes = {0, 0.3, 0.66, 1.0};
    zoom->duration = 0.5;
    zoom->timingFunction = ui::TimingFunction::easeInEaseOut();
    zoom->fillMode = ui::FillMode::Forwards;
    zoom->removedOnCompletion = true;
    overlay->layer().addAnimation(zoom, "zoom");

    std::weak_ptr<ui::WebView> web = overlay->webView_;
    // The load waits for a later turn of the main run loop and does nothing if the web view has
    // gone by then.
    fnd::RunLoop::main().post([web, url] {
        if (auto view = web.lock())
            view->loadRequest(url);
    });
    return overlay;
}

HVAuthorizationOverlay::HVAuthorizationOverlay(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::clear());
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
}

void HVAuthorizationOverlay::build(gfx::Size padPanelSize) {
    const gfx::Rect area = bounds();
    panel_ = std::make_shared<ui::View>();
    if (ui::Screen::main().idiom() == ui::Idiom::Pad) {
        // Centres the panel: in an area of 768 by 1024, a panel of 500 by 600 starts at 134, 212.
        panel_->setFrame({(area.size.width - padPanelSize.width) / 2,
                          (area.size.height - padPanelSize.height) / 2, padPanelSize.width,
                          padPanelSize.height});
        panel_->setAutoresizingMask(
            ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin |
            ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin);
    } else {
        panel_->setFrame({0, 20, area.size.width, area.size.height - 20});
        panel_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    }
    panel_->setBackgroundColor(gfx::Color::grey(0, 0.55));
    addSubview(panel_);

    const gfx::Rect inner = panel_->bounds().insetBy(10, 10);
    webView_ = std::make_shared<ui::WebView>(inner);
    webView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    panel_->addSubview(webView_);
    auto self = fnd::sharedSelf(this);
    webView_->setDelegate(
        std::weak_ptr<ui::WebViewDelegate>(std::static_pointer_cast<ui::WebViewDelegate>(self)));

    closeButton_ = ui::Button::make(ui::ButtonType::Custom);
    closeButton_->setImage(ui::imageNamed("close-round"));
    closeButton_->setAccessibilityLabel("close");
    closeButton_->sizeToFit();
    closeButton_->setCenter({inner.origin.x + 6, inner.origin.y + 6});
    closeButton_->addTarget(
        this, fnd::bindWeak(this, [](HVAuthorizationOverlay& overlay, ui::Control&) { overlay.close(); }),
        ui::ControlEventTouchUpInside);
    // Added after the web view, which would otherwise cover the part of the button that overlaps
    // it.
    panel_->addSubview(closeButton_);
}

void HVAuthorizationOverlay::dismiss() {
    if (webView_)
        webView_->stopLoading();
    removeFromSuperview();
}

void HVAuthorizationOverlay::close() {
    // Leaving the window can drop the last reference, and the callback is still to be read from
    // this object.
    auto keep = shared_from_this();
    dismiss();
    if (auto closed = std::exchange(callbacks_.closed, {}))
        closed();
}

bool HVAuthorizationOverlay::shouldStartLoadWithRequest(ui::WebView&, const std::string& url,
                                                        ui::WebViewNavigationType) {
    auto keep = shared_from_this();
    // A true result from takeAnswer means the address was consumed, so the page must not load it.
    // Without that callback every address loads.
    return !(callbacks_.takeAnswer && callbacks_.takeAnswer(url));
}

void HVAuthorizationOverlay::webViewDidStartLoad(ui::WebView& view) {
    ui::ProgressOverlay::show(view);
}

void HVAuthorizationOverlay::webViewDidFinishLoad(ui::WebView& view) {
    ui::ProgressOverlay::hide(view);
}

// Hides the progress that the start of the load showed, as a finished load does; otherwise it
// would stay over the page.
void HVAuthorizationOverlay::didFailLoadWithError(ui::WebView& view, const ui::WebViewError&) {
    // The page stays open: the close button still ends the authorisation.
    ui::ProgressOverlay::hide(view);
}
