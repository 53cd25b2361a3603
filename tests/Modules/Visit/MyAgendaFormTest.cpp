/*
 * Checks two screens of the visitor's agenda: the form that signs in to a meeting planner, and the
 * detail of a single event. The form tests build their own login fields, type into them and let
 * the test server answer or fail, then look at the stored groups, the alert and what the delegate
 * heard. The event tests put an event in the store, show it and read its header, sections and
 * calendar copy. Both kinds start from the shared agenda base, and the second also changes
 * settings that outlast a test and restores them.
 */
#include "Base/Core/StringHelpers.h"
#include "Base/Network/HVRequest.h"
#include "Base/UI/HVHeaderView.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptions.h"
#include "Base/UI/HVTableViewRow.h"
#include "Base/UI/HVTableViewSection.h"
#include "Base/UI/HVTableViewFormCells.h"
#include "Modules/Visit/HVMyAgendaEventViewController.h"
#include "Modules/Visit/HVMyAgendaLoginViewController.h"
#include "Platform/Device/EventStore.h"
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableViewCell.h"
#include "tests/Modules/Visit/MyAgendaTestSupport.h"
#include "tests/Platform/Device/CalendarFile.h"

using eventserver::Fault;

namespace {

// Keeps the calls in the order they come, so a test can check both that the right one was made and
// that there was no second.
class RecordingAgendaDelegate : public HVMyAgendaLoginViewControllerDelegate {
public:
    std::vector<std::string> heard;
    void loginViewControllerDidLog(HVMyAgendaLoginViewController&) override { heard.push_back("did log"); }
    void loginViewControllerDidNotLog(HVMyAgendaLoginViewController&) override { heard.push_back("did not log"); }
};

// One group with one event. It is pasted into larger answers, once in a bare array and once inside
// a "result" object, so it must stay a complete JSON object.
const std::string groupJSON =
    R"({"name":"Fair","events":[{"name":"Coffee","startDate":"2026-06-09T10:00:00+02:00",)"
    R"("endDate":"2026-06-09T11:00:00+02:00"}]})";

} // namespace

class MyAgendaFormTest : public MyAgendaTestBase {
protected:
    void SetUp() override {
        // The base goes first: it provides the agenda module and the context that the following
        // lines use.
        MyAgendaTestBase::SetUp();
        // A provider form whose secure field is not named like a password.
        for (const auto& item : agendaModule->loginItems())
            context->deleteObject(item);
        // The fields are added out of turn, with orders 2, 0 and 1, so the form can only show them
        // rightly by sorting. The secure one is called "pin" so that hiding it has to follow the
        // flag and not the name.
        addItem("pin", "PIN", "NUM", 2, true);
        addItem("login", "E-mail", "EMAIL", 0, false);
        addItem("company", "Company", "OTHER", 1, false);
        delegate = std::make_shared<RecordingAgendaDelegate>();
    }

    void addItem(const char* id, const char* name, const char* type, int order, bool secure) {
        auto item = HVMyAgendaLoginItem::insertInManagedObjectContext(*context);
        item->setFieldId(fnd::Value(id));
        item->setName(fnd::Value(name));
        item->setType(fnd::Value(type));
        item->setOrder(fnd::Value(order));
        item->setSecure(fnd::Value(secure));
        // Joining the item to the module is what makes it a field of the form; the insertion alone
        // would not.
        agendaModule->addLoginItemsObject(item);
    }

    std::shared_ptr<HVMyAgendaLoginViewController> showForm() {
        auto form = std::make_shared<HVMyAgendaLoginViewController>();
        // The delegate is set before the form is presented and is also held by the fixture, so it
        // is there for as long as the test reads it.
        form->delegate = delegate;
        root->presentModal(HVModalNavigationController::make(form));
        driver.wait(1);
        return form;
    }

    void typeInto(HVMyAgendaLoginViewController& form, std::size_t index, const std::string& text) {
        // The index is the place on the screen and not the order of adding: 0 is the e-mail, 1 the
        // company, 2 the PIN. A wrong index throws instead of reading past the end.
        auto field = form.cells().at(index)->textField();
        field->becomeFirstResponder();
        driver.type(text);
        // Lets the form handle the typing, so that the sign-in row's state is up to date when the
        // test reads it.
        driver.wait(0);
    }

