// Sending one e-mail through the desktop: whether this desktop can send mail (a setting can force the
// answer), and handing a message to the desktop's mail program (xdg-email). The compose screen is
// ui::MailComposeViewController, which the screens give this sender.
#pragma once

#include <functional>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

namespace device {

struct MailAttachment {
    std::vector<std::uint8_t> data;
    std::string mimeType;
    // A plain file name: the last component of whatever is given is used.
    std::string fileName;
};

struct MailMessage {
    std::string recipient;
    std::string subject;
    std::string body;
    std::vector<MailAttachment> attachments;
};

class MailComposer {
public:
    // The user default that forces canSendMail (a Boolean); without it the desktop is asked whether it has
    // a handler for "mailto" addresses.
    static constexpr const char* CanSendMailDefaultsKey = "MailComposerCanSendMail";
    static bool canSendMail();
    static void setCanSendMailSetting(std::optional<bool> value);

    // Where send() hands a message: the desktop's mail program unless replaced (tests record). Answers
    // whether it was handed over.
    using Sender = std::function<bool(const MailMessage& message)>;
    static void setSender(Sender sender);
    // A message with a valid recipient goes to the sender; false otherwise or when the sender fails.
    static bool send(const MailMessage& message);
    // Starts xdg-email with the subject, the body, each attachment (written first to a folder of its own in
    // the caches, under its file name) and the recipient as arguments of their own.
    static bool sendWithDesktop(const MailMessage& message);
    // Keeps the message as a draft: a message file (RFC 5322, UTF-8) in the Drafts folder of the documents
    // directory. False when it cannot be written.
    static bool saveDraft(const MailMessage& message);
    static std::string draftsDirectory();
    // A recipient the mail program can take: one address with an "@", no white space, control character,
    // "," or ";", not starting with "-".
    static bool isValidRecipient(const std::string& address);
};

} // namespace device
