#include "Base/UI/HVWebView.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"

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
    auto keep = std::static_pointer_cast<HVWebView>(shared_from_this());
    m_alert = ui::AlertView::make(prompt, "", fnd::localizedString("global_cancel"),
                                  std::vector<std::string>{fnd::localizedString("global_ok")});
    m_alert->setAlertViewStyle(ui::AlertViewStyle::SecureTextInput);
    m_alert->setDelegate(std::shared_ptr<ui::AlertViewDelegate>(keep, this));
    m_answered = false;
    m_promptInput.reset();
    promptWaiting = true;
    m_alert->show();
    // Events, timers and drawing go on while the page waits for its answer.
    while (!m_answered && m_alert && m_alert->isVisible())
        fnd::RunLoop::main().runUntil([this] { return m_answered; }, 3600);
    promptWaiting = false;
    m_alert.reset();
    return m_promptInput;
}

void HVWebView::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    if (&alert != m_alert.get())
        return;
    if (buttonIndex == alert.cancelButtonIndex())
        m_promptInput.reset();
    else if (auto field = alert.textFieldAtIndex(0))
        m_promptInput = field->text();
    m_answered = true;
}
