/*
 * Exercises the visit plan and the account that hang on a visit module. The module turns ids into
 * plan items, which tie exhibitors, products, speakers and conferences to the store's one visit,
 * while exhibitor categories count how many of their exhibitors are planned. Parsing a driver name
 * gives the module an account; answers passed to that account can rewrite the exhibitor plan, and
 * its password goes to the keychain. Event id, module name and driver together form the keychain
 * key, so the fixture sets the first two before a test asks for an account.
 */
#include "Base/Model/HVAccount.h"
#include "Base/Model/HVBadgeModule.h"
#include "Base/Model/HVConference.h"
#include "Base/Model/HVEntity.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVExhibitorCategory.h"
#include "Base/Model/HVProduct.h"
#include "Base/Model/HVSpeaker.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitEntity.h"
#include "Base/Model/HVVisitExhibitor.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/Model/HVVisitProduct.h"
#include "Base/Model/HVVisitSpeaker.h"
#include "ModelTestSupport.h"
#include "Platform/Device/Keychain.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace {

// Gives a test a module named "visit" in event 42 and a file-based keychain in a folder named
// after the process id, so that test processes running side by side do not share credentials.
class VisitAccountTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        const char* root = std::getenv("SARVIK_TEST_TMP");
        folder = std::filesystem::path(root && *root ? root : "/tmp") / "BaseModel" /
                 ("account-" + std::to_string(::getpid()));
        // A process id can come round again, so a credentials file left by an earlier run is
        // removed before the keychain is pointed at that path.
        std::filesystem::remove_all(folder);
        device::Keychain::setShared(device::Keychain::fileKeychain((folder / "credentials.json").string()));
        // The id and the module name below are the first two parts of the key
        // "42/visit/bookmark_tarn" that the password test looks up.
        event->setIdValue(42);
        module = std::dynamic_pointer_cast<HVVisitModule>(context->insertObject("HVVisitModule"));
        module->setName("visit");
        module->setEvent(event);
    }
    void TearDown() override {
        // The shared keychain is unhooked before its folder goes, so later code in the process
        // does not reach the deleted file through it.
        device::Keychain::setShared(nullptr);
        std::filesystem::remove_all(folder);
    }

    // Goes through the module's parser, the same way a driver arrives in real module data. The
    // doubled braces are fmt escapes: "badgev" yields {"driver":"badgev"}. The check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    std::shared_ptr<HVAccount> accountWithDriver(const char* driver) {
        EXPECT_TRUE(module->parseJSON(json(fmt::format(R"({{"driver":"{}"}})", driver)), &parser, 4, &error));
        return module->account();
    }

    // Exhibitors with these ids, all in one category.
    std::vector<std::shared_ptr<HVExhibitor>> exhibitors(std::initializer_list<int> ids) {
        // Created on first use and shared by later calls, so its visit count covers the exhibitors
        // of all calls in one test.
        if (!category)
            category = HVExhibitorCategory::insertInManagedObjectContext(*context);
        std::vector<std::shared_ptr<HVExhibitor>> made;
        for (int id : ids) {
            auto exhibitor = HVExhibitor::insertInManagedObjectContext(*context);
            exhibitor->setIdValue(id);
            // The count checks depend on this link: planning an exhibitor raises the count of the
            // category it belongs to.
            exhibitor->addCategoriesObject(category);
            made.push_back(exhibitor);
        }
        return made;
    }
    // An item that has lost its exhibitor shows up as -1, so it spoils a comparison instead of
    // crashing it. A set hides duplicates, which is why tests that care about them also check the
    // size of the list.
    std::set<std::int32_t> plannedExhibitors() const {
        std::set<std::int32_t> ids;
        for (const auto& item : module->visit()->exhibitors())
            ids.insert(item->exhibitor() ? item->exhibitor()->idValue() : -1);
        return ids;
    }

    std::filesystem::path folder;
    std::shared_ptr<HVVisitModule> module;
    std::shared_ptr<HVExhibitorCategory> category;
};

} // namespace

