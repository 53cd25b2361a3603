/*
 * Checks how the text of a scanned code is sorted into a kind and then taken apart for that kind:
 * web and event links, SMS numbers, map targets, votes and contact payloads. Most tests feed short
 * literals to one function and pin its edge cases, including what it refuses. The last test
 * follows the whole path, from a picture file through a simulated camera and the decoder to the
 * reading and, for event links, to their parsed query.
 */
#include "Modules/Networking/BarcodeText.h"
#include "Platform/Device/BarcodeDecoder.h"
#include "Platform/Device/SimulatedCamera.h"
#include "Platform/Foundation/Base64.h"

#include <gtest/gtest.h>

using barcodetext::Kind;

namespace {

// Passes the size along, so any bytes can be encoded, even the invalid UTF-8 used further down.
std::string payload(const std::string& text) {
    return fnd::base64Encode(text.data(), text.size());
}

} // namespace

TEST(BarcodeText, KindsBySchemeInAnyCaseAndWebTextsThatBeginWithWww) {
    struct Case {
        const char* text;
        Kind kind;
        const char* rest;
        // Filled for the Web rows alone; a kind such as geo is Unknown yet still has its rest.
        const char* web;
    };
    for (const Case& c : {
             Case{"www.fair.example", Kind::Web, "", "http://www.fair.example"},
             Case{"WWW.fair.example", Kind::Unknown, "", ""}, // no colon: no scheme
             Case{"wwwfair", Kind::Unknown, "", ""},
             Case{"HTTPS://fair.example/a", Kind::Web, "//fair.example/a", "HTTPS://fair.example/a"},
             Case{"http:", Kind::Web, "", "http:"},
             Case{"MAILTO:ana@fair.example", Kind::Mail, "ana@fair.example", ""},
             Case{"tel:+32 2 555", Kind::Phone, "+32 2 555", ""},
             Case{"SmsTo:+32:Hi: there", Kind::SMS, "+32:Hi: there", ""},
             Case{"MECARD:N:Doe,Ann;;", Kind::MeCard, "N:Doe,Ann;;", ""},
             Case{"BEGIN:VCARD\nEND:VCARD", Kind::VCard, "VCARD\nEND:VCARD", ""},
             Case{"geo:50.8,4.3", Kind::Unknown, "50.8,4.3", ""},
             Case{":x", Kind::Unknown, "x", ""},
             Case{"", Kind::Unknown, "", ""},
         }) {
        auto reading = barcodetext::read(c.text);
        EXPECT_EQ(reading.kind, c.kind) << c.text;
        EXPECT_EQ(reading.rest, c.rest) << c.text;
        EXPECT_EQ(reading.webAddress, c.web) << c.text;
    }
}

// The number ends at the first colon, unless that colon is the very first character, in which case
// the whole text is returned.
TEST(BarcodeText, SmsNumbersAndTheAddressesTheyOpen) {
    EXPECT_EQ(barcodetext::smsNumber("+32 2 555:Hello"), "+32 2 555");
    EXPECT_EQ(barcodetext::smsNumber("+32 2 555"), "+32 2 555");
    EXPECT_EQ(barcodetext::smsNumber(":Hello"), ":Hello");
    EXPECT_EQ(barcodetext::smsAddress("+32 (2) 555-12.34*#"), "sms:+32 (2) 555-12.34*#");
    // Nothing of a scanned text becomes a parameter of the address.
    EXPECT_EQ(barcodetext::smsAddress("555&b=?/%"), "sms:555%26%62%3D%3F%2F%25");
    // Escaping works on bytes: é is C3 A9 in UTF-8 and gives two escapes. In the line above even
    // the letter b is escaped, since only digits and the signs used in phone numbers pass as they
    // are.
    EXPECT_EQ(barcodetext::smsAddress("é"), "sms:%C3%A9");
}

// Leading spaces and one sign are accepted, reading stops at the first character that is no digit,
// and no digits at all give 0. Values out of range are held at the limits of 32 bits, so
// 99999999999 becomes 2147483647.
TEST(BarcodeText, IntegerValuesTakeTheLeadingDigits) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    for (const Case& c : {Case{"12", 12}, Case{"12abc", 12}, Case{"  -7x", -7}, Case{"+3", 3}, Case{"abc", 0},
                          Case{"", 0}, Case{"12%7C100", 12}, Case{"99999999999", 2147483647},
                          Case{"-99999999999", -2147483647 - 1}})
        EXPECT_EQ(barcodetext::intValue(c.text), c.value) << c.text;
}

TEST(BarcodeText, EventLinksNeedThreePartsAndTheirKeysAndKeepTheOrderOfFirstAppearance) {
    EXPECT_FALSE(barcodetext::EventLink::parse("hvevt=42&hvmodule=exhibitor"));
    // Three parts are not enough by themselves: here x stands where hvdata is needed.
    EXPECT_FALSE(barcodetext::EventLink::parse("hvevt=42&hvmodule=exhibitor&x=1"));
    EXPECT_FALSE(barcodetext::EventLink::parse(""));
    // Six parts give five entries. The second hvevt replaces the value 1 by 42 but keeps the place
    // of the first, and "a=b=c" is cut at its first equals sign only.
    auto link = barcodetext::EventLink::parse("hvmodule=map&hvevt=1&hvdata=3%7C4&hvevt=42&flag&a=b=c");
    ASSERT_TRUE(link);
    EXPECT_EQ((*link)["hvevt"], "42");
    EXPECT_EQ((*link)["hvdata"], "3%7C4"); // not decoded
    EXPECT_EQ((*link)[""], "");            // a part without "=" gives an empty key
    EXPECT_EQ((*link)["a"], "b=c");
    EXPECT_FALSE(link->has("v"));
    EXPECT_EQ(link->statisticText(), "hvmodule=map&hvevt=42&hvdata=3%7C4&=&a=b=c");
}

