// Text messages from a desktop: whether they are offered (a setting, off unless enabled, as a desktop has
// no phone line of its own), and the outbox folder of the user's documents where a sent message is written
// for whatever carries messages on to pick up.
#pragma once

#include <optional>
#include <string>

namespace device {

struct TextMessage {
    // May be empty: the carrier asks for one.
    std::string recipient;
    std::string body;
};

class MessageComposer {
public:
    // The user default (a Boolean) that enables text messages.
    static constexpr const char* CanSendTextDefaultsKey = "MessageComposerCanSendText";
    static bool canSendText();
    static void setCanSendTextSetting(std::optional<bool> value);

    static std::string outboxDirectory();
    // Writes the message as one UTF-8 file in the outbox; false when it cannot be written.
    static bool send(const TextMessage& message);
};

} // namespace device
