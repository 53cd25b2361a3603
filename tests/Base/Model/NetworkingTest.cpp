/*
 * Checks the networking module's item list and the contact cards that are written and read as
 * vCard and MECARD text. The module puts three built-in items before those of the JSON and
 * rebuilds the list on each import. Cards are filled through setters or by attribute name, written
 * in both formats, and read back by the cardtext readers, which return attribute and value pairs
 * in the order of the text. Escaping in the writers and unescaping in the readers must match, or a
 * value would come back changed or split in two.
 */
#include "Base/Model/HVNetworkingItem.h"
#include "Base/Model/HVNetworkingMeCard.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Base/Model/HVNetworkingMyMeCard.h"
#include "Base/Model/MeCardText.h"
#include "ModelTestSupport.h"

#include <algorithm>
#include <map>

namespace {

class NetworkingTest : public ModelTest {
protected:
    // Sorted by order value, so the result does not depend on how items() arranges them.
    std::vector<std::pair<int, std::string>> itemsOf(const HVNetworkingModule& module) {
        std::vector<std::pair<int, std::string>> items;
        for (const auto& item : module.items())
            items.emplace_back(item->orderValue(), item->type());
        std::sort(items.begin(), items.end());
        return items;
    }
};

} // namespace

TEST_F(NetworkingTest, ModuleAlwaysStartsWithTheBuiltInItems) {
    auto module = HVNetworkingModule::insertInManagedObjectContext(*context);
    ASSERT_TRUE(module->parseJSON(json(R"({"connect":["card","fb"],"gps":300,"mailbtn":true,
        "items":[{"title":"Who","type":"whothere","order":40},"skip",{"title":"Go","type":"whogo"}]})"),
                                  &parser, 4, &error))
        << error->localizedDescription();
    using Items = std::vector<std::pair<int, std::string>>;
    // The built-in items take 0 to 2 and the sent ones follow by position: "whothere" gets 3
    // although it asks for 40, and "whogo" gets 4 because the text "skip" is passed over without
    // using up a number.
    EXPECT_EQ(itemsOf(*module),
              (Items{{0, "businesscard"}, {1, "encounters"}, {2, "msge"}, {3, "whothere"}, {4, "whogo"}}));
    EXPECT_EQ(module->gpsValue(), 300);
    EXPECT_TRUE(module->mailbtnValue());
    EXPECT_EQ(module->connectionTypes(), json(R"(["card","fb"])"));

    // A new import rebuilds the items rather than adding to them.
    ASSERT_TRUE(module->parseJSON(json(R"({"connect":[]})"), &parser, 4, &error));
    EXPECT_EQ(itemsOf(*module), (Items{{0, "businesscard"}, {1, "encounters"}, {2, "msge"}}));

    // With no "connect" the import fails, whereas the previous one, with an empty "connect" and no
    // "items", passed.
    EXPECT_FALSE(module->parseJSON(json(R"({"items":[]})"), &parser, 4, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 110);
}