TEST_F(VisitAccountTest, EveryVisitModuleLinksTheStoresOneVisit) {
    auto visit = module->visit();
    ASSERT_TRUE(visit);
    visit->setEmailToSendTo("me@fair.org");
    auto planned = exhibitors({7});
    module->addElementsWithIds({fnd::Value(7)}, "HVExhibitor");
    std::string failure;
    ASSERT_TRUE(context->save(&failure)) << failure;

    // This module is given no visit by the test. Inserting it is enough to link it to the existing
    // one, with address and plan intact.
    auto later = HVVisitModule::insertInManagedObjectContext(*context);
    EXPECT_EQ(later->visit(), visit);
    EXPECT_EQ(later->visit()->emailToSendTo(), "me@fair.org");
    ASSERT_EQ(later->visit()->exhibitors().size(), 1u);
    EXPECT_EQ(later->visit()->exhibitors().front()->exhibitor(), planned[0]);
}

// The ids 12 and 15 are used by several classes at once, so the test shows that the class name,
// and not the id alone, decides which object is planned.
TEST_F(VisitAccountTest, ItemsAreAddedByNumericIdOnceAndRemovedByClass) {
    auto listed = exhibitors({12, 15, 20});
    auto product = HVProduct::insertInManagedObjectContext(*context);
    product->setIdValue(12);
    auto speaker = HVSpeaker::insertInManagedObjectContext(*context);
    speaker->setIdValue(15);
    auto conference = HVConference::insertInManagedObjectContext(*context);
    conference->setIdValue(3);
    auto entity = HVEntity::insertInManagedObjectContext(*context);
    entity->setId("12");

    // Texts and numbers compare by value; what matches nothing or is no number adds nothing.
    const std::vector<fnd::Value> ids = {fnd::Value("12"), fnd::Value(15.0), fnd::Value("99"),
                                         fnd::Value("x"),  fnd::Value(""),   fnd::Value(" 20")};
    // Only "12" and 15.0 find an exhibitor. "99" matches none, and " 20" adds nothing although
    // exhibitor 20 exists, because its leading blank keeps it from being read as a number.
    module->addElementsWithIds(ids, "HVExhibitor");
    EXPECT_EQ(plannedExhibitors(), (std::set<std::int32_t>{12, 15}));
    EXPECT_EQ(category->visitCountValue(), 2);
    auto first = listed[0]->visit();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->visit(), module->visit());
    EXPECT_FALSE(first->doneValue());

    // Already planned: no second item, counters unchanged.
    module->addElementsWithIds({fnd::Value(12), fnd::Value("15")}, "HVExhibitor");
    EXPECT_EQ(module->visit()->exhibitors().size(), 2u);
    EXPECT_EQ(listed[0]->visit(), first);
    EXPECT_EQ(category->visitCountValue(), 2);

    module->addElementsWithIds({fnd::Value("12")}, "HVProduct");
    module->addElementsWithIds({fnd::Value("15")}, "HVSpeaker");
    module->addElementsWithIds({fnd::Value(3)}, "HVConference");
    module->addElementsWithIds({fnd::Value("12")}, "HVEntity"); // not a content class of the bulk operations
    EXPECT_EQ(module->visit()->products().size(), 1u);
    EXPECT_EQ(module->visit()->speakers().size(), 1u);
    EXPECT_EQ(module->visit()->conferences().size(), 1u);
    EXPECT_FALSE(entity->hasVisit());
    EXPECT_TRUE(module->visit()->listEntities().empty());

    module->removeElementsWithClass("HVEntity");
    module->removeElementsWithClass("HVExhibitor");
    EXPECT_TRUE(module->visit()->exhibitors().empty());
    // Removal deletes the plan items, not the exhibitors behind them. Exhibitor 20 was never
    // planned and is covered by the same checks.
    for (const auto& exhibitor : listed) {
        EXPECT_FALSE(exhibitor->isDeleted());
        EXPECT_FALSE(exhibitor->visit());
    }
    // The pointer taken earlier keeps the deleted item reachable, so its state can still be asked
    // for.
    EXPECT_TRUE(first->isDeleted());
    EXPECT_EQ(category->visitCountValue(), 0);
    // The product and the speaker share their ids with removed exhibitors and must keep their own
    // items.
    EXPECT_TRUE(product->visit());
    EXPECT_TRUE(speaker->visit());
    EXPECT_TRUE(conference->visit());
    std::string failure;
    EXPECT_TRUE(context->save(&failure)) << failure;
}