TEST(BarcodeText, MapTargetsAndVotes) {
    auto pinned = barcodetext::readMapTarget("12|100|250");
    EXPECT_EQ(pinned.mapId, 12);
    ASSERT_TRUE(pinned.pin);
    EXPECT_EQ(*pinned.pin, std::make_pair(100, 250));
    // A pin needs exactly three parts between bars. The escaped bars are not decoded, so the last
    // text is a single part, whose leading digits still give 12.
    for (const char* data : {"12", "12|100", "12|1|2|3", "12%7C100%7C250"}) {
        auto target = barcodetext::readMapTarget(data);
        EXPECT_EQ(target.mapId, 12) << data;
        EXPECT_FALSE(target.pin) << data;
    }
    EXPECT_FALSE(barcodetext::voteLabel("vote;1;2"));
    EXPECT_FALSE(barcodetext::voteLabel("Vote;1;2;Yes"));
    EXPECT_EQ(barcodetext::voteLabel("vote;1;2;Yes"), "Yes");
    // Parts after the third are joined without their semicolons.
    EXPECT_EQ(barcodetext::voteLabel("vote;1;2;Yes;please"), "Yesplease");
    EXPECT_EQ(barcodetext::voteLabel("vote;;;"), "");
}

TEST(BarcodeText, ContactPayloadsCutAtEveryKeyLetterAndKeepOnlyLowerCaseOnes) {
    // A cut needs "&", one letter and "=", so "Acme & Co" stays whole. The keys i and E end the
    // value before them but give no field: without the cut at E the note would read "a=b&E=x".
    auto fields = barcodetext::readContactPayload(payload("n=Doe&p=Ann&s=Acme & Co&t=+32&i=7&c=a=b&E=x&a=Rue 1&e=ann@x"));
    ASSERT_TRUE(fields);
    std::vector<cardtext::Field> expected{{"lastName", "Doe"},  {"firstName", "Ann"}, {"company", "Acme & Co"},
                                          {"phoneNumber", "+32"}, {"note", "a=b"},     {"address", "Rue 1"},
                                          {"email", "ann@x"}};
    // Vectors are compared, so the fields must also come in the order of the payload.
    EXPECT_EQ(*fields, expected);
    // Percent-encoded Base64 ("+", "/" and "=" escaped as a query carries them).
    auto encoded = payload("p=Zoë");
    std::string escaped;
    for (char c : encoded)
        escaped += c == '=' ? std::string("%3D") : c == '+' ? std::string("%2B") : std::string(1, c);
    fields = barcodetext::readContactPayload(escaped);
    ASSERT_TRUE(fields);
    EXPECT_EQ(*fields, (std::vector<cardtext::Field>{{"firstName", "Zoë"}}));
    // A text without key letters gives no field; what does not decode gives nothing.
    EXPECT_EQ(barcodetext::readContactPayload(payload("hello")), std::vector<cardtext::Field>{});
    // These give no result at all, unlike the empty list above. The last one is valid Base64, but
    // its bytes are not UTF-8.
    for (const std::string& bad : {std::string("not base64!"), std::string("%zz"), std::string(""),
                                   payload("n=\xff\xfe")})
        EXPECT_FALSE(barcodetext::readContactPayload(bad)) << bad;
}

TEST(BarcodeText, TheDemoEventsPrintedCodesReadAsWhatTheyAreNamedFor) {
    const std::pair<const char*, Kind> codes[] = {
        {"exhibitor-12", Kind::Web},  {"conference-3", Kind::Web},     {"speaker-4", Kind::Web},
        {"product-5", Kind::Web},     {"map-you-are-here", Kind::Web}, {"vote", Kind::Web},
        {"web-programme", Kind::Web}, {"contact-payload", Kind::Web},  {"contact-mecard", Kind::MeCard},
        {"contact-vcard", Kind::VCard}, {"mail", Kind::Mail},          {"call", Kind::Phone},
        {"text-message", Kind::SMS},  {"web-page", Kind::Web},         {"unknown-place", Kind::Unknown}};
    for (const auto& [name, kind] : codes) {
        std::string error;
        auto camera = device::SimulatedCamera::fromSource(
            std::string(SARVIK_SOURCE_DIR "/Resources/DemoCodes/") + name + ".png", &error);
        ASSERT_TRUE(camera) << error;
        // Declared inside the loop, so a picture that cannot be decoded fails by itself instead of
        // passing with the result of the one before.
        std::optional<device::BarcodeResult> result;
        // The callback writes to result by reference, and capture is stopped before result is
        // read.
        camera->startCapture([&](const device::CameraFramePtr& frame) { result = device::decodeBarcode(*frame, 90); },
                             nullptr);
        camera->deliverFrame();
        camera->stopCapture();
        ASSERT_TRUE(result) << name;
        auto reading = barcodetext::read(result->text);
        EXPECT_EQ(reading.kind, kind) << name;
        // The event's own links are links of the demo event.
        if (kind == Kind::Web && std::string(name) != "web-page") {
            // Only the part after the question mark is parsed; the page left out above is a plain
            // web address without the event's keys.
            auto link = barcodetext::EventLink::parse(barcodetext::substringAfterSeparator(result->text, '?'));
            ASSERT_TRUE(link) << name;
            EXPECT_EQ((*link)["hvevt"], "42");
        }
    }
}