    // With `holdTheAnswer` the server keeps the sign-in's answer back until the form has been seen sending:
    // over loopback the answer can otherwise come in while the tap settles.
    void fillAndSignIn(HVMyAgendaLoginViewController& form, bool holdTheAnswer = false) {
        typeInto(form, 0, "ada@example.org");
        typeInto(form, 1, "Analytical");
        typeInto(form, 2, "1234");
        // The row must be enabled by now, or the tap below would do nothing and the waits would
        // have no request to wait for.
        ASSERT_TRUE(form.loginCell()->isUserInteractionEnabled());
        // The fault has to be in place before the tap, since the request leaves with it.
        if (holdTheAnswer)
            server->addFault({Fault::Kind::TakeThenStall, "/api/auth/login", 0, "", 0, 1});
        ASSERT_TRUE(driver.tap(fnd::localizedString("global_sign_in")));
        if (holdTheAnswer) {
            // Once the server has the request and keeps its answer, the sending state stays put
            // and can be checked without a race.
            ASSERT_TRUE(runUntil([&] { return !server->requests("auth/login").empty(); }));
            EXPECT_TRUE(form.isSending());
            EXPECT_FALSE(form.loginCell()->isUserInteractionEnabled());
            // Lets the held answer go; the wait further down would not end without it.
            server->clearFaults();
        } else if (form.isSending()) {
            // Here the answer may already be in, so the row is checked only if the form is still
            // sending.
            EXPECT_FALSE(form.loginCell()->isUserInteractionEnabled());
        }
        ASSERT_TRUE(runUntil([&] { return !form.isSending(); }));
        driver.wait(0.5);
    }

    std::shared_ptr<RecordingAgendaDelegate> delegate;
};

// The fields come by their order, each with its keyboard and hidden typing for the secure one; the sign-in
// row is enabled only once every field holds text.
TEST_F(MyAgendaFormTest, FieldsByOrderAndTheSignInRowsEnabling) {
    auto form = showForm();
    ASSERT_EQ(form->cells().size(), 3u);
    std::vector<std::string> placeholders;
    for (const auto& cell : form->cells())
        placeholders.push_back(cell->textField()->placeholder());
    // Sorted by order: e-mail 0, company 1, PIN 2, although the PIN was added first.
    EXPECT_EQ(placeholders, (std::vector<std::string>{"E-mail", "Company", "PIN"}));
    EXPECT_EQ(form->cells()[0]->textField()->traits.keyboardType, ui::KeyboardType::EmailAddress);
    EXPECT_EQ(form->cells()[1]->textField()->traits.keyboardType, ui::KeyboardType::Default);
    EXPECT_EQ(form->cells()[2]->textField()->traits.keyboardType, ui::KeyboardType::NumberPad);
    // No field of this form has the type ALNUM, so its keyboard is asked for directly.
    EXPECT_EQ(HVMyAgendaLoginViewController::keyboardTypeForItemType("ALNUM"), ui::KeyboardType::ASCIICapable);
    EXPECT_FALSE(form->cells()[0]->textField()->isSecureTextEntry());
    EXPECT_TRUE(form->cells()[2]->textField()->isSecureTextEntry());
    EXPECT_TRUE(driver.find("Log in with your meeting planner account."));

    EXPECT_FALSE(form->loginCell()->isUserInteractionEnabled());
    typeInto(*form, 0, "ada@example.org");
    typeInto(*form, 1, "Analytical");
    // Two fields out of three are not enough; the row is enabled with the last one.
    EXPECT_FALSE(form->loginCell()->isUserInteractionEnabled());
    typeInto(*form, 2, "1234");
    EXPECT_TRUE(form->loginCell()->isUserInteractionEnabled());
    EXPECT_TRUE(form->loginCell()->textLabel().isEnabled());
    // Leaving tells the delegate, which closes the form.
    form->goBack();
    EXPECT_EQ(delegate->heard, std::vector<std::string>{"did not log"});
}