TEST_F(NetworkingTest, CardTextsAsVCardAndMecard) {
    auto card = HVNetworkingMyMeCard::insertInManagedObjectContext(*context);
    card->setFirstName("Fa");
    card->setLastName("La");
    card->setCompany("A:B;C");
    // The five parts of N stay in place even when empty, and the colon and semicolon of the
    // company are escaped so that they cannot pass for separators.
    EXPECT_EQ(card->vCardRepresentation(), "BEGIN:VCARD\nVERSION:3.0\nN:La;Fa;;;\nORG:A\\:B\\;C\nEND:VCARD");
    // The company has no counterpart in the MECARD text. The first of the two closing semicolons
    // ends the N field, the second ends the card.
    EXPECT_EQ(card->meCardRepresentation(), "MECARD:N:La,Fa;;");

    auto only = HVNetworkingMeCard::insertInManagedObjectContext(*context);
    only->setFirstName("Fa");
    // A missing last name leaves its slot empty; without the leading semicolon "Fa" would be read
    // as the last name.
    EXPECT_EQ(only->vCardRepresentation(), "BEGIN:VCARD\nVERSION:3.0\nN:;Fa;;;\nEND:VCARD");

    auto full = HVNetworkingMeCard::insertInManagedObjectContext(*context);
    full->setEmail("a@b.c");
    full->setPhoneNumber("+33 1");
    full->setWebsite("http://w");
    full->setNote("n;1");
    full->setAddress("");
    full->setPosition("Boss");
    // With neither name set there is no N line at all, but an address set to empty text still
    // writes its ADR line.
    EXPECT_EQ(full->vCardRepresentation(),
              "BEGIN:VCARD\nVERSION:3.0\nTITLE:Boss\nADR:;;\nEMAIL;TYPE=PREF,INTERNET:a@b.c\n"
              "TEL;TYPE=PREF,VOICE:+33 1\nURL:http\\://w\nNOTE:n\\;1\nEND:VCARD");
    // "Boss" is left out, as MECARD gets no field for the position. The order of the fields also
    // differs from the vCard's.
    EXPECT_EQ(full->meCardRepresentation(),
              "MECARD:TEL:+33 1;EMAIL:a@b.c;URL:http\\://w;NOTE:n\\;1;ADR:;;");
    // CR LF counts as one line break and a lone CR as another, so both come out as a single
    // backslash and n. Commas, backslashes, colons and semicolons each gain a backslash.
    EXPECT_EQ(HVMeCard::escapeVCardValue("a,b\\c\n:;\r\nx\ry"), "a\\,b\\\\c\\n\\:\\;\\nx\\ny");
}

// A value never adds a field or a line to a card, and what the card writes reads back as it was.
TEST_F(NetworkingTest, CardTextsCannotBeInjectedAndReadBackWhole) {
    struct Case {
        const char* attribute;
        const char* value;
    };
    // Each value holds something that has a meaning in one of the formats: separators, line breaks
    // or backslashes. The last one is a real backslash followed by n, which must not come back as
    // a line break.
    const Case cases[] = {
        {"email", "a@b;TEL:+33 6 66"},
        {"address", "1 Quay\nTEL:+1\nEND:VCARD"},
        {"note", "back\\slash, comma; semi: colon\\"},
        {"lastName", "Le,Gall;Jr"},
        {"firstName", "Ann\\"},
        {"website", "http://x.test/a;b"},
        {"phoneNumber", "\\n not a line"},
    };
    for (const auto& c : cases) {
        auto card = HVNetworkingMeCard::insertInManagedObjectContext(*context);
        card->setAttributeValue(c.attribute, fnd::Value(c.value));
        // Every card gets a last name, so the N line is there whichever attribute is under test.
        if (std::string_view(c.attribute) != "lastName")
            card->setLastName("L");
        std::string vCard = card->vCardRepresentation();
        std::string meCard = card->meCardRepresentation();
        // BEGIN, VERSION, N, the value's own line (none for a name) and END.
        const bool name = std::string_view(c.attribute).ends_with("Name");
        // Breaks stand between lines and none follows END: four lines give 3, five give 4. A raw
        // line break in a value would raise the count.
        EXPECT_EQ(std::count(vCard.begin(), vCard.end(), '\n'), name ? 3 : 4) << vCard;

        // The readers expect the text after the leading "BEGIN:" or "MECARD:", so that prefix is
        // cut off first.
        auto fromVCard = cardtext::readVCard(vCard.substr(std::string("BEGIN:").size()));
        auto fromMeCard = cardtext::readMeCard(meCard.substr(std::string("MECARD:").size()));
        for (const auto* fields : {&fromVCard, &fromMeCard}) {
            std::map<std::string, std::string> read;
            for (const auto& field : *fields)
                read[field.attribute] = field.value;
            // The name line always gives the last name; the vCard one also an empty first name.
            std::map<std::string, std::string> expected{{"lastName", "L"}};
            if (fields == &fromVCard)
                expected["firstName"] = "";
            // Set last, so that a case on a name replaces the "L" or the empty first name entered
            // above.
            expected[c.attribute] = c.value;
            EXPECT_EQ(read, expected) << (fields == &fromVCard ? vCard : meCard);
        }
    }
}

