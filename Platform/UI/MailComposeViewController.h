// The screen that writes one e-mail: one recipient, a subject and a plain-text body under "Cancel" and "Send".
// What sending does is given by the screen that presents it (the desktop's mail program in the application).
#pragma once

#include "Platform/UI/NavigationController.h"

#include <functional>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

namespace ui {

class TextField;
class TextView;
class MailComposeViewController;

// Cancelled with nothing kept, kept as a draft, handed to the mail program, or not handed over.
enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    // The screen is still shown: the delegate dismisses it.
    virtual void mailComposeControllerDidFinishWithResult(MailComposeViewController& controller,
                                                          MailComposeResult result) = 0;
};

// A navigation controller holding the compose form; presented modally.
class MailComposeViewController : public NavigationController {
public:
    MailComposeViewController();
    static std::shared_ptr<MailComposeViewController> make();

    void setToRecipient(std::string address);
    void setSubject(std::string subject);
    void setMessageBody(std::string body);
    // A file sent with the message.
    struct Attachment {
        std::vector<std::uint8_t> data;
        std::string mimeType;
        std::string fileName;
    };
    void addAttachmentData(std::vector<std::uint8_t> data, std::string mimeType, std::string fileName);
    const std::vector<Attachment>& attachments() const { return attachments_; }
    // What the form holds now.
    std::string recipient() const;
    std::string subject() const;
    std::string messageBody() const;

    // Hands the message over; whether it went. Without one, send fails.
    std::function<bool(const MailComposeViewController&)> sendHandler;
    // Keeps the message as a draft; whether it was kept. With one, cancelling a message that has a subject or
    // a text asks whether to delete or save it (saving gives Saved, or Failed when it was not kept).
    std::function<bool(const MailComposeViewController&)> draftHandler;
    // Told when the user sent or cancelled; without a delegate the screen dismisses itself.
    void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // The bar buttons' actions.
    void send();
    void cancel();
    // The choices of the sheet that cancelling a written message shows.
    void deleteDraft();
    void saveDraft();

private:
    void finish(MailComposeResult result);

    std::weak_ptr<MailComposeViewControllerDelegate> delegate_;
    std::vector<Attachment> attachments_;
    std::shared_ptr<TextField> to_, subject_;
    std::shared_ptr<TextView> body_;
};

} // namespace ui
