#include "Base/Model/HVNetworkingItem.h"
#include "Base/Model/HVNetworkingMeCard.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Base/Model/HVNetworkingMyMeCard.h"
#include "ModelTestSupport.h"

#include <algorithm>

namespace {

class NetworkingTest : public ModelTest {
protected:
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
    EXPECT_EQ(itemsOf(*module),
              (Items{{0, "businesscard"}, {1, "encounters"}, {2, "msge"}, {3, "whothere"}, {4, "whogo"}}));
    EXPECT_EQ(module->gpsValue(), 300);
    EXPECT_TRUE(module->mailbtnValue());
    EXPECT_EQ(module->connectionTypes(), json(R"(["card","fb"])"));

    // A new import rebuilds the items rather than adding to them.
    ASSERT_TRUE(module->parseJSON(json(R"({"connect":[]})"), &parser, 4, &error));
    EXPECT_EQ(itemsOf(*module), (Items{{0, "businesscard"}, {1, "encounters"}, {2, "msge"}}));

    EXPECT_FALSE(module->parseJSON(json(R"({"items":[]})"), &parser, 4, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 110);
}

TEST_F(NetworkingTest, CardTextsAsVCardAndMecard) {
    auto card = HVNetworkingMyMeCard::insertInManagedObjectContext(*context);
    card->setFirstName("Fa");
    card->setLastName("La");
    card->setCompany("A:B;C");
    EXPECT_EQ(card->vCardRepresentation(), "BEGIN:VCARD\nVERSION:3.0\nN:La;Fa;;;\nORG:A\\:B\\;C\nEND:VCARD");
    EXPECT_EQ(card->meCardRepresentation(), "MECARD:N:La,Fa;;");

    auto only = HVNetworkingMeCard::insertInManagedObjectContext(*context);
    only->setFirstName("Fa");
    EXPECT_EQ(only->vCardRepresentation(), "BEGIN:VCARD\nVERSION:3.0\nN:;Fa;;;\nEND:VCARD");

    auto full = HVNetworkingMeCard::insertInManagedObjectContext(*context);
    full->setEmail("a@b.c");
    full->setPhoneNumber("+33 1");
    full->setWebsite("http://w");
    full->setNote("n;1");
    full->setAddress("");
    full->setPosition("Boss");
    EXPECT_EQ(full->vCardRepresentation(),
              "BEGIN:VCARD\nVERSION:3.0\nTITLE:Boss\nADR:;;\nEMAIL;TYPE=PREF,INTERNET:a@b.c\n"
              "TEL;TYPE=PREF,VOICE:+33 1\nURL:http\\://w\nNOTE:n\\;1\nEND:VCARD");
    EXPECT_EQ(full->meCardRepresentation(), "MECARD:TEL:+33 1;EMAIL:a@b.c;URL:http://w;NOTE:n;1;ADR:;;");
    EXPECT_EQ(HVMeCard::escapeVCardValue("a,b\\c\n:;"), "a,b\\c\n\\:\\;");
}

TEST_F(NetworkingTest, SectionNameValidityAndJoinedText) {
    auto card = HVNetworkingMyMeCard::insertInManagedObjectContext(*context);
    card->setLastName("la");
    EXPECT_EQ(card->sectionName(), "L");
    card->setLastName("");
    EXPECT_EQ(card->sectionName(), "L");
    card->setLastName("\xC3\xA9mile");
    EXPECT_EQ(card->sectionName(), "\xC3\x89");

    card->setFirstName("Fa");
    card->setLastName("La");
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
    EXPECT_EQ(other->componentsJoinedByString("\n"), "Fa La\nfa@la.org");
    EXPECT_EQ(other->fullName(), "Fa La");
}

TEST_F(NetworkingTest, ReceivedCardDayInTheEventsZone) {
    event->setTimezone("Pacific/Auckland");
    auto card = HVNetworkingMeCard::insertInManagedObjectContext(*context);
    EXPECT_EQ(card->dayUS(*event), "");
    card->setDate(fnd::Value(fnd::Date(1400000000.0))); // 2014-05-13 16:53 UTC, the 14th in Auckland
    EXPECT_EQ(card->dayUS(*event), "2014-05-14");
}
