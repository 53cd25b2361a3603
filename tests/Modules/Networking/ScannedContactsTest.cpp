#include "Base/Model/HVNetworkingMeCard.h"
#include "Platform/Foundation/Base64.h"
#include "Platform/Store/FetchRequest.h"
#include "tests/Modules/Networking/CardCorpus.h"
#include "tests/Modules/Networking/ReaderTestSupport.h"

#include <map>

namespace {

class ScannedContactsTest : public ReaderTest {
protected:
    // Every received card of any module, as attribute maps (the texts only).
    std::vector<std::map<std::string, std::string>> storedCards() const {
        std::vector<std::map<std::string, std::string>> cards;
        for (const auto& object : context->fetch(store::FetchRequest("HVNetworkingMeCard"))) {
            std::map<std::string, std::string> card;
            for (const char* key : {"firstName", "lastName", "company", "position", "phoneNumber", "website", "email",
                                    "address", "note"})
                if (auto value = object->attributeValue(key); !value.isNull())
                    card[key] = value.stringValue();
            cards.push_back(card);
        }
        return cards;
    }
    // Scans the text with a reader of its own and tells the message it showed; the reader closes with it.
    std::string scanAlone(const std::string& text, int side = 300) {
        auto shown = openReader();
        EXPECT_TRUE(shown);
        scan(text, side);
        std::string message = alertLine();
        // The message and the reader go after three seconds.
        driver.wait(2.9);
        EXPECT_TRUE(reader()) << text;
        driver.wait(0.2);
        EXPECT_TRUE(shownAlerts().empty()) << text;
        driver.wait(1);
        EXPECT_FALSE(reader()) << text;
        return message;
    }
    static std::string payload(const std::string& text) { return fnd::base64Encode(text.data(), text.size()); }
    static std::string link(const std::string& v) { return "https://qr.fair.example/c?hvevt=42&hvmodule=x&hvdata=0&v=" + v; }
};

} // namespace

TEST_F(ScannedContactsTest, AMeCardIsStoredOnceAmongTheReceivedCards) {
    services->take();
    EXPECT_EQ(scanAlone("MECARD:N:Lindqvist,Maja;TEL:+46 8 555 01 01;EMAIL:maja@fair.example;;"), "|The card was added to your contacts.");
    auto cards = storedCards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0], (std::map<std::string, std::string>{{"lastName", "Lindqvist"},
                                                            {"firstName", "Maja"},
                                                            {"phoneNumber", "+46 8 555 01 01"},
                                                            {"email", "maja@fair.example"}}));
    auto card = std::dynamic_pointer_cast<HVNetworkingMeCard>(networkingModule->meCards().front());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->sectionName(), "L");
    EXPECT_TRUE(card->date());
    EXPECT_EQ(services->take("stat"), (std::vector<std::string>{"stat QRCODE", "stat QRCODE MeCard"}));
    // Saved as the reader went.
    EXPECT_FALSE(services->take("saveContext").empty());

    // The same code again: refused, nothing stored.
    EXPECT_EQ(scanAlone("mecard:N:Lindqvist,Maja;TEL:+46 8 555 01 01;EMAIL:maja@fair.example;;"),
              "|This card is already in your contacts.");
    EXPECT_EQ(storedCards().size(), 1u);
}

