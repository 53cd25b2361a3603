// The screen that writes one text message: a recipient line and the body under "Cancel" and "Send". What
// sending does is given by the screen that presents it (the outbox of the application's messages).
#pragma once

#include "Platform/UI/NavigationController.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class TextField;
class TextView;
class MessageComposeViewController;

enum class MessageComposeResult { Cancelled, Sent, Failed };

class MessageComposeViewControllerDelegate {
public:
    virtual ~MessageComposeViewControllerDelegate() = default;
    // The screen is still shown: the delegate dismisses it.
    virtual void messageComposeViewControllerDidFinishWithResult(MessageComposeViewController& controller,
                                                                 MessageComposeResult result) = 0;
};

// A navigation controller holding the compose form; presented modally.
class MessageComposeViewController : public NavigationController {
public:
    MessageComposeViewController();
    static std::shared_ptr<MessageComposeViewController> make();

    void setRecipient(std::string recipient);
    void setBody(std::string body);
    std::string recipient() const;
    std::string body() const;

    // Hands the message over; whether it went. Without one, send fails.
    std::function<bool(const MessageComposeViewController&)> sendHandler;
    // Told when the user sent or cancelled; without a delegate the screen dismisses itself.
    void setMessageComposeDelegate(std::weak_ptr<MessageComposeViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // The bar buttons' actions.
    void send();
    void cancel();

private:
    void finish(MessageComposeResult result);

    std::weak_ptr<MessageComposeViewControllerDelegate> delegate_;
    std::shared_ptr<TextField> to_;
    std::shared_ptr<TextView> body_;
};

} // namespace ui
