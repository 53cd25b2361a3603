/*
 * Checks when mail counts as sendable and which recipients are accepted, without sending any mail.
 * The fixture installs a sender that keeps each message in a list and reports success, so a test
 * can see what was handed over. The setting and the sender are static state of the composer, so
 * the fixture clears both after each test.
 */
#include "Platform/Device/MailComposer.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

using device::MailComposer;
using device::MailMessage;

namespace {

class MailComposerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("SARVIK_TEST_TMP");
        // The process id in the name keeps test processes running side by side from sharing one
        // defaults file.
        fnd::UserDefaults::setStandardPath(
            (std::filesystem::path(tmp ? tmp : "/tmp") / ("mail-defaults-" + std::to_string(::getpid()) + ".plist"))
                .string());
        MailComposer::setSender([this](const MailMessage& message) {
            sent.push_back(message);
            return true;
        });
    }
    void TearDown() override {
        // The sender holds a pointer to this fixture, so it must be gone before the fixture is
        // destroyed.
        MailComposer::setSender({});
        MailComposer::setCanSendMailSetting(std::nullopt);
    }
    std::vector<MailMessage> sent;
};

} // namespace

TEST_F(MailComposerTest, TheSettingForcesWhetherMailCanBeSentEitherWay) {
    MailComposer::setCanSendMailSetting(true);
    EXPECT_TRUE(MailComposer::canSendMail());
    MailComposer::setCanSendMailSetting(false);
    EXPECT_FALSE(MailComposer::canSendMail());
    MailComposer::setCanSendMailSetting(std::nullopt);
    // Clearing the setting leaves no stored value at all, which is different from a stored false.
    EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey(MailComposer::CanSendMailDefaultsKey).isNull());
}

TEST_F(MailComposerTest, OnlyAMessageWithOneValidRecipientIsHandedOver) {
    // Five of the refused entries contain an at sign, so looking for one is not enough: a leading
    // dash, a space, a comma, a semicolon or a line break each rules the text out.
    const std::pair<const char*, bool> recipients[] = {
        {"ana@fair.example", true},   {"", false},
        {"ana", false},               {"-oProxyCommand=x@y", false},
        {"ana@fair.example b@c", false}, {"a@b.example,c@d.example", false},
        {"a@b.example;c@d", false},   {"a@b\n.example", false},
    };
    for (const auto& [recipient, valid] : recipients) {
        SCOPED_TRACE(recipient);
        sent.clear();
        EXPECT_EQ(MailComposer::isValidRecipient(recipient), valid);
        EXPECT_EQ(MailComposer::send({recipient, "Hello", "Body", {}}), valid);
        EXPECT_EQ(sent.size(), valid ? 1u : 0u);
        // The desktop's program never sees an invalid recipient either.
        if (!valid) {
            EXPECT_FALSE(MailComposer::sendWithDesktop({recipient, "Hello", "Body", {}}));
        }
    }
    MailComposer::send({"ana@fair.example", "Stand 12", "See you\nthere", {}});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].subject, "Stand 12");
    EXPECT_EQ(sent[0].body, "See you\nthere");
}