// Signing in posts the driver and every field; the groups of the answer replace the stored ones, texts among
// them skipped.
TEST_F(MyAgendaFormTest, ASignInReplacesTheStoredGroups) {
    // Without an old group the test could not tell replacing from adding.
    addGroup("Old agenda");
    // The account is recognised by login and PIN. The answer is an array with a text, the group
    // and a number, of which only the group can be read, and the other two must not make the
    // sign-in fail.
    server->agendas().addAccount("demo", {{"login", "ada@example.org"}, {"pin", "1234"}},
                                 "[\"a text\"," + groupJSON + ",3]");
    auto form = showForm();
    fillAndSignIn(*form, true);
    auto sent = server->requests("auth/login");
    // One tap gives one request, even though the answer was held back for a while.
    ASSERT_EQ(sent.size(), 1u);
    auto fields = sent[0].formValues();
    EXPECT_EQ(fields["driver"], "demo");
    EXPECT_EQ(fields["login"], "ada@example.org");
    EXPECT_EQ(fields["company"], "Analytical");
    EXPECT_EQ(fields["pin"], "1234");
    EXPECT_EQ(delegate->heard, std::vector<std::string>{"did log"});
    EXPECT_EQ(groupNames(), std::vector<std::string>{"Fair"});
    // The group's events come with it: the single one in the answer is stored under the new group.
    ASSERT_EQ(agendaModule->eventsGroups().front()->events().size(), 1u);
    EXPECT_EQ(agendaModule->eventsGroups().front()->events().front()->name(), "Coffee");
    ASSERT_TRUE(context->save());
    // Counted after saving, so the old group is seen to be deleted from the store and not just
    // taken off the module.
    EXPECT_EQ(context->count(store::FetchRequest("HVMyAgendaEventsGroup")), 1u);
}

// The provider's error is shown word for word and the form stays as typed; a failed connection and an
// unreadable answer show the generic alert, the latter reported with the secure field's value redacted.
TEST_F(MyAgendaFormTest, FailedSignInsKeepTheFormAndTheAgenda) {
    addGroup("Old agenda");
    auto form = showForm();
    // The form is answered with an error the provider worded itself, which has to reach the alert
    // unchanged.
    server->addFault({Fault::Kind::Envelope, "/api/auth/login", 0, R"({"error":"Wrong PIN, 2 tries left"})", 0, 1});
    fillAndSignIn(*form);
    EXPECT_EQ(alertText(lastAlert()), "|Wrong PIN, 2 tries left");
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_ok")));
    driver.wait(0.5);
    EXPECT_EQ(form->cells()[0]->textField()->text(), "ada@example.org");
    // What was typed is still there, so the row stays enabled and the next sign-ins in this test
    // need no typing.
    EXPECT_TRUE(form->loginCell()->isUserInteractionEnabled());

    server->addFault({Fault::Kind::Envelope, "/api/auth/login", 0, "<html>down</html>", 0, 1});
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_sign_in")));
    // The report is a second request that may arrive after the form has stopped sending, so both
    // are waited for.
    ASSERT_TRUE(runUntil([&] { return !form->isSending() && !server->requests("error/mail").empty(); }));
    driver.wait(0.5);
    EXPECT_EQ(alertText(lastAlert()), "|" + fnd::localizedString("social_auth_error"));
    auto report = server->requests("error/mail").back().formValues();
    // The value is hidden in the report because the field is marked secure; "pin" is no name that
    // would give it away. The next check makes sure that the digits do not turn up elsewhere in
    // the body.
    EXPECT_NE(report["HTTPBody"].find("pin=<redacted>"), std::string::npos) << report["HTTPBody"];
    EXPECT_EQ(report["HTTPBody"].find("1234"), std::string::npos);
    // The answer that could not be read is reported whole, so its cause can be found.
    EXPECT_EQ(report["error"], "<html>down</html>");
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_ok")));

    server->addFault({Fault::Kind::Drop, "/api/auth/login", 0, "", 0, 1});
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_sign_in")));
    ASSERT_TRUE(runUntil([&] { return !form->isSending(); }));
    driver.wait(0.5);
    EXPECT_EQ(alertText(lastAlert()), "|" + fnd::localizedString("social_auth_error"));
    // None of the three failures may reach the delegate, which would close the form on the
    // visitor.
    EXPECT_TRUE(delegate->heard.empty());
    EXPECT_EQ(groupNames(), std::vector<std::string>{"Old agenda"});
}

