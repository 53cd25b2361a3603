/*
 * Checks how notifications are built from pushed payloads and from an event's list. A payload
 * carries its message under "aps" and its details under short keys in "a"; wrong types and missing
 * values lead to defaults or null, not to a failure. Pushed texts are filtered before they are
 * stored. The list import matches notifications by id, updating known ones without touching what
 * the visitor did to them, and leaves those it does not mention in place.
 */
#include "Base/Model/HVNotification.h"
#include "ModelTestSupport.h"
#include "Platform/Foundation/Clock.h"

#include <cctype>

using NotificationTest = ModelTest;

TEST_F(NotificationTest, PushPayloadFillsTheNotification) {
    // A virtual clock makes the notification's date exactly comparable. It is taken off again
    // right after the parse, so that other tests do not run on it.
    auto clock = std::make_shared<fnd::VirtualClock>();
    fnd::Clock::setCurrent(clock);
    auto notification = HVNotification::insertInManagedObjectContext(*context);
    notification->parseRemoteNotification(json(R"({"aps":{"alert":{"body":"Doors open"},"sound":"x"},
        "a":{"a1":"12","a2":"exhibitor","a3":"","a4":"77","a5":"m-1","a6":"Hello","a7":"n-9"}})"));
    fnd::Clock::setCurrent(nullptr);
    EXPECT_EQ(notification->message(), "Doors open");
    // The event id comes as the text "12" and is stored as a number.
    EXPECT_EQ(notification->eventIdValue(), 12);
    EXPECT_EQ(notification->module(), "exhibitor");
    // The "a3" in the payload is empty text, and the submodule ends up null rather than "".
    EXPECT_TRUE(notification->attributeValue("submodule").isNull());
    EXPECT_EQ(notification->target(), "77");
    EXPECT_EQ(notification->moduleId(), "m-1");
    EXPECT_EQ(notification->title(), "Hello");
    EXPECT_EQ(notification->id(), "n-9");
    EXPECT_EQ(notification->date(), clock->date());
    EXPECT_TRUE(notification->unreadValue());
    EXPECT_FALSE(notification->hiddenValue());
}