TEST_F(ScannedContactsTest, VCardsAsTheirWritersWriteThem) {
    struct Case {
        std::string text;
        std::map<std::string, std::string> card;
    };
    const Case cases[] = {
        // Type parameters and group prefixes dropped, address parts joined by spaces, only the ends trimmed.
        {"BEGIN:VCARD\nVERSION:3.0\nN:Osei;Ama;;;\nTEL;TYPE=CELL:+233 30 555\nitem1.EMAIL:ama@x\n"
         "ADR;TYPE=WORK:;;12 Ring Road;Accra;;00233;\nORG:Kente Works\nTITLE:Founder\nEND:VCARD",
         {{"lastName", "Osei"},
          {"firstName", "Ama"},
          {"phoneNumber", "+233 30 555"},
          {"email", "ama@x"},
          {"address", "12 Ring Road Accra  00233"},
          {"company", "Kente Works"},
          {"position", "Founder"}}},
        // Written with CR LF: the same fields as with LF.
        {"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Haddad;Rami;;;\r\nURL:https://rami.example\r\nNOTE:Line one\\nline "
         "two\r\n"
         "END:VCARD\r\n",
         {{"lastName", "Haddad"},
          {"firstName", "Rami"},
          {"website", "https://rami.example"},
          {"note", "Line one\nline two"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scanAlone(c.text), "|The card was added to your contacts.");
        auto cards = storedCards();
        EXPECT_NE(std::find(cards.begin(), cards.end(), c.card), cards.end()) << c.text;
    }
    // The CR LF card is a duplicate of the same card written with LF.
    EXPECT_EQ(
        scanAlone(
            "BEGIN:VCARD\nN:Haddad;Rami;;;\nURL:https://rami.example\nNOTE:Line one\\nline two\nEND:VCARD"),
        "|This card is already in your contacts.");
}

TEST_F(ScannedContactsTest, ACardWrittenByTheApplicationReadsBackEqual) {
    auto original = receiveCard("Zoë", "Lefèvre, Jr");
    original->setCompany(fnd::Value("Atelier; Paris"));
    original->setPosition(fnd::Value("Head: design"));
    original->setPhoneNumber(fnd::Value("+33 1 55"));
    original->setEmail(fnd::Value("zoe@atelier.example"));
    original->setWebsite(fnd::Value("https://atelier.example/a?b=c"));
    original->setAddress(fnd::Value("3 rue du Bac\\75007"));
    original->setNote(fnd::Value("Met at stand C4\nCall back"));
    const std::string vCard = original->vCardRepresentation();
    const std::string meCard = original->meCardRepresentation();
    // Scanned, each is a duplicate of the card it was written from.
    EXPECT_EQ(scanAlone(vCard), "|This card is already in your contacts.") << vCard;
    EXPECT_EQ(scanAlone(meCard), "|This card is already in your contacts.") << meCard;
    // Once that card is gone, each stores a card equal to it in every field the text holds.
    auto expected = storedCards().front();
    for (const std::string& text : {vCard, meCard}) {
        for (const auto& card : networkingModule->meCards())
            context->deleteObject(card);
        EXPECT_EQ(scanAlone(text), "|The card was added to your contacts.") << text;
        auto cards = storedCards();
        ASSERT_EQ(cards.size(), 1u);
        auto read = cards[0];
        if (text == meCard) // a MECARD holds no company or position
            for (const char* key : {"company", "position"})
                read[key] = expected[key];
        EXPECT_EQ(read, expected) << text;
    }
}

TEST_F(ScannedContactsTest, TheEventsPayloadAndItsDuplicateTest) {
    services->take();
    EXPECT_EQ(scanAlone(link(payload("p=Kenji&n=Sato&t=+81 3 555&s=Kaze&c=Robots&N=upper&i=9"))), "|The card was added to your contacts.");
    auto cards = storedCards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0], (std::map<std::string, std::string>{{"firstName", "Kenji"},
                                                            {"lastName", "Sato"},
                                                            {"phoneNumber", "+81 3 555"},
                                                            {"company", "Kaze"},
                                                            {"note", "Robots"}}));
    // Payloads record no statistic of their own.
    EXPECT_EQ(services->take("stat QRCODE MeCard"), std::vector<std::string>{});
    // Only the fields the text gives are compared: a first name and a phone number match that card.
    EXPECT_EQ(scanAlone(link(payload("p=Kenji&t=+81 3 555"))), "|This card is already in your contacts.");
    EXPECT_EQ(scanAlone(link(payload("p=Kenji&t=+81 3 556"))), "|The card was added to your contacts.");
    EXPECT_EQ(storedCards().size(), 2u);
}

TEST_F(ScannedContactsTest, TextsThatGiveNothingStoreNothing) {
    for (const std::string& text : {link("not-base64!"), link(payload("hello there")), link(payload("N=Upper&I=1")),
                                    std::string("MECARD:X:1;;"), std::string("BEGIN:VCARD\nVERSION:3.0\nEND:VCARD")}) {
        EXPECT_EQ(scanAlone(text), "|This code holds no contact card.") << text;
    }
    EXPECT_TRUE(storedCards().empty());
}

TEST_F(ScannedContactsTest, WithoutTheNetworkingModuleTheTextIsDroppedSilently) {
    event->removeModulesObject(networkingModule);
    auto shown = openReader();
    ASSERT_TRUE(shown);
    services->take();
    scan("MECARD:N:Doe,Jo;;");
    EXPECT_TRUE(shownAlerts().empty());
    EXPECT_TRUE(reader());
    EXPECT_FALSE(shown->acceptResult());
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat QRCODE MeCard"});
    EXPECT_TRUE(storedCards().empty());
}