// A group that does not read leaves the stored agenda as it was and nothing half-made behind; an empty
// result clears the agenda and, once its alert goes, tells the delegate.
TEST_F(MyAgendaFormTest, ABadGroupKeepsTheAgendaAndAnEmptyResultClearsIt) {
    addGroup("Old agenda");
    // Saved first, so the counts below start from a store that holds exactly the old group.
    ASSERT_TRUE(context->save());
    auto form = showForm();
    // The first group reads well and the second has a text where an event belongs. The answer is
    // refused as a whole, so the good group must not be kept either.
    server->addFault({Fault::Kind::Envelope, "/api/auth/login", 0,
                      R"({"result":[)" + groupJSON + R"(,{"name":"Bad","events":["not an event"]}]})", 0, 1});
    fillAndSignIn(*form);
    ASSERT_TRUE(runUntil([&] { return !server->requests("error/mail").empty(); }));
    EXPECT_EQ(groupNames(), std::vector<std::string>{"Old agenda"});
    ASSERT_TRUE(context->save());
    EXPECT_EQ(context->count(store::FetchRequest("HVMyAgendaEventsGroup")), 1u);
    // The readable group would have brought the event "Coffee" with it. A count of 0 after saving
    // shows that it was not left behind without a group.
    EXPECT_EQ(context->count(store::FetchRequest("HVMyAgendaEvent")), 0u);
    EXPECT_TRUE(delegate->heard.empty());
    // The alert has to go before the sign-in row can be tapped again.
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_ok")));

    // An empty list is a valid answer and not a failure: it says that there are no meetings, so
    // the stored groups go.
    server->addFault({Fault::Kind::Envelope, "/api/auth/login", 0, R"({"result":[]})", 0, 1});
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_sign_in")));
    ASSERT_TRUE(runUntil([&] { return !form->isSending(); }));
    driver.wait(0.5);
    EXPECT_TRUE(agendaModule->eventsGroups().empty());
    EXPECT_EQ(alertText(lastAlert()), "|" + fnd::localizedString("empty_gen_summary"));
    // The delegate is told only after the alert is closed, so that the form does not vanish
    // beneath it.
    EXPECT_TRUE(delegate->heard.empty());
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_ok")));
    driver.wait(0.5);
    // The sign-in itself went through, but with nothing to show the delegate hears the same as
    // when the visitor leaves the form.
    EXPECT_EQ(delegate->heard, std::vector<std::string>{"did not log"});
}

// Puts the locale, the documents folder and the calendar's refusal flag into a known state, since
// the screen's date texts and the calendar copy depend on them.
class MyAgendaEventTest : public MyAgendaTestBase {
protected:
    void SetUp() override {
        // Dates are compared as text further on, such as "9 Jun 2026", so the language must not
        // come from the machine the tests run on.
        fnd::Locale::setCurrent(fnd::Locale("en_GB"));
        MyAgendaTestBase::SetUp();
        // The calendar file is written below the documents folder; pointing that at the test's own
        // folder keeps each test's entries apart.
        fnd::setDocumentsDirectory(folder.string());
        fnd::UserDefaults::standard().setBool(false, device::EventStore::AccessRefusedKey);
    }
    void TearDown() override {
        fnd::setDocumentsDirectory("");
        // A test that stops half way may leave the refusal switched on, so it is cleared here too
        // and not only in the test that sets it.
        fnd::UserDefaults::standard().setBool(false, device::EventStore::AccessRefusedKey);
        MyAgendaTestBase::TearDown();
        fnd::Locale::setCurrent(std::nullopt);
    }