TEST_F(NotificationTest, PushWithoutDetailsGetsDefaults) {
    auto notification = HVNotification::insertInManagedObjectContext(*context);
    notification->parseRemoteNotification(json(R"({"aps":{"alert":"Plain"},"a":{"a1":"","a7":5}})"));
    EXPECT_EQ(notification->message(), "Plain");
    EXPECT_TRUE(notification->attributeValue("eventId").isNull());
    // An "a7" that is a number is not taken as the id; a new one of 36 characters, upper-case hex
    // digits and dashes, is made instead.
    EXPECT_EQ(notification->id().size(), 36u);
    for (char c : notification->id())
        EXPECT_TRUE(c == '-' || std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << c;
    EXPECT_FALSE(notification->title().empty());
    EXPECT_TRUE(notification->date());

    // "12x" must not be read as 12, nor true as 1, and an "a" that is no object is passed over.
    for (const char* text : {R"({"a":{"a1":"12x"}})", R"({"a":{"a1":true}})", R"({"a":"no"})"}) {
        auto other = HVNotification::insertInManagedObjectContext(*context);
        other->parseRemoteNotification(json(text));
        EXPECT_TRUE(other->attributeValue("eventId").isNull()) << text;
    }
    auto numeric = HVNotification::insertInManagedObjectContext(*context);
    numeric->parseRemoteNotification(json(R"({"a":{"a1":42}})"));
    // A plain JSON number is accepted as well as a text.
    EXPECT_EQ(numeric->eventIdValue(), 42);

    EXPECT_EQ(HVNotification::idFromRemoteNotification(json(R"({"a":{"a7":"x"}})")), "x");
    // Unlike the parse, this lookup makes up no id: without a text in "a7", or without an object
    // around it, it returns nothing.
    EXPECT_FALSE(HVNotification::idFromRemoteNotification(json(R"({"a":{"a7":7}})")));
    EXPECT_FALSE(HVNotification::idFromRemoteNotification(json("[]")));
}

// A pushed text is shown as the visitor reads it: no control characters, no direction overrides that would
// turn "exe.pdf" around; line breaks, tabs, right-to-left letters and their marks stay.
TEST_F(NotificationTest, PushedTextsLoseControlAndDirectionOverrideCharacters) {
    struct Case {
        std::string sent, shown; // as JSON writes them
    };
    // Only the characters themselves go, not what surrounds them: without its escape character,
    // "[31m" stays as ordinary text. CR LF shrinks to LF because CR is a control character, while
    // LF and tab are kept. The surrogate pair of the last case must come through whole.
    const Case cases[] = {
        {R"(Hall\u0000 B\u0007 opens)", R"(Hall B opens)"},
        {R"(Open invoice\u202egpj.exe)", R"(Open invoicegpj.exe)"},
        {R"(\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069Doors)", R"(Doors)"},
        {R"(Line one\r\nline two\tend\u001b[31m)", R"(Line one\nline two\tend[31m)"},
        {R"(C1\u0085\u009b and DEL\u007f)", R"(C1 and DEL)"},
        {R"(\u05e9\u05dc\u05d5\u05dd \u200fHall\u200e B)", R"(\u05e9\u05dc\u05d5\u05dd \u200fHall\u200e B)"},
        {R"(Caf\u00e9 \u2014 Zo\u00eb \ud83d\ude00)", R"(Caf\u00e9 \u2014 Zo\u00eb \ud83d\ude00)"},
    };
    for (const auto& c : cases) {
        // The expected text goes through the same JSON decoding as the payload, so both sides
        // compare real characters and not escapes.
        const std::string expected(json("\"" + c.shown + "\"").asText());
        // Each text is sent in both forms of alert, as a plain text and as an object with a
        // "body".
        for (const std::string& payload :
             {R"({"aps":{"alert":")" + c.sent + R"("},"a":{"a6":")" + c.sent + R"("}})",
              R"({"aps":{"alert":{"body":")" + c.sent + R"("}}})"}) {
            auto notification = HVNotification::insertInManagedObjectContext(*context);
            notification->parseRemoteNotification(json(payload));
            EXPECT_EQ(notification->message(), expected) << payload;
            // Only the first payload carries a title; the second leaves it to the default.
            if (payload.find("a6") != std::string::npos)
                EXPECT_EQ(notification->title(), expected) << payload;
        }
    }
}

TEST_F(NotificationTest, ListImportKeepsUnreadAndHiddenOfKnownNotifications) {
    event->setName("Fair");
    ASSERT_TRUE(event->parseNotificationsJSON(json(R"([{"id":"a","message":"one"},{"id":"b","title":"T"}])"),
                                              4, &error));
    ASSERT_EQ(event->notifications().size(), 2u);
    for (const auto& notification : event->notifications()) {
        EXPECT_TRUE(notification->unreadValue());
        if (notification->id() == "a") {
            // A notification sent without a title takes the event's name.
            EXPECT_EQ(notification->title(), "Fair");
            notification->setUnreadValue(false);
            notification->setHiddenValue(true);
        }
    }
    ASSERT_TRUE(event->parseNotificationsJSON(json(R"([{"id":"a","message":"changed"}])"), 4, &error));
    // "b" is absent from the second list and still stays, so the count remains 2.
    ASSERT_EQ(event->notifications().size(), 2u);
    for (const auto& notification : event->notifications())
        if (notification->id() == "a") {
            EXPECT_EQ(notification->message(), "changed");
            // The new message replaces the old one, but the read and hidden marks set above
            // outlive the import.
            EXPECT_FALSE(notification->unreadValue());
            EXPECT_TRUE(notification->hiddenValue());
        }
}
