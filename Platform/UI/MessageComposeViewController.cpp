/*
 * Builds a message form from a recipient field and a body view, and reports how the user left it.
 * The fields hold the text themselves, so the setters and getters go straight to them. Both
 * buttons end in finish, which tells the delegate or dismisses the screen.
 */
#include "Platform/UI/MessageComposeViewController.h"

#include "Platform/UI/ComposeForm.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/TextView.h"

namespace ui {

MessageComposeViewController::MessageComposeViewController() {
    to_ = std::make_shared<TextField>();
    to_->setAccessibilityLabel("To");
    body_ = std::make_shared<TextView>();
    body_->setAccessibilityLabel("Message");
}

// The form is built here rather than in the constructor because its callbacks need a weak pointer
// to a composer that is already shared.
std::shared_ptr<MessageComposeViewController> MessageComposeViewController::make() {
    auto composer = std::make_shared<MessageComposeViewController>();
    // Strong captures would let the form's callbacks keep alive the composer that holds the form.
    std::weak_ptr<MessageComposeViewController> weak = composer;
    auto form = std::make_shared<ComposeForm>(
        std::vector<ComposeForm::Line>{{"To:", composer->to_}}, 40, composer->body_,
        [weak] {
            if (auto self = weak.lock())
                self->cancel();
        },
        [weak] {
            if (auto self = weak.lock())
                self->send();
        });
    composer->setViewControllers({form}, false);
    return composer;
}

void MessageComposeViewController::setRecipient(std::string recipient) {
    to_->setText(std::move(recipient));
}

void MessageComposeViewController::setBody(std::string body) {
    body_->setText(std::move(body));
}

std::string MessageComposeViewController::recipient() const {
    return to_->text();
}

std::string MessageComposeViewController::body() const {
    return body_->text();
}

void MessageComposeViewController::send() {
    // A missing handler and a handler that returns false both give Failed.
    finish(sendHandler && sendHandler(*this) ? MessageComposeResult::Sent : MessageComposeResult::Failed);
}

void MessageComposeViewController::cancel() {
    finish(MessageComposeResult::Cancelled);
}

void MessageComposeViewController::finish(MessageComposeResult result) {
    // Holds the composer until the end, since the delegate may drop the last other reference while
    // dismissing it. This requires that a shared pointer owns the composer.
    auto keep = shared_from_this();
    if (auto delegate = delegate_.lock())
        delegate->messageComposeViewControllerDidFinishWithResult(*this, result);
    else
        dismissViewController(true);
}

} // namespace ui
