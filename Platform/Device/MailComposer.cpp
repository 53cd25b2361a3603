/*
 * Checks a message's recipient and hands the message to a replaceable sender, by default one that
 * starts the desktop's mail program, or stores it as a draft file. Sending passes through send(),
 * which validates and then calls the current sender; drafts bypass both. The sender is shared by
 * the whole process and has no lock.
 */
#include "Platform/Device/MailComposer.h"

#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Process.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Uuid.h"

#include <algorithm>
#include <filesystem>

namespace device {

namespace {

MailComposer::Sender& currentSender() {
    static MailComposer::Sender sender = MailComposer::sendWithDesktop;
    return sender;
}

// A header value on one line: line breaks become spaces, so that no value adds a header.
std::string headerValue(const std::string& value) {
    std::string out = value;
    std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

} // namespace

std::string MailComposer::draftsDirectory() {
    return (std::filesystem::path(fnd::documentsDirectory()) / "Drafts").string();
}

bool MailComposer::saveDraft(const MailMessage& message) {
    std::error_code code;
    // The error code is not looked at: if the folder cannot be made, the write below fails and
    // reports it.
    std::filesystem::create_directories(draftsDirectory(), code);
    std::string text = "To: " + headerValue(message.recipient) + "\r\nSubject: " + headerValue(message.subject) +
                       "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                       "X-Unsent: 1\r\n\r\n" + message.body;
    // A fresh UUID names each file, so saving again adds a draft instead of replacing an earlier
    // one.
    std::string path = (std::filesystem::path(draftsDirectory()) / (fnd::makeUuidString() + ".eml")).string();
    std::string error;
    if (!fnd::writeFileAtomically(path, text, &error)) {
        fnd::log("Mail draft not saved: {}", error);
        return false;
    }
    return true;
}

bool MailComposer::canSendMail() {
    auto& defaults = fnd::UserDefaults::standard();
    // Presence is tested first, so that a stored false counts as an answer and only an unset key
    // asks the desktop.
    if (!defaults.objectForKey(CanSendMailDefaultsKey).isNull())
        return defaults.boolForKey(CanSendMailDefaultsKey);
    return fnd::desktopHasHandlerForScheme("mailto");
}

void MailComposer::setCanSendMailSetting(std::optional<bool> value) {
    if (value)
        fnd::UserDefaults::standard().setBool(*value, CanSendMailDefaultsKey);
    else
        fnd::UserDefaults::standard().removeObjectForKey(CanSendMailDefaultsKey);
}

void MailComposer::setSender(Sender sender) {
    // An empty function restores the default, so send() never calls an empty std::function, which
    // would throw.
    currentSender() = sender ? std::move(sender) : Sender(sendWithDesktop);
}

bool MailComposer::isValidRecipient(const std::string& address) {
    // A leading "-" could be read as an option by the mail program, as the recipient is passed as
    // a bare argument.
    if (address.empty() || address.front() == '-' || address.find('@') == std::string::npos)
        return false;
    // The parameter is unsigned so that UTF-8 bytes from 0x80 up pass; as signed chars they would
    // be negative and fail the 0x20 test.
    return std::none_of(address.begin(), address.end(), [](unsigned char c) {
        return c <= 0x20 || c == 0x7f || c == ',' || c == ';';
    });
}

bool MailComposer::send(const MailMessage& message) {
    if (!isValidRecipient(message.recipient)) {
        fnd::log("Mail not sent: no valid recipient");
        return false;
    }
    return currentSender()(message);
}

bool MailComposer::sendWithDesktop(const MailMessage& message) {
    // Checked again because this function is public and can be called without send().
    if (!isValidRecipient(message.recipient))
        return false;
    std::vector<std::string> arguments{"xdg-email", "--utf8", "--subject", message.subject, "--body", message.body};
    for (const auto& attachment : message.attachments) {
        // The mail program reads the file after this returns, so each message keeps its own folder.
        std::string name = std::filesystem::path(attachment.fileName).filename().string();
        if (name.empty() || name == "." || name == "..")
            name = "attachment";
        auto folder = std::filesystem::path(fnd::cachesDirectory()) / "MailAttachments" / fnd::makeUuidString();
        std::error_code code;
        std::filesystem::create_directories(folder, code);
        std::string path = (folder / name).string();
        std::string error;
        std::string bytes(attachment.data.begin(), attachment.data.end());
        // One attachment that cannot be written gives up the whole message before the mail program
        // starts; files already written stay in the caches.
        if (!fnd::writeFileAtomically(path, bytes, &error)) {
            fnd::log("Mail attachment not written: {}", error);
            return false;
        }
        arguments.insert(arguments.end(), {"--attach", path});
    }
    arguments.push_back(message.recipient);
    return fnd::spawnDetached(arguments);
}

} // namespace device
