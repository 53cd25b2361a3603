// The web view of the web screens: answers a page's text prompt with an alert whose typed text is hidden, and
// waits for the answer on the main run loop.
#pragma once

#include "Platform/UI/AlertView.h"
#include "Platform/UI/WebView.h"

#include <memory>
#include <optional>
#include <string>

class HVWebView : public ui::WebView, public ui::AlertViewDelegate {
public:
    explicit HVWebView(const ui::Rect& frame = {});

    // Shows the prompt and runs the main run loop until the alert is answered: the typed text for
    // "global_ok", nothing for "global_cancel". A prompt asked while one is waiting (here or in another web
    // view) answers nothing at once. The default text is not offered.
    std::optional<std::string> runJavaScriptTextInputPanelWithPrompt(const std::string& prompt,
                                                                     const std::string& defaultText) override;
    // The answer of the last prompt.
    const std::optional<std::string>& promptInput() const { return promptInput_; }
    // The alert of the prompt now waiting, or none.
    std::shared_ptr<ui::AlertView> promptAlert() const { return alert_; }
    // Whether some web view's prompt is waiting now.
    static bool isPromptWaiting();

    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;
    std::string className() const override { return "HVWebView"; }

private:
    std::optional<std::string> promptInput_;
    std::shared_ptr<ui::AlertView> alert_;
    bool answered_ = false;
};
