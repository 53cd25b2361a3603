// Writing one e-mail: whether this desktop can send mail, and a compose screen (one recipient, a subject, a
// plain-text body) whose send hands the message to the desktop's mail program (xdg-email).
#pragma once

#include "Platform/UI/NavigationController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class TextField;
class TextView;
} // namespace ui

namespace device {

struct MailMessage {
    std::string recipient;
    std::string subject;
    std::string body;
};

enum class MailComposeResult { Cancelled, Sent, Failed };

class MailComposeViewController;

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    // The screen is still shown: the delegate dismisses it.
    virtual void mailComposeControllerDidFinishWithResult(MailComposeViewController& controller,
                                                          MailComposeResult result) = 0;
};

// A navigation controller holding the compose form; presented modally by the screen that writes.
class MailComposeViewController : public ui::NavigationController {
public:
    // The user default that forces canSendMail (a Boolean); without it the desktop is asked whether it has
    // a handler for "mailto" addresses.
    static constexpr const char* CanSendMailDefaultsKey = "MailComposerCanSendMail";
    static bool canSendMail();
    static void setCanSendMailSetting(std::optional<bool> value);

    // Where a sent message goes: the desktop's mail program unless replaced (tests record). Answers whether
    // it was handed over.
    using Sender = std::function<bool(const MailMessage& message)>;
    static void setSender(Sender sender);
    // Starts xdg-email with the subject, the body and the recipient as arguments of their own.
    static bool sendWithDesktop(const MailMessage& message);
    // A recipient the mail program can take: one address with an "@", no white space or control character,
    // not starting with "-".
    static bool isValidRecipient(const std::string& address);

    MailComposeViewController();
    static std::shared_ptr<MailComposeViewController> make();

    void setToRecipient(std::string address);
    void setSubject(std::string subject);
    void setMessageBody(std::string body);
    // What the form holds now.
    MailMessage message() const;

    void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    // The bar buttons' actions.
    void send();
    void cancel();

private:
    void finish(MailComposeResult result);

    std::weak_ptr<MailComposeViewControllerDelegate> m_delegate;
    std::shared_ptr<ui::TextField> m_to, m_subject;
    std::shared_ptr<ui::TextView> m_body;
};

} // namespace device
