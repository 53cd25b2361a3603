/*
 * Keeps the setting that offers text messages, and turns a sent message into a text file of its
 * own in the outbox folder. Sending does not consult the setting, so a caller that honours it asks
 * canSendText first.
 */
#include "Platform/Device/MessageComposer.h"

#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Uuid.h"

#include <algorithm>
#include <filesystem>

namespace device {

bool MessageComposer::canSendText() {
    return fnd::UserDefaults::standard().boolForKey(CanSendTextDefaultsKey);
}

// No value removes the key instead of storing false, so the setting is then as if never made.
void MessageComposer::setCanSendTextSetting(std::optional<bool> value) {
    if (value)
        fnd::UserDefaults::standard().setBool(*value, CanSendTextDefaultsKey);
    else
        fnd::UserDefaults::standard().removeObjectForKey(CanSendTextDefaultsKey);
}

std::string MessageComposer::outboxDirectory() {
    return (std::filesystem::path(fnd::documentsDirectory()) / "Outbox").string();
}

bool MessageComposer::send(const TextMessage& message) {
    std::error_code code;
    std::filesystem::create_directories(outboxDirectory(), code);
    // The recipient on one line, so that it adds no header; the body follows the blank line as it is.
    std::string recipient = message.recipient;
    // Each character is replaced on its own: "12\r\n34" becomes "12  34", with two spaces.
    std::replace_if(recipient.begin(), recipient.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    std::string text = "To: " + recipient + "\n\n" + message.body;
    // A fresh UUID names each file, so that one message does not overwrite another still waiting.
    std::string path = (std::filesystem::path(outboxDirectory()) / (fnd::makeUuidString() + ".txt")).string();
    std::string error;
    if (!fnd::writeFileAtomically(path, text, &error)) {
        fnd::log("Text message not written: {}", error);
        return false;
    }
    return true;
}

} // namespace device
