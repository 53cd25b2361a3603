#include "Platform/UI/MailComposeViewController.h"

#include "Platform/UI/AlertView.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/TextView.h"

namespace ui {

namespace {

// The form: "To:" and "Subject:" lines over the body.
class ComposeForm : public ViewController {
public:
    ComposeForm(std::shared_ptr<TextField> to, std::shared_ptr<TextField> subject, std::shared_ptr<TextView> body)
        : to_(std::move(to)), subject_(std::move(subject)), body_(std::move(body)) {}

    void viewDidLoad() override {
        ViewController::viewDidLoad();
        auto root = view();
        root->setBackgroundColor(Color::white());
        double width = root->bounds().width();
        double y = 64;
        for (auto [title, field] : {std::pair{"To:", to_}, std::pair{"Subject:", subject_}}) {
            auto label = std::make_shared<Label>(Rect{8, y, 70, 44});
            label->setText(title);
            label->setTextColor(Color::grey(0.5));
            root->addSubview(label);
            field->setFrame({80, y + 6, width - 88, 32});
            field->setAutoresizingMask(Autoresizing::FlexibleWidth);
            root->addSubview(field);
            auto line = std::make_shared<View>(Rect{0, y + 44, width, 1});
            line->setBackgroundColor(Color::grey(0.8));
            line->setAutoresizingMask(Autoresizing::FlexibleWidth);
            root->addSubview(line);
            y += 45;
        }
        body_->setFrame({0, y, width, root->bounds().height() - y});
        body_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        root->addSubview(body_);
    }

private:
    std::shared_ptr<TextField> to_, subject_;
    std::shared_ptr<TextView> body_;
};

} // namespace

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
    auto form = std::make_shared<ComposeForm>(composer->to_, composer->subject_, composer->body_);
    form->setTitle("New Message");
    std::weak_ptr<MailComposeViewController> weak = composer;
    form->navigationItem().setLeftBarButtonItem(
        BarButtonItem::make(BarButtonSystemItem::Cancel, [weak](BarButtonItem&) {
            if (auto self = weak.lock())
                self->cancel();
        }));
    form->navigationItem().setRightBarButtonItem(
        BarButtonItem::make("Send", BarButtonItemStyle::Done, [weak](BarButtonItem&) {
            if (auto self = weak.lock())
                self->send();
        }));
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
    finish(sendHandler && sendHandler(*this) ? MailComposeResult::Sent : MailComposeResult::Failed);
}

void MailComposeViewController::cancel() {
    if (!draftHandler || (subject().empty() && messageBody().empty())) {
        finish(MailComposeResult::Cancelled);
        return;
    }
    auto sheet = ActionSheet::make("", "Cancel", "Delete Draft", std::vector<std::string>{"Save Draft"});
    std::weak_ptr<MailComposeViewController> weak =
        std::static_pointer_cast<MailComposeViewController>(shared_from_this());
    sheet->onDismiss = [weak](ActionSheet& shown, int index) {
        auto self = weak.lock();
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
    finish(MailComposeResult::Cancelled);
}

void MailComposeViewController::saveDraft() {
    finish(draftHandler && draftHandler(*this) ? MailComposeResult::Saved : MailComposeResult::Failed);
}

void MailComposeViewController::finish(MailComposeResult result) {
    auto keep = shared_from_this();
    if (auto delegate = delegate_.lock())
        delegate->mailComposeControllerDidFinishWithResult(*this, result);
    else
        dismissViewController(true);
}

} // namespace ui