TEST_F(VisitAccountTest, DeletingAnItemTakesItsObjectOutOfThePlan) {
    auto listed = exhibitors({1, 2});
    module->addElementsWithIds({fnd::Value(1), fnd::Value(2)}, "HVExhibitor");
    ASSERT_EQ(category->visitCountValue(), 2);
    // Deletes the item through the context instead of the module. The exhibitor's link, the
    // category count and the visit's list still have to follow.
    context->deleteObject(listed[0]->visit());
    EXPECT_FALSE(listed[0]->visit());
    EXPECT_EQ(category->visitCountValue(), 1);
    EXPECT_EQ(module->visit()->exhibitors().size(), 1u);

    // Deleting the planned object itself counts it out once and leaves the item without its object.
    auto item = listed[1]->visit();
    context->deleteObject(listed[1]);
    EXPECT_EQ(category->visitCountValue(), 0);
    // The item stays in the plan without an exhibitor, the case that plannedExhibitors reports as
    // -1.
    EXPECT_FALSE(item->isDeleted());
    EXPECT_FALSE(item->exhibitor());

    // A generic entity's item works the same way through the entity's own setter.
    auto entity = HVEntity::insertInManagedObjectContext(*context);
    auto entityItem = HVVisitEntity::insertInManagedObjectContext(*context);
    // Two links are needed: this one puts the item into the visit's list, and the entity's setter
    // then fills the item's side, read back as entityObject.
    entityItem->setVisit(module->visit());
    entity->setVisit(entityItem);
    EXPECT_EQ(entityItem->entityObject(), entity);
    EXPECT_EQ(module->visit()->listEntities().size(), 1u);
    context->deleteObject(entityItem);
    EXPECT_FALSE(entity->hasVisit());
    std::string failure;
    EXPECT_TRUE(context->save(&failure)) << failure;
}

// The lists plan an exhibitor from the plan item's side (the item's exhibitor, then the visit's set): the
// category counts follow that side as they follow the exhibitor's own setter.
TEST_F(VisitAccountTest, CategoryCountsFollowThePlanItemsSideToo) {
    auto listed = exhibitors({1, 2});
    auto item = HVVisitExhibitor::insertInManagedObjectContext(*context);
    item->setExhibitor(listed[0]);
    module->visit()->addExhibitorsObject(item);
    // Only the item's side was set; the exhibitor's link is the inverse and follows by itself.
    EXPECT_EQ(listed[0]->visit(), item);
    EXPECT_EQ(category->visitCountValue(), 1);

    // Another item for the same exhibitor replaces the first without counting it twice.
    auto replacement = HVVisitExhibitor::insertInManagedObjectContext(*context);
    replacement->setExhibitor(listed[0]);
    EXPECT_EQ(category->visitCountValue(), 1);
    EXPECT_FALSE(item->exhibitor());

    // Moving an item to another exhibitor moves the count with it; clearing it takes it out.
    replacement->setExhibitor(listed[1]);
    // Both exhibitors are in the same category, so the move takes one out and puts one in: 1 - 1 +
    // 1 = 1.
    EXPECT_EQ(category->visitCountValue(), 1);
    EXPECT_FALSE(listed[0]->visit());
    replacement->setExhibitor(nullptr);
    EXPECT_EQ(category->visitCountValue(), 0);

    // Planned from the item's side, then deleted: back to nothing, once.
    replacement->setExhibitor(listed[1]);
    EXPECT_EQ(category->visitCountValue(), 1);
    context->deleteObject(replacement);
    EXPECT_EQ(category->visitCountValue(), 0);
    std::string failure;
    EXPECT_TRUE(context->save(&failure)) << failure;
}

TEST_F(VisitAccountTest, DriverKeepsReplacesOrDropsTheAccount) {
    ASSERT_TRUE(module->parseJSON(json(R"({"driver":"bookmark_tarn","report":true,"mailtxt":"Opt in"})"),
                                  &parser, 4, &error));
    EXPECT_TRUE(module->reportValue());
    EXPECT_EQ(module->mailtxt(), "Opt in");
    auto account = module->account();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->driver(), "bookmark_tarn");
    EXPECT_FALSE(account->authenticatedValue());
    // Marks this account. A new one starts unauthenticated, so the flag tells a kept account from
    // one rebuilt with the same driver.
    account->setAuthenticatedValue(true);

    EXPECT_EQ(accountWithDriver("bookmark_tarn"), account);
    EXPECT_TRUE(account->authenticatedValue());

    auto other = accountWithDriver("badgev");
    ASSERT_TRUE(other);
    EXPECT_NE(other, account);
    EXPECT_FALSE(other->authenticatedValue());

    // An empty driver name drops the account, unlike a changed one, which replaces it.
    ASSERT_TRUE(module->parseJSON(json(R"({"driver":""})"), &parser, 4, &error));
    EXPECT_FALSE(module->account());
    // The parser expects an object and refuses an array.
    EXPECT_FALSE(module->parseJSON(json("[]"), &parser, 4, &error));
}