TEST_F(ScannedContactsTest, CardsOfHundredsOfFieldsAreReadAndLoggedWithoutTheirData) {
    // A key given hundreds of times, as much as a code holds: the card keeps one value a field (the first),
    // and the duplicate test stays one equality a field.
    std::string meCard = "MECARD:N:Quist,Ola;";
    for (int i = 0; i < 400; ++i)
        meCard += "TEL:" + std::to_string(i % 10) + ";";
    meCard += ";";
    std::string vCard = "BEGIN:VCARD\nVERSION:3.0\nN:Berg;Liv;;;\nEMAIL:liv@fair.example\n";
    for (int i = 0; i < 300; ++i)
        vCard += "TEL:" + std::to_string(i % 10) + "\n";
    vCard += "END:VCARD";
    struct Case {
        std::string text, kind, lastName, phone;
    };
    for (const Case& c : {Case{meCard, "mecard", "Quist", "0"}, Case{vCard, "vcard", "Berg", "0"}}) {
        logLines.clear();
        EXPECT_EQ(scanAlone(c.text, 1100), "|The card was added to your contacts.") << c.kind;
        EXPECT_EQ(resultLines(), std::vector<std::string>{"Result: " + c.kind + " code, " +
                                                          std::to_string(c.text.size()) + " bytes"});
        for (const auto& line : logLines)
            EXPECT_EQ(line.find(c.lastName), std::string::npos) << line;
        bool stored = false;
        for (const auto& card : storedCards())
            if (card.at("lastName") == c.lastName) {
                stored = true;
                EXPECT_EQ(card.at("phoneNumber"), c.phone);
            }
        EXPECT_TRUE(stored) << c.kind;
        // The same card again is found.
        EXPECT_EQ(scanAlone(c.text, 1100), "|This card is already in your contacts.") << c.kind;
    }
    EXPECT_EQ(storedCards().size(), 2u);
}

// A few cards of the corpus as QR codes that the camera shows the reader: stored with the fields a visitor
// should see, and the same code again is answered as a card already there.
TEST_F(ScannedContactsTest, RealCardsThroughTheCamera) {
    for (const char* writer :
         {"2.1 mail client, Windows-1252 quoted-printable, bare types",
          "3.0 folded lines cut inside an e-mail, a number and an address",
          "3.0 phone address book, grouped properties", "4.0 numbers as tel: addresses, PREF=1",
          "4.0 group card", "MECARD from a QR generator, every field"}) {
        SCOPED_TRACE(writer);
        const auto& c = cardcorpus::corpusCard(writer);
        EXPECT_EQ(scanAlone(c.text, 600), "|The card was added to your contacts.");
        auto cards = storedCards();
        EXPECT_NE(std::find(cards.begin(), cards.end(), c.card), cards.end());
        EXPECT_EQ(scanAlone(c.text, 600), "|This card is already in your contacts.");
    }
    EXPECT_EQ(storedCards().size(), 6u);
}

// Only the first 64 fields of a card used to be read: one whose name, number and address come after 70 lines
// of titles was stored empty and announced as added.
TEST_F(ScannedContactsTest, FieldsAfterManyOthersAreRead) {
    std::string vCard = "BEGIN:VCARD\nVERSION:3.0\n";
    for (int i = 0; i < 70; ++i)
        vCard += "TITLE:Role " + std::to_string(i) + "\n";
    vCard += "N:Ekström;Sara;;;\nTEL:+46 31 555 00\nEMAIL:sara@vast.example\nEND:VCARD";
    EXPECT_EQ(scanAlone(vCard, 900), "|The card was added to your contacts.");
    EXPECT_EQ(storedCards(),
              (std::vector<std::map<std::string, std::string>>{{{"position", "Role 0"},
                                                                {"lastName", "Ekström"},
                                                                {"firstName", "Sara"},
                                                                {"phoneNumber", "+46 31 555 00"},
                                                                {"email", "sara@vast.example"}}}));
}

// A card of empty values is no card; a text longer than any code holds is refused whole, with its own words.
TEST_F(ScannedContactsTest, EmptyAndOverlongCardsAreRefusedClearly) {
    EXPECT_EQ(scanAlone("BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nFN:\nEMAIL:\nEND:VCARD"),
              "|This code holds no contact card.");
    EXPECT_EQ(scanAlone("MECARD:N:;TEL:;;"), "|This code holds no contact card.");

    auto shown = openReader();
    ASSERT_TRUE(shown);
    std::string note(cardtext::maxCardTextSize, 'x');
    shown->presentResultForVCardString("VCARD\nN:Long;Card;;;\nNOTE:" + note + "\nEND:VCARD");
    EXPECT_EQ(alertLine(), "|This card is too long to be read.");
    driver.wait(4);
    EXPECT_TRUE(storedCards().empty());
}
