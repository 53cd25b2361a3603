#include "Platform/UI/MessageComposeViewController.h"

#include "Platform/UI/BarItems.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/TextView.h"

namespace ui {

namespace {

// The form: a "To:" line over the body.
class MessageForm : public ViewController {
public:
    MessageForm(std::shared_ptr<TextField> to, std::shared_ptr<TextView> body)
        : to_(std::move(to)), body_(std::move(body)) {}

    void viewDidLoad() override {
        ViewController::viewDidLoad();
        auto root = view();
        root->setBackgroundColor(Color::white());
        double width = root->bounds().width();
        double y = 64;
        auto label = std::make_shared<Label>(Rect{8, y, 40, 44});
        label->setText("To:");
        label->setTextColor(Color::grey(0.5));
        root->addSubview(label);
        to_->setFrame({50, y + 6, width - 58, 32});
        to_->setAutoresizingMask(Autoresizing::FlexibleWidth);
        root->addSubview(to_);
        auto line = std::make_shared<View>(Rect{0, y + 44, width, 1});
        line->setBackgroundColor(Color::grey(0.8));
        line->setAutoresizingMask(Autoresizing::FlexibleWidth);
        root->addSubview(line);
        y += 45;
        body_->setFrame({0, y, width, root->bounds().height() - y});
        body_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        root->addSubview(body_);
    }

private:
    std::shared_ptr<TextField> to_;
    std::shared_ptr<TextView> body_;
};

} // namespace

MessageComposeViewController::MessageComposeViewController() {
    to_ = std::make_shared<TextField>();
    to_->setAccessibilityLabel("To");
    body_ = std::make_shared<TextView>();
    body_->setAccessibilityLabel("Message");
}

std::shared_ptr<MessageComposeViewController> MessageComposeViewController::make() {
    auto composer = std::make_shared<MessageComposeViewController>();
    auto form = std::make_shared<MessageForm>(composer->to_, composer->body_);
    form->setTitle("New Message");
    std::weak_ptr<MessageComposeViewController> weak = composer;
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
    finish(sendHandler && sendHandler(*this) ? MessageComposeResult::Sent : MessageComposeResult::Failed);
}

void MessageComposeViewController::cancel() {
    finish(MessageComposeResult::Cancelled);
}

void MessageComposeViewController::finish(MessageComposeResult result) {
    auto keep = shared_from_this();
    if (auto delegate = delegate_.lock())
        delegate->messageComposeViewControllerDidFinishWithResult(*this, result);
    else
        dismissViewController(true);
}

} // namespace ui