TEST_F(VisitAccountTest, PasswordLivesInTheKeychainNotTheStore) {
    auto account = accountWithDriver("bookmark_tarn");
    account->setLogin("anna");
    std::vector<std::string> lines;
    // Collects what is logged while the password is stored, to show that it does not leak into the
    // log. The sink refers to a local list, so the previous sink goes back right after the call.
    auto previous = fnd::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    ASSERT_TRUE(account->setPassword(std::string("Pa55-word")));
    fnd::setLogSink(previous);
    EXPECT_EQ(account->password(), "Pa55-word");
    // A negative index means that the entity has no such attribute, so the store has no column
    // that could hold the password.
    EXPECT_FALSE(context->entity("HVAccount")->attributeIndex("password") >= 0);
    for (const auto& line : lines)
        EXPECT_EQ(line.find("Pa55-word"), std::string::npos);
    // The key is made of event id, module name and driver.
    EXPECT_EQ(device::Keychain::shared()->password(HVAccount::keychainService, "42/visit/bookmark_tarn"),
              "Pa55-word");

    // A new driver starts a new account; the old one's password goes with it.
    auto other = accountWithDriver("badgev");
    EXPECT_FALSE(other->password());
    // Looks under the old driver's key, since the new account has a key of its own.
    EXPECT_FALSE(device::Keychain::shared()->password(HVAccount::keychainService, "42/visit/bookmark_tarn"));
}

TEST_F(VisitAccountTest, AnswersAreAppliedOnceAndFailuresChangeNothing) {
    // All three exhibitors exist but only 10 is planned, so the answer's "12,15" has to remove one
    // item and add two.
    exhibitors({10, 12, 15});
    module->addElementsWithIds({fnd::Value(10)}, "HVExhibitor");
    auto account = accountWithDriver("bookmark_tarn");
    const std::string answer =
        R"({"user":{"tsu_timestamp":5,"tsu_firstname":"Ann","tsu_bookmark":{"exhibitors":"12,15"}}})";
    fnd::Value user;
    ASSERT_TRUE(account->refreshWithData(answer, &user, &error));
    EXPECT_TRUE(account->authenticatedValue());
    EXPECT_EQ(account->lastUpdateValue(), 5);
    EXPECT_EQ(account->data(), answer);
    EXPECT_EQ(user["tsu_firstname"], fnd::Value("Ann"));
    // The service's list replaces the exhibitor plan.
    EXPECT_EQ(plannedExhibitors(), (std::set<std::int32_t>{12, 15}));
    // Holds the item pointers themselves. Comparing with them later shows that the items were not
    // rebuilt, which equal ids alone would not show.
    const auto items = module->visit()->exhibitors();

    // The same timestamp again: accepted, nothing changes (the user object is still handed out).
    const std::string same =
        R"({"user":{"tsu_timestamp":5,"tsu_firstname":"Bob","tsu_bookmark":{"exhibitors":"10"}}})";
    // Timestamp 5 equals the stored one, so Bob is handed out, but the stored text stays Ann's and
    // the plan stays at 12 and 15 instead of going to 10.
    ASSERT_TRUE(account->refreshWithData(same, &user, &error));
    EXPECT_EQ(user["tsu_firstname"], fnd::Value("Bob"));
    EXPECT_EQ(account->data(), answer);
    ASSERT_TRUE(account->refreshWithData(answer, &user, &error));
    EXPECT_EQ(module->visit()->exhibitors(), items);

    // One refused answer and the error it must give. No text stands for a missing answer; an empty
    // message means that only the code is compared.
    struct Failure {
        std::optional<std::string> text;
        std::int64_t code;
        std::string message;
    };
    // Code 103 carries the service's own error text. Code 110 covers the rest: no user object, an
    // array, no answer at all and broken JSON.
    const Failure failures[] = {
        {R"({"error":"Bad"})", 103, "Bad"},
        {R"({"nothing":1})", 110, fnd::localizedString("err_unknown")},
        {R"([1,2])", 110, fnd::localizedString("err_unknown")},
        {std::nullopt, 110, fnd::localizedString("err_unknown")},
        {"{broken", 110, ""},
    };
    for (const auto& failure : failures) {
        // Cleared for each case, so an error left by the one before cannot satisfy the check
        // below.
        error.reset();
        EXPECT_FALSE(account->refreshWithData(failure.text, &user, &error))
            << failure.text.value_or("(none)");
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), failure.code);
        if (!failure.message.empty()) {
            EXPECT_EQ(error->localizedDescription(), failure.message);
        }
        EXPECT_EQ(account->data(), answer);
        EXPECT_EQ(account->lastUpdateValue(), 5);
        EXPECT_EQ(module->visit()->exhibitors(), items);
    }

    // A higher timestamp is applied even without a bookmark list: 5 becomes 6 and the stored text
    // is replaced.
    const std::string newer = R"({"user":{"tsu_timestamp":6}})";
    ASSERT_TRUE(account->refreshWithData(newer, &user, &error));
    EXPECT_EQ(account->lastUpdateValue(), 6);
    EXPECT_EQ(account->data(), newer);
}

