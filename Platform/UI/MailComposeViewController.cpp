/*
 * Runs the mail screen from its form to a single result. The fields are made in the constructor
 * and the form around them in make(), so text can be set before the screen is shown and is read
 * back from the same fields. Sending, cancelling and the draft choices all end in finish, which
 * tells the delegate or dismisses the screen. The actual sending and saving is left to the two
 * handlers.
 */
#include "Platform/UI/MailComposeViewController.h"
#include "Platform/Foundation/Weak.h"

#include "Platform/UI/AlertView.h"
#include "Platform/UI/ComposeForm.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/TextView.h"

namespace ui {

MailComposeViewController::MailComposeViewController() {
    to_ = std::make_shared<TextField>();
    to_->setAccessibilityLabel("To");
    subject_ = std::make_shared<TextField>();
    subject_->setAccessibilityLabel("Subject");
    body_ = std::make_shared<TextView>();
    body_->setAccessibilityLabel("Message");
}

std::shared_ptr<MailComposeViewController> MailComposeViewController::make() {
    auto composer = std::make_shared<MailComposeViewController>();
    // The form's buttons refer to the composer weakly: the composer holds the form, and a strong
    // reference back would keep both alive for good.
    std::weak_ptr<MailComposeViewController> weak = composer;
    auto form = std::make_shared<ComposeForm>(
        std::vector<ComposeForm::Line>{{"To:", composer->to_}, {"Subject:", composer->subject_}}, 70,
        composer->body_,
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

void MailComposeViewController::setToRecipient(std::string address) {
    to_->setText(std::move(address));
}

void MailComposeViewController::setSubject(std::string subject) {
    subject_->setText(std::move(subject));
}

void MailComposeViewController::setMessageBody(std::string body) {
    body_->setText(std::move(body));
}

void MailComposeViewController::addAttachmentData(std::vector<std::uint8_t> data, std::string mimeType,
                                                  std::string fileName) {
    attachments_.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
}

std::string MailComposeViewController::recipient() const {
    return to_->text();
}

std::string MailComposeViewController::subject() const {
    return subject_->text();
}

std::string MailComposeViewController::messageBody() const {
    return body_->text();
}

void MailComposeViewController::send() {
    // Without a handler, or when it returns false, the result is Failed; the screen finishes
    // either way.
    finish(sendHandler && sendHandler(*this) ? MailComposeResult::Sent : MailComposeResult::Failed);
}

void MailComposeViewController::cancel() {
    // Only the subject and the text count as something to keep. A message with just a recipient or
    // an attachment is cancelled without asking.
    if (!draftHandler || (subject().empty() && messageBody().empty())) {
        finish(MailComposeResult::Cancelled);
        return;
    }
    auto sheet = ActionSheet::make("", "Cancel", "Delete Draft", std::vector<std::string>{"Save Draft"});
    auto weak = fnd::weakSelf(this);
    sheet->onDismiss = [weak](ActionSheet& shown, int index) {
        auto self = weak.lock();
        // Cancelling the sheet returns to the message with nothing finished; the composer may also
        // be gone by the time the sheet closes.
        if (!self || index == shown.cancelButtonIndex())
            return;
        if (index == shown.destructiveButtonIndex())
            self->deleteDraft();
        else
            self->saveDraft();
    };
    if (auto top = visibleViewController())
        sheet->showInView(*top->view());
}

void MailComposeViewController::deleteDraft() {
    // Reported the same way as cancelling an empty message, so the delegate cannot tell the two
    // apart.
    finish(MailComposeResult::Cancelled);
}

void MailComposeViewController::saveDraft() {
    // A draft that could not be kept is reported as Failed, not as Cancelled.
    finish(draftHandler && draftHandler(*this) ? MailComposeResult::Saved : MailComposeResult::Failed);
}

void MailComposeViewController::finish(MailComposeResult result) {
    // The delegate may let go of the last reference while it dismisses the screen, so this one
    // keeps the object alive until the call returns. It needs the composer to be owned by a shared
    // pointer.
    auto keep = shared_from_this();
    // A delegate that no longer exists counts as none, and the screen dismisses itself.
    if (auto delegate = delegate_.lock())
        delegate->mailComposeControllerDidFinishWithResult(*this, result);
    else
        dismissViewController(true);
}

} // namespace ui
