// The page over the whole window in which the visitor lets the application use an outside account: a web
// view on a dark panel with a close button, zooming in when shown. Its owner decides, for every address
// the page wants to load, whether it is the service's answer (taken, never loaded) or a page to show.
#pragma once

#include "Platform/Graphics/Geometry.h"
#include "Platform/UI/View.h"
#include "Platform/UI/WebView.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class Button;
}

class HVAuthorizationOverlay : public ui::View, public ui::WebViewDelegate {
public:
    struct Callbacks {
        // True when the address is the service's answer: the overlay does not load it.
        std::function<bool(const std::string& url)> takeAnswer;
        // The close button: the overlay has already gone.
        std::function<void()> closed;
    };

    // Shows the overlay on the key window (a previous one goes) and loads the address in a later turn of
    // the main loop. On a pad the panel keeps `padPanelSize`, centred; elsewhere it fills the window below
    // the status bar.
    static std::shared_ptr<HVAuthorizationOverlay> show(const std::string& url, gfx::Size padPanelSize,
                                                        Callbacks callbacks);
    // Callbacks that reach the owner's takeAnswer(url) and overlayClosed() while it lives.
    template <typename Owner> static Callbacks forwardingTo(const std::shared_ptr<Owner>& owner) {
        std::weak_ptr<Owner> weak = owner;
        return {[weak](const std::string& url) {
                    auto held = weak.lock();
                    return held && held->takeAnswer(url);
                },
                [weak] {
                    if (auto held = weak.lock())
                        held->overlayClosed();
                }};
    }
    // The overlay on screen, if any.
    static std::shared_ptr<HVAuthorizationOverlay> current();

    explicit HVAuthorizationOverlay(const gfx::Rect& frame);
    // Takes it off the window (no callback).
    void dismiss();

    const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    const std::shared_ptr<ui::View>& panel() const { return panel_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
    std::string className() const override { return "HVAuthorizationOverlay"; }

    // ui::WebViewDelegate
    bool shouldStartLoadWithRequest(ui::WebView& view, const std::string& url,
                                    ui::WebViewNavigationType type) override;
    void webViewDidStartLoad(ui::WebView& view) override;
    void webViewDidFinishLoad(ui::WebView& view) override;
    void didFailLoadWithError(ui::WebView& view, const ui::WebViewError& error) override;

private:
    void build(gfx::Size padPanelSize);
    void close();

    Callbacks callbacks_;
    std::shared_ptr<ui::View> panel_;
    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::Button> closeButton_;
};
