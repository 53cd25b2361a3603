#include "Platform/Device/MailComposer.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Process.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>

namespace device {

namespace {

MailComposer::Sender& currentSender() {
    static MailComposer::Sender sender = MailComposer::sendWithDesktop;
    return sender;
}

} // namespace

bool MailComposer::canSendMail() {
    auto& defaults = fnd::UserDefaults::standard();
    if (!defaults.objectForKey(CanSendMailDefaultsKey).isNull())
        return defaults.boolForKey(CanSendMailDefaultsKey);
    return fnd::desktopHasHandlerForScheme("mailto");
}

void MailComposer::setCanSendMailSetting(std::optional<bool> value) {
    if (value)
        fnd::UserDefaults::standard().setBool(*value, CanSendMailDefaultsKey);
    else
        fnd::UserDefaults::standard().removeObjectForKey(CanSendMailDefaultsKey);
}

void MailComposer::setSender(Sender sender) {
    currentSender() = sender ? std::move(sender) : Sender(sendWithDesktop);
}

bool MailComposer::isValidRecipient(const std::string& address) {
    if (address.empty() || address.front() == '-' || address.find('@') == std::string::npos)
        return false;
    return std::none_of(address.begin(), address.end(), [](unsigned char c) {
        return c <= 0x20 || c == 0x7f || c == ',' || c == ';';
    });
}

bool MailComposer::send(const MailMessage& message) {
    if (!isValidRecipient(message.recipient)) {
        fnd::log("Mail not sent: no valid recipient");
        return false;
    }
    return currentSender()(message);
}

bool MailComposer::sendWithDesktop(const MailMessage& message) {
    if (!isValidRecipient(message.recipient))
        return false;
    return fnd::spawnDetached({"xdg-email", "--utf8", "--subject", message.subject, "--body", message.body,
                               message.recipient});
}

} // namespace device
