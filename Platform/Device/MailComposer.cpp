#include "Platform/Device/MailComposer.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Process.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/DesktopOpener.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/TextView.h"
#include "Platform/UI/ViewController.h"

#include <algorithm>

namespace device {

namespace {

MailComposeViewController::Sender& sender() {
    static MailComposeViewController::Sender current = MailComposeViewController::sendWithDesktop;
    return current;
}

// The form: "To:" and "Subject:" lines over the body.
class ComposeForm : public ui::ViewController {
public:
    ComposeForm(std::shared_ptr<ui::TextField> to, std::shared_ptr<ui::TextField> subject,
                std::shared_ptr<ui::TextView> body)
        : m_to(std::move(to)), m_subject(std::move(subject)), m_body(std::move(body)) {}

    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        auto root = view();
        root->setBackgroundColor(gfx::Color::white());
        double width = root->bounds().width();
        double y = 0;
        for (auto [title, field] : {std::pair{"To:", m_to}, std::pair{"Subject:", m_subject}}) {
            auto label = std::make_shared<ui::Label>(gfx::Rect{8, y, 70, 44});
            label->setText(title);
            label->setTextColor(gfx::Color::grey(0.5));
            root->addSubview(label);
            field->setFrame({80, y + 6, width - 88, 32});
            field->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
            root->addSubview(field);
            auto line = std::make_shared<ui::View>(gfx::Rect{0, y + 44, width, 1});
            line->setBackgroundColor(gfx::Color::grey(2.0 / 3));
            line->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
            root->addSubview(line);
            y += 45;
        }
        m_body->setFrame({0, y, width, root->bounds().height() - y});
        m_body->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        root->addSubview(m_body);
    }

private:
    std::shared_ptr<ui::TextField> m_to, m_subject;
    std::shared_ptr<ui::TextView> m_body;
};

} // namespace

bool MailComposeViewController::canSendMail() {
    fnd::Value forced = fnd::UserDefaults::standard().objectForKey(CanSendMailDefaultsKey);
    if (!forced.isNull())
        return fnd::UserDefaults::standard().boolForKey(CanSendMailDefaultsKey);
    return ui::desktopHasHandlerForScheme("mailto");
}

void MailComposeViewController::setCanSendMailSetting(std::optional<bool> value) {
    if (value)
        fnd::UserDefaults::standard().setBool(*value, CanSendMailDefaultsKey);
    else
        fnd::UserDefaults::standard().removeObjectForKey(CanSendMailDefaultsKey);
}

void MailComposeViewController::setSender(Sender newSender) {
    sender() = newSender ? std::move(newSender) : Sender(sendWithDesktop);
}

bool MailComposeViewController::isValidRecipient(const std::string& address) {
    if (address.empty() || address.front() == '-' || address.find('@') == std::string::npos)
        return false;
    return std::none_of(address.begin(), address.end(), [](unsigned char c) {
        return c <= 0x20 || c == 0x7f || c == ',' || c == ';';
    });
}

bool MailComposeViewController::sendWithDesktop(const MailMessage& message) {
    if (!isValidRecipient(message.recipient))
        return false;
    return fnd::spawnDetached({"xdg-email", "--utf8", "--subject", message.subject, "--body", message.body,
                               message.recipient});
}

MailComposeViewController::MailComposeViewController() {
    m_to = std::make_shared<ui::TextField>();
    m_to->setAccessibilityLabel("To");
    m_subject = std::make_shared<ui::TextField>();
    m_subject->setAccessibilityLabel("Subject");
    m_body = std::make_shared<ui::TextView>();
    m_body->setAccessibilityLabel("Message");
}

std::shared_ptr<MailComposeViewController> MailComposeViewController::make() {
    auto composer = std::make_shared<MailComposeViewController>();
    auto form = std::make_shared<ComposeForm>(composer->m_to, composer->m_subject, composer->m_body);
    form->setTitle("New Message");
    std::weak_ptr<MailComposeViewController> weak = composer;
    form->navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::make(ui::BarButtonSystemItem::Cancel, [weak](ui::BarButtonItem&) {
            if (auto self = weak.lock())
                self->cancel();
        }));
    auto sendItem = ui::BarButtonItem::make("Send", ui::BarButtonItemStyle::Done, [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock())
            self->send();
    });
    form->navigationItem().setRightBarButtonItem(sendItem);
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

MailMessage MailComposeViewController::message() const {
    return {m_to->text(), m_subject->text(), m_body->text()};
}

void MailComposeViewController::send() {
    MailMessage current = message();
    if (!isValidRecipient(current.recipient)) {
        fnd::log("Mail not sent: no valid recipient");
        finish(MailComposeResult::Failed);
        return;
    }
    finish(sender()(current) ? MailComposeResult::Sent : MailComposeResult::Failed);
}

void MailComposeViewController::cancel() {
    finish(MailComposeResult::Cancelled);
}

void MailComposeViewController::finish(MailComposeResult result) {
    auto keep = std::static_pointer_cast<MailComposeViewController>(shared_from_this());
    if (auto delegate = m_delegate.lock())
        delegate->mailComposeControllerDidFinishWithResult(*this, result);
    else
        dismissViewController(true);
}

} // namespace device
