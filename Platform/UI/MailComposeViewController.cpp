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
        : m_to(std::move(to)), m_subject(std::move(subject)), m_body(std::move(body)) {}

    void viewDidLoad() override {
        ViewController::viewDidLoad();
        auto root = view();
        root->setBackgroundColor(Color::white());
        double width = root->bounds().width();
        double y = 64;
        for (auto [title, field] : {std::pair{"To:", m_to}, std::pair{"Subject:", m_subject}}) {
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
        m_body->setFrame({0, y, width, root->bounds().height() - y});
        m_body->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        root->addSubview(m_body);
    }

private:
    std::shared_ptr<TextField> m_to, m_subject;
    std::shared_ptr<TextView> m_body;
};

} // namespace

MailComposeViewController::MailComposeViewController() {
    m_to = std::make_shared<TextField>();
    m_to->setAccessibilityLabel("To");
    m_subject = std::make_shared<TextField>();
    m_subject->setAccessibilityLabel("Subject");
    m_body = std::make_shared<TextView>();
    m_body->setAccessibilityLabel("Message");
}

std::shared_ptr<MailComposeViewController> MailComposeViewController::make() {
    auto composer = std::make_shared<MailComposeViewController>();
    auto form = std::make_shared<ComposeForm>(composer->m_to, composer->m_subject, composer->m_body);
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
    m_to->setText(std::move(address));
}

void MailComposeViewController::setSubject(std::string subject) {
    m_subject->setText(std::move(subject));
}

void MailComposeViewController::setMessageBody(std::string body) {
    m_body->setText(std::move(body));
}

std::string MailComposeViewController::recipient() const {
    return m_to->text();
}

std::string MailComposeViewController::subject() const {
    return m_subject->text();
}

std::string MailComposeViewController::messageBody() const {
    return m_body->text();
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
    if (auto delegate = m_delegate.lock())
        delegate->mailComposeControllerDidFinishWithResult(*this, result);
    else
        dismissViewController(true);
}

} // namespace ui