    std::shared_ptr<HVMyAgendaEventViewController> showEvent(const std::shared_ptr<HVMyAgendaEvent>& shown) {
        auto screen = std::make_shared<HVMyAgendaEventViewController>();
        screen->setAgendaEvent(shown);
        // Pushed without animation, so a short wait is enough for the screen to stand.
        nav->pushViewController(screen, false);
        driver.wait(0.5);
        return screen;
    }

    // The sections after the base's top one, as "title: row, row".
    static std::vector<std::string> describe(const HVMyAgendaEventViewController& screen) {
        std::vector<std::string> out;
        for (const auto& section : screen.sections()) {
            // A section without title and rows shows nothing and is left out, so an event without
            // details gives an empty list.
            if (section->rows.empty() && section->title.empty())
                continue;
            // A section without a title begins with the bare colon, so a company A with the user x
            // reads ": A x".
            std::string line = section->title + ":";
            for (const auto& row : section->rows)
                line += " " + row->title();
            out.push_back(line);
        }
        return out;
    }

    static std::string bandTitle(HVMyAgendaEventViewController& screen, std::size_t index) {
        // The band holds buttons, the day at index 0 and the times at index 1. A screen without a
        // band gives an empty text.
        auto band = screen.headerAdditionsView();
        return band ? std::static_pointer_cast<ui::Button>(band->subviews().at(index))->currentTitle() : "";
    }

    void chooseCalendarEntry(HVMyAgendaEventViewController& screen, const std::string& key) {
        screen.addToCalendar();
        driver.wait(0.5);
        ASSERT_TRUE(driver.tap(fnd::localizedString(key)));
        // An empty block run synchronously on the store's queue returns after the work queued
        // before it, so the file has been written by then; the wait after it gives the alert time
        // to appear.
        device::EventStore::queue()->sync([] {});
        driver.wait(0.5);
    }
    std::string calendarPath() const { return (folder / "Calendar/calendar.ics").string(); }
};