TEST_F(VisitAccountTest, BadgevAnswersAreWrappedAndFillAnEmptyBadge) {
    // The badge module is not handed to the account; sharing the context is enough for the account
    // to find and fill it.
    auto badge = HVBadgeModule::insertInManagedObjectContext(*context);
    auto account = accountWithDriver("badgev");
    ASSERT_TRUE(account->refreshWithData(std::string(R"({"tsu_ebadge":"B-77"})"), nullptr, &error));
    EXPECT_TRUE(account->authenticatedValue());
    // This driver's answer comes without a "user" level, which is added before the text is stored.
    EXPECT_EQ(account->data(), R"({"user":{"tsu_ebadge":"B-77"}})");
    EXPECT_EQ(account->standardizedUserInfo(), json(R"({"badge":"B-77"})"));
    EXPECT_EQ(badge->badgeNumber(), "B-77");
    // The answer has no name, so the attribute stays null instead of becoming an empty text.
    EXPECT_TRUE(badge->attributeValue("badgeName").isNull());

    // Once the badge has a number, later answers leave it alone.
    ASSERT_TRUE(account->refreshWithData(std::string(R"({"tsu_ebadge":"B-88"})"), nullptr, &error));
    EXPECT_EQ(badge->badgeNumber(), "B-77");
}

TEST_F(VisitAccountTest, StandardUserKeysAndOtherDrivers) {
    // Keys are renamed to the standard set and those without a counterpart are dropped. Here that
    // includes tsu_ebadge, which the badgev account does map to "badge".
    auto standard = HVAccount::standardizedUserInfoWithUserInfo(
        json(R"({"tsu_n":"N","tsu_firstname":"First","tsu_lastname":"Last","tsu_email":"e@x","tsu_tel":"1",
                 "tsu_func":"CEO","tsu_org":"Org","tsu_url":"http://o","tsu_ebadge":5})"),
        nullptr);
    EXPECT_EQ(standard, json(R"({"first_name":"First","last_name":"Last","email":"e@x","phone":"1",
                                 "position":"CEO","company":"Org","website":"http://o"})"));

    auto account = accountWithDriver("other_service");
    // Text for an unknown driver is accepted unread: the call succeeds even though this is no
    // JSON, but the account is not authenticated.
    ASSERT_TRUE(account->refreshWithData(std::string("not even json"), nullptr, &error));
    EXPECT_FALSE(account->authenticatedValue());
    // The driver alone does not decide. In a module with another name even bookmark_tarn ignores
    // its answer, so the error that gives code 103 above passes here as success.
    module->setName("not-visit");
    auto tarn = accountWithDriver("bookmark_tarn");
    ASSERT_TRUE(tarn->refreshWithData(std::string(R"({"error":"x"})"), nullptr, &error));
    EXPECT_FALSE(tarn->authenticatedValue());
}