TEST_F(NetworkingTest, CardReadersFollowTheirFormats) {
    using F = cardtext::Field;
    using Fields = std::vector<F>;
    // The unknown key is dropped without an error, and the empty parts at the end add no field.
    EXPECT_EQ(cardtext::readMeCard("N:La,Fa;TEL:+33;EMAIL:a@b;unknown:x;;"),
              (Fields{{"lastName", "La"}, {"firstName", "Fa"}, {"phoneNumber", "+33"}, {"email", "a@b"}}));
    // Of several values the first stays; each field comes once.
    EXPECT_EQ(cardtext::readMeCard("n:Solo;tel:1;TEL:2"),
              (Fields{{"lastName", "Solo"}, {"phoneNumber", "1"}}));
    // Parameters such as TYPE and a prefix such as "group." do not hinder the match. The address
    // parts are joined by spaces: the empty part between "Ville" and "75001" leaves two spaces,
    // those at the ends leave none.
    EXPECT_EQ(cardtext::readVCard("VCARD\nVERSION:3.0\nN:La;Fa;;;\nTEL;TYPE=CELL:+1\ngroup.EMAIL:x@y\n"
                                  "ADR:;;1 Rue;Ville;;75001;\nEND:VCARD"),
              (Fields{{"lastName", "La"},
                      {"firstName", "Fa"},
                      {"phoneNumber", "+1"},
                      {"email", "x@y"},
                      {"address", "1 Rue Ville  75001"}}));
    // A card written with CR LF reads as the one written with LF: one CR at a line's end goes.
    EXPECT_EQ(cardtext::readVCard("VCARD\r\nORG:A\r\nNOTE:B\r\r\nTITLE:C\rD\n"),
              (Fields{{"company", "A"}, {"note", "B\r"}, {"position", "C\rD"}}));
}

TEST_F(NetworkingTest, SectionNameValidityAndJoinedText) {
    auto card = HVNetworkingMyMeCard::insertInManagedObjectContext(*context);
    card->setLastName("la");
    EXPECT_EQ(card->sectionName(), "L");
    card->setLastName("");
    // An empty last name leaves the section at the "L" it had.
    EXPECT_EQ(card->sectionName(), "L");
    card->setLastName("\xC3\xA9mile");
    // The section is the first character, not the first byte: the two-byte "é" becomes the
    // two-byte "É".
    EXPECT_EQ(card->sectionName(), "\xC3\x89");

    card->setFirstName("Fa");
    card->setLastName("La");
    // Two names are not enough; the card also needs an email or a phone number, and either one
    // will do.
    EXPECT_FALSE(card->isValid());
    card->setEmail("fa@la.org");
    EXPECT_TRUE(card->isValid());
    card->setEmail("");
    card->setPhoneNumber("12");
    EXPECT_TRUE(card->isValid());
    card->setFirstName("");
    EXPECT_FALSE(card->isValid());

    auto other = HVNetworkingMyMeCard::insertInManagedObjectContext(*context);
    other->setFirstName("Fa");
    other->setLastName("La");
    other->setCompany("");
    other->setEmail("fa@la.org");
    // The empty company adds no line of its own, and the two names share one line.
    EXPECT_EQ(other->componentsJoinedByString("\n"), "Fa La\nfa@la.org");
    EXPECT_EQ(other->fullName(), "Fa La");
}

TEST_F(NetworkingTest, ReceivedCardDayInTheEventsZone) {
    event->setTimezone("Pacific/Auckland");
    auto card = HVNetworkingMeCard::insertInManagedObjectContext(*context);
    EXPECT_EQ(card->dayUS(*event), "");
    card->setDate(fnd::Value(fnd::Date(1400000000.0))); // 2014-05-13 16:53 UTC, the 14th in Auckland
    // Auckland is 12 hours ahead of UTC in May, so 16:53 on the 13th is 04:53 on the 14th there.
    EXPECT_EQ(card->dayUS(*event), "2014-05-14");
}