// The people of an event by company: companies in their first order, users without a company last; a company
// without users gives nothing.
TEST_F(MyAgendaEventTest, PeopleAreGroupedByCompany) {
    // Companies and users are lists split at \x1d and paired by place. "B, A, B" with "x, y, z"
    // puts x and z under B and y under A. With two companies and three users, z has no company and
    // comes last, as does x when the first company is empty. The literals are broken after \x1d
    // because A and B are hex digits and would be read into the escape.
    struct Case {
        std::string companies, users;
        std::vector<std::string> expected;
    } cases[] = {
        {"A\x1d" "B", "x\x1dy\x1dz", {"A: x", "B: y", ": z"}},
        {"A", "", {}},
        {"", "x\x1dy", {": x y"}},
        {"B\x1d" "A\x1d" "B", "x\x1dy\x1dz", {"B: x z", "A: y"}},
        {"\x1d" "A", "x\x1dy", {"A: y", ": x"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> grouped;
        for (const auto& company : HVMyAgendaEventViewController::peopleByCompany(c.companies, c.users)) {
            // An empty company name leaves just the colon, which is how users without a company
            // appear in the expected lists.
            std::string line = company.name + ":";
            for (const auto& user : company.users)
                line += " " + user;
            grouped.push_back(line);
        }
        EXPECT_EQ(grouped, c.expected) << c.companies << " / " << c.users;
    }
}

// The header: name and place (none for the empty-value marker), the day and the times in the event's zone;
// the people sections with a company row first, then the description.
TEST_F(MyAgendaEventTest, TheDetailShowsTheEventsTextsAndPeople) {
    auto shown = addEvent(nullptr, "Supplier talk", at(2026, 6, 9, 10), at(2026, 6, 9, 11, 30));
    // The marker stands for "no value" in a field that is set, so the header must show no place
    // instead of the marker's text.
    shown->setLocation(fnd::Value(std::string(HVTerminator)));
    shown->setCompany(fnd::Value("A\x1d" "B"));
    shown->setUser(fnd::Value("x\x1dy\x1dz"));
    shown->setDesc(fnd::Value("Prices for the autumn."));
    // The day is stored apart from the start time, at midnight, and is set here for the header to
    // show.
    shown->setStartDay(fnd::Value(at(2026, 6, 9, 0)));
    auto screen = showEvent(shown);
    ASSERT_TRUE(screen->headerView());
    EXPECT_TRUE(driver.find("Supplier talk"));
    EXPECT_FALSE(screen->headerView()->subtitle().has_value());
    // The day appears twice in two lengths: short in the band and with the full month in the
    // title.
    EXPECT_EQ(bandTitle(*screen, 0), "9 Jun 2026");
    EXPECT_EQ(bandTitle(*screen, 1), "10:00 - 11:30");
    EXPECT_EQ(screen->title(), "9 June 2026");
    // Two companies and three users make three sections; z has no company row above it. The
    // description follows the people under its own title.
    EXPECT_EQ(describe(*screen), (std::vector<std::string>{": A x", ": B y", ": z",
                                                             fnd::localizedString("myagenda_desc") +
                                                                 ": Prices for the autumn."}));

    auto plain = addEvent(nullptr, "Lunch", at(2026, 6, 9, 12), at(2026, 6, 9, 13));
    plain->setLocation(fnd::Value("Restaurant du Lac"));
    auto second = showEvent(plain);
    EXPECT_EQ(second->headerView()->subtitle(), std::optional<std::string>("Restaurant du Lac"));
    // Without company, user and description no section is left at all.
    EXPECT_TRUE(describe(*second).empty());
}

// The calendar copy, with and without the alarm, each a new entry; a refused access saves and shows nothing.
TEST_F(MyAgendaEventTest, CopiesIntoTheCalendar) {
    auto shown = addEvent(nullptr, "Supplier talk", at(2026, 6, 9, 10), at(2026, 6, 9, 11, 30));
    shown->setLocation(fnd::Value("Hall 2"));
    shown->setDesc(fnd::Value("Prices."));
    auto screen = showEvent(shown);
    std::vector<std::string> entries;
    // The screen adds a single entry of its own to the options; with and without alarm are chosen
    // in a second step.
    for (const auto& option : screen->options.customOptions()->options())
        entries.push_back(option->title());
    EXPECT_EQ(entries, std::vector<std::string>{fnd::localizedString("menu_action_calendar")});

    // Refusal comes first, while there is no calendar file yet, so a missing file proves that
    // nothing was written.
    fnd::UserDefaults::standard().setBool(true, device::EventStore::AccessRefusedKey);
    chooseCalendarEntry(*screen, "schl_calendar_alarm");
    EXPECT_FALSE(std::filesystem::exists(calendarPath()));
    EXPECT_FALSE(driver.find(fnd::localizedString("schl_calendar_alarm_success")));
    // Access is given back before the copies that should succeed.
    fnd::UserDefaults::standard().setBool(false, device::EventStore::AccessRefusedKey);

    chooseCalendarEntry(*screen, "schl_calendar_alarm");
    EXPECT_TRUE(driver.find(fnd::localizedString("schl_calendar_alarm_success")));
    // The success alert has to be closed before the calendar entry can be chosen again.
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_ok")));
    driver.wait(0.5);
    chooseCalendarEntry(*screen, "schl_calendar_no_alarm");
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_ok")));
    auto stored = readCalendarFile(calendarPath());
    ASSERT_TRUE(stored);
    // Both copies are of the same event, and the second neither replaces the first nor is dropped
    // as a duplicate.
    ASSERT_EQ(stored->size(), 2u);
    for (const auto& entry : *stored) {
        EXPECT_EQ(entry.summary, "Supplier talk");
        EXPECT_EQ(entry.location, "Hall 2");
        EXPECT_EQ(entry.description, "Prices.");
        EXPECT_EQ(entry.start, at(2026, 6, 9, 10).seconds);
        EXPECT_EQ(entry.end, at(2026, 6, 9, 11, 30).seconds);
    }
    // The entries stand in the order they were chosen: the first has one alarm, whose negative
    // offset puts it before the start, and the second has none.
    EXPECT_EQ((*stored)[0].alarms, std::vector<int>{-600});
    EXPECT_TRUE((*stored)[1].alarms.empty());
}
