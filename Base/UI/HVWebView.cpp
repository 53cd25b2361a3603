/*
 * Turns an alert's asynchronous answer into the return value a page's prompt needs. The prompt
 * method shows the alert and spins the main run loop, and the delegate callback, called from
 * inside that loop, stores the text and sets the flag that ends it.
 */
#include "Base/UI/HVWebView.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/TextField.h"

namespace {

// One prompt at a time in the whole application: the wait must not nest inside another wait.
bool promptWaiting = false;

} // namespace

HVWebView::HVWebView(const ui::Rect& frame) : ui::WebView(frame) {}

bool HVWebView::isPromptWaiting() {
    return promptWaiting;
}

std::optional<std::string> HVWebView::runJavaScriptTextInputPanelWithPrompt(const std::string& prompt,
                                                                            const std::string&) {
    if (promptWaiting)
        return std::nullopt;
    // Work done while waiting may release the last other owner; this keeps the members valid until
    // the answer is returned.
    auto keep = fnd::sharedSelf(this);
    alert_ = ui::AlertView::make(prompt, "", fnd::localizedString("global_cancel"),
                                  std::vector<std::string>{fnd::localizedString("global_ok")});
    alert_->setAlertViewStyle(ui::AlertViewStyle::SecureTextInput);
    alert_->setDelegate(std::shared_ptr<ui::AlertViewDelegate>(keep, this));
    // Cleared before the alert shows: an alert that disappears unanswered then gives nothing, not
    // the previous prompt's text.
    answered_ = false;
    promptInput_.reset();
    promptWaiting = true;
    alert_->show();
    // Events, timers and drawing go on while the page waits for its answer.
    while (!answered_ && alert_ && alert_->isVisible())
        fnd::RunLoop::main().runUntil([this] { return answered_; }, 3600);
    promptWaiting = false;
    alert_.reset();
    return promptInput_;
}

void HVWebView::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    if (&alert != alert_.get())
        return;
    if (buttonIndex == alert.cancelButtonIndex())
        promptInput_.reset();
    else if (auto field = alert.textFieldAtIndex(0))
        promptInput_ = field->text();
    answered_ = true;
}
