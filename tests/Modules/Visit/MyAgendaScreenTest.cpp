#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptionExclusive.h"
#include "Base/UI/HVOptions.h"
#include "Base/UI/HVTableViewFormCells.h"
#include "Base/UI/HVWebViewController.h"
#include "Modules/Visit/HVMyAgendaEventButton.h"
#include "Modules/Visit/HVMyAgendaEventViewController.h"
#include "Modules/Visit/HVMyAgendaView.h"
#include "Modules/Visit/HVMyAgendaViewController.h"
#include "Modules/Visit/VisitScreens.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Label.h"
#include "tests/Modules/Visit/MyAgendaTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

namespace {

// A card standing in for the catalogue's, named by what it shows.
class MadeCard : public HVViewController {
public:
    explicit MadeCard(std::string what) : what(std::move(what)) {}
    std::string what;
};

} // namespace

class MyAgendaScreenTest : public MyAgendaTestBase {
protected:
    explicit MyAgendaScreenTest(ui::Device device = ui::Device::iPhone()) : MyAgendaTestBase(std::move(device)) {}
    void SetUp() override {
        fnd::Locale::setCurrent(fnd::Locale("en_GB"));
        MyAgendaTestBase::SetUp();
        registerVisitScreens(*registry);
        for (const char* entity : {"HVExhibitor", "HVConference", "HVSpeaker", "HVProduct"})
            HVScreenRegistry::shared()->install<HVCardSlot>(entity, [entity](const HVCardRequest& request) -> std::shared_ptr<HVViewController> {
                auto id = request.item ? request.item->attributeValue("id").stringValue() : std::string();
                return std::make_shared<MadeCard>(std::string(entity) + " " + id);
            });
        // Before the fair: no page is today.
        setNow(at(2026, 5, 1, 12));
    }
    void TearDown() override {
        for (const char* entity : {"HVExhibitor", "HVConference", "HVSpeaker", "HVProduct"})
            HVScreenRegistry::shared()->install<HVCardSlot>(entity, {});
        MyAgendaTestBase::TearDown();
        fnd::Locale::setCurrent(std::nullopt);
    }

    static void setNow(fnd::Date date) {
        std::dynamic_pointer_cast<fnd::VirtualClock>(fnd::Clock::current())->setWallTime(date.seconds);
    }

    // The fair's agenda: one group with overlapping events on the first day and one on the second.
    std::shared_ptr<HVMyAgendaEventsGroup> fairGroup() {
        auto group = addGroup("Fair");
        addEvent(group, "Coffee", at(2026, 6, 9, 9, 30), at(2026, 6, 9, 10, 30));
        addEvent(group, "Stand visit", at(2026, 6, 9, 10), at(2026, 6, 9, 11, 30));
        addEvent(group, "Interview", at(2026, 6, 10, 14), at(2026, 6, 10, 15));
        return group;
    }

    std::shared_ptr<HVMyAgendaViewController> openAgenda() {
        EXPECT_TRUE(root->performOperation("goToMyagenda"));
        driver.wait(1.5);
        return std::dynamic_pointer_cast<HVMyAgendaViewController>(nav->topViewController());
    }

    static std::vector<std::size_t> visibleIndexes(const HVMyAgendaViewController& agenda) {
        std::vector<std::size_t> out;
        for (const auto& page : agenda.visiblePages())
            out.push_back(page->index());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::shared_ptr<HVMyAgendaView> page(const HVMyAgendaViewController& agenda, std::size_t index) {
        for (const auto& shown : agenda.visiblePages())
            if (shown->index() == index)
                return shown;
        return nullptr;
    }
};

// MARK: Day page

// A moment's place on a 1500-point page: held to the grid before and after the day.
TEST_F(MyAgendaScreenTest, ADayPagePlacesMomentsAndBoxes) {
    auto view = std::make_shared<HVMyAgendaView>();
    view->setFrame({0, 0, 320, 1500});
    view->setDay(at(2026, 6, 9, 0));
    EXPECT_EQ(view->yCoordForDate(at(2026, 6, 8, 22)), 52);
    EXPECT_EQ(view->yCoordForDate(at(2026, 6, 9, 0)), 52);
    EXPECT_EQ(view->yCoordForDate(at(2026, 6, 9, 10)), 652);
    EXPECT_EQ(view->yCoordForDate(at(2026, 6, 9, 12, 30)), 802);
    EXPECT_EQ(view->yCoordForDate(at(2026, 6, 10, 0)), 1492);
    EXPECT_EQ(view->yCoordForDate(at(2026, 6, 11, 3)), 1492);
    auto lines = view->hourLines();
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines.front().label, "00:00");
    EXPECT_EQ(lines.front().y, 52);
    EXPECT_EQ(lines[13].label, "13:00");
    EXPECT_EQ(lines[13].y, 52 + 13 * 60);
    EXPECT_EQ(lines.back().label, "24:00");
    EXPECT_EQ(lines.back().y, 1492);

    auto made = addEvent(nullptr, "Talk", at(2026, 6, 9, 10), at(2026, 6, 9, 11, 30));
    auto overnight = addEvent(nullptr, "Night", at(2026, 6, 8, 20), at(2026, 6, 9, 1));
    view->setEvents({made, overnight});
    view->layoutSubviews();
    ASSERT_EQ(view->eventsButtons().size(), 2u);
    // By start date: the overnight event first, from the top of the grid.
    EXPECT_EQ(view->eventsButtons()[0]->event(), overnight);
    EXPECT_EQ(view->eventsButtons()[0]->frame(), (ui::Rect{44, 52, 272, 60}));
    EXPECT_EQ(view->eventsButtons()[1]->frame(), (ui::Rect{44, 652, 272, 90}));
    view->setEvents({});
    EXPECT_TRUE(view->eventsButtons().empty());
}

// Overlapping boxes share the width in columns.
TEST_F(MyAgendaScreenTest, OverlappingBoxesGoInColumns) {
    using Spans = std::vector<std::pair<double, double>>;
    struct Case {
        const char* name;
        Spans boxes;
        std::vector<std::pair<double, double>> columns; // x, width
    } cases[] = {
        {"alone", {{100, 200}}, {{44, 272}}},
        {"two", {{100, 200}, {150, 250}}, {{44, 136}, {180, 136}}},
        {"three", {{100, 300}, {150, 250}, {200, 260}}, {{44, 90}, {134, 90}, {224, 90}}},
        {"chain", {{100, 200}, {150, 300}, {250, 350}}, {{44, 136}, {180, 136}, {44, 136}}},
        {"apart", {{100, 200}, {200, 300}}, {{44, 272}, {44, 272}}},
        // A box without height is in no list of its own, but stands in the way of the boxes over it.
        {"empty box", {{100, 100}, {50, 150}}, {{44, 272}, {180, 136}}},
    };
    for (const auto& c : cases) {
        auto columns = HVMyAgendaView::overlapColumns(c.boxes, 320);
        std::vector<std::pair<double, double>> got;
        for (const auto& column : columns)
            got.emplace_back(column.x, column.width);
        EXPECT_EQ(got, c.columns) << c.name;
    }
    // Hundreds of boxes over one another still end, each at least a point wide.
    Spans many(280, {100, 200});
    auto columns = HVMyAgendaView::overlapColumns(many, 320);
    ASSERT_EQ(columns.size(), 280u);
    for (const auto& column : columns)
        EXPECT_GE(column.width, 1);
}

// The past is covered and a line marks now on today's page; a past day is covered whole; a future one neither.
TEST_F(MyAgendaScreenTest, TheOverlayAndTheNowLineFollowTheClock) {
    auto view = std::make_shared<HVMyAgendaView>();
    view->setFrame({0, 0, 320, 1500});
    view->setDay(at(2026, 6, 9, 0));
    setNow(at(2026, 6, 9, 10));
    view->layoutSubviews();
    EXPECT_EQ(view->overlayView()->frame(), (ui::Rect{40, 52, 280, 600}));
    EXPECT_FALSE(view->nowView()->isHidden());
    EXPECT_EQ(view->nowView()->frame(), (ui::Rect{40, 652, 280, 2}));
    setNow(at(2026, 6, 11, 10));
    view->layoutSubviews();
    EXPECT_EQ(view->overlayView()->frame(), (ui::Rect{40, 52, 280, 1440}));
    EXPECT_TRUE(view->nowView()->isHidden());
    setNow(at(2026, 6, 1, 10));
    view->layoutSubviews();
    EXPECT_EQ(view->overlayView()->frame(), ui::Rect{});
    EXPECT_TRUE(view->nowView()->isHidden());
}

// A box is opaque while touched, translucent again when the touch ends.
TEST_F(MyAgendaScreenTest, ABoxIsOpaqueWhileTouched) {
    auto group = fairGroup();
    auto agenda = openAgenda();
    ASSERT_TRUE(agenda);
    ASSERT_TRUE(page(*agenda, 0));
    auto shown = page(*agenda, 0)->eventsButtons().front();
    ASSERT_EQ(shown->event()->name(), "Coffee");
    ASSERT_TRUE(shown->backgroundColor());
    EXPECT_DOUBLE_EQ(shown->backgroundColor()->alpha(), 0.7);
    const ui::Point center = shown->convertPointTo({shown->bounds().midX(), shown->bounds().midY()}, nullptr);
    driver.touchDown(center);
    EXPECT_DOUBLE_EQ(shown->backgroundColor()->alpha(), 1.0);
    driver.touchUp(center);
    EXPECT_DOUBLE_EQ(shown->backgroundColor()->alpha(), 0.7);
}

// MARK: Agenda screen

// The days run from the event's first day, or an earlier event's, to the last, one per calendar day across a
// change of daylight-saving time; without a group they are the event's own.
TEST_F(MyAgendaScreenTest, DaysCoverTheEventsAndTheDaylightSavingChange) {
    auto group = addGroup("Long");
    addEvent(group, "Early", at(2026, 6, 7, 9), at(2026, 6, 7, 10));
    addEvent(group, "Late", at(2026, 10, 24, 9), at(2026, 10, 26, 10));
    auto agenda = openAgenda();
    ASSERT_TRUE(agenda);
    const auto& days = agenda->days();
    ASSERT_FALSE(days.empty());
    EXPECT_EQ(days.front(), at(2026, 6, 7, 0));
    EXPECT_EQ(days.back(), at(2026, 10, 26, 0));
    EXPECT_EQ(days.size(), 142u);
    for (std::size_t i = 1; i < days.size(); ++i)
        EXPECT_EQ(days[i], *event->calendar().dateByAdding(HVEventInfo::oneDayComponents(), days[i - 1]));
    EXPECT_EQ(agenda->pagingScrollView()->contentSize(), (ui::Size{320 * 142.0, 1500}));

    agenda->logout();
    driver.wait(1);
    EXPECT_EQ(agenda->days(), (std::vector<fnd::Date>{at(2026, 6, 9, 0), at(2026, 6, 10, 0), at(2026, 6, 11, 0)}));
}

// Before the fair the strip opens on the earliest event's day, brought 94 points above its first event; on a
// day of the agenda it opens on today, 94 points above now. Only the pages in view exist, reused as it moves.
TEST_F(MyAgendaScreenTest, OpensOnTodayOrTheEarliestEventAndTilesItsPages) {
    fairGroup();
    auto agenda = openAgenda();
    ASSERT_TRUE(agenda);
    auto strip = agenda->pagingScrollView();
    EXPECT_EQ(strip->contentOffset().x, 0);
    EXPECT_EQ(strip->contentOffset().y, 622 - 94);
    EXPECT_EQ(visibleIndexes(*agenda), std::vector<std::size_t>{0});
    EXPECT_EQ(services->take("stat"), std::vector<std::string>{"stat MYAGD"});

    strip->setContentOffset({160, strip->contentOffset().y});
    EXPECT_EQ(visibleIndexes(*agenda), (std::vector<std::size_t>{0, 1}));
    strip->setContentOffset({640, strip->contentOffset().y});
    EXPECT_EQ(visibleIndexes(*agenda), std::vector<std::size_t>{2});
    EXPECT_EQ(agenda->recycledPages().size(), 1u);
    EXPECT_EQ(page(*agenda, 2)->day(), at(2026, 6, 11, 0));
    driver.wait(0.1);
    EXPECT_TRUE(page(*agenda, 2)->events().empty());

    nav->popViewController(false);
    driver.wait(0.5);
    setNow(at(2026, 6, 10, 13));
    agenda = openAgenda();
    strip = agenda->pagingScrollView();
    EXPECT_EQ(strip->contentOffset().x, 320);
    EXPECT_EQ(strip->contentOffset().y, 52 + 13 * 60 - 94);
    ASSERT_TRUE(page(*agenda, 1));
    EXPECT_EQ(page(*agenda, 1)->events().size(), 1u);
}

// Two groups give an option each, the current one selected; choosing one shows it; signing out empties
// the agenda and asks to sign in again.
TEST_F(MyAgendaScreenTest, GroupOptionsAndSigningOut) {
    fairGroup();
    auto team = addGroup("Team");
    addEvent(team, "Lunch", at(2026, 6, 9, 12), at(2026, 6, 9, 13));
    auto agenda = openAgenda();
    ASSERT_TRUE(agenda);
    const auto& options = agenda->options.sortingOptions()->options();
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0]->title(), "Fair");
    EXPECT_EQ(options[1]->title(), "Team");
    EXPECT_TRUE(options[0]->isSelected());
    EXPECT_EQ(agenda->options.sortingOptions()->title(), event->nameForModuleWithName("myagenda"));
    std::static_pointer_cast<HVOptionExclusive>(options[1])->eventOptionExclusiveClicked();
    driver.wait(1);
    EXPECT_EQ(agenda->currentEventsGroup(), team);
    EXPECT_TRUE(options[1]->isSelected());
    EXPECT_FALSE(options[0]->isSelected());
    EXPECT_TRUE(driver.find("Lunch"));
    EXPECT_FALSE(driver.find("Coffee"));

    ASSERT_EQ(agenda->options.customOptions()->options().size(), 1u);
    EXPECT_EQ(agenda->options.customOptions()->options()[0]->title(), fnd::localizedString("global_sign_out"));
    auto signOut = agenda->options.customOptions()->options()[0];
    signOut->execute();
    driver.wait(1);
    EXPECT_TRUE(agendaModule->eventsGroups().empty());
    EXPECT_TRUE(agenda->options.sortingOptions()->options().empty());
    EXPECT_TRUE(agenda->options.customOptions()->options().empty());
    EXPECT_FALSE(agenda->currentEventsGroup());
    EXPECT_FALSE(driver.find("Lunch"));
    EXPECT_TRUE(driver.find(fnd::localizedString("global_sign_in")));
    EXPECT_FALSE(services->take("saveContext").empty());
}

// The arrows step a day and are enabled by the pages in view; a strip left between pages snaps to the nearest.
TEST_F(MyAgendaScreenTest, ArrowsAndSnapping) {
    fairGroup();
    auto agenda = openAgenda();
    ASSERT_TRUE(agenda && agenda->leftItem() && agenda->rightItem());
    auto strip = agenda->pagingScrollView();
    agenda->showArrowButtons();
    EXPECT_FALSE(agenda->leftItem()->isEnabled());
    EXPECT_TRUE(agenda->rightItem()->isEnabled());
    agenda->gotoNextPage();
    EXPECT_FALSE(agenda->leftItem()->isEnabled());
    driver.wait(1);
    EXPECT_EQ(strip->contentOffset().x, 320);
    EXPECT_TRUE(agenda->leftItem()->isEnabled());
    EXPECT_TRUE(agenda->rightItem()->isEnabled());
    agenda->gotoNextPage();
    driver.wait(1);
    EXPECT_EQ(strip->contentOffset().x, 640);
    EXPECT_TRUE(agenda->leftItem()->isEnabled());
    EXPECT_FALSE(agenda->rightItem()->isEnabled());

    for (auto [from, to] : {std::pair{500.0, 640.0}, std::pair{470.0, 320.0}, std::pair{480.0, 320.0}}) {
        strip->setContentOffset({from, strip->contentOffset().y});
        agenda->scrollViewAdjustOffset(*strip);
        driver.wait(1);
        EXPECT_EQ(strip->contentOffset().x, to) << from;
    }
    agenda->scrollViewWillBeginDragging(*strip);
    EXPECT_FALSE(agenda->leftItem()->isEnabled());
    EXPECT_FALSE(agenda->rightItem()->isEnabled());
}

// A pinch zooms the grid between the strip's height and five times it, keeping the point under the fingers.
TEST_F(MyAgendaScreenTest, APinchZoomsWithinItsBounds) {
    fairGroup();
    auto agenda = openAgenda();
    ASSERT_TRUE(agenda);
    auto strip = agenda->pagingScrollView();
    const double stripHeight = strip->bounds().height();
    strip->setContentOffset({0, 400});
    ui::PinchGestureRecognizer pinch;
    pinch.setScale(1.2);
    // The content point under the fingers stays under them.
    agenda->pinched(pinch);
    EXPECT_DOUBLE_EQ(agenda->heightAgendaView(), 1800);
    EXPECT_EQ(page(*agenda, 0)->frame().height(), 1800);
    EXPECT_EQ(strip->contentSize().height, 1800);
    const double a = pinch.location().y - 400;
    EXPECT_DOUBLE_EQ(strip->contentOffset().y, 400 * 1.2 + a * 1.2 - a);
    EXPECT_EQ(pinch.scale(), 1);

    pinch.setScale(stripHeight * 5 / 1800 + 1e-6);
    agenda->pinched(pinch);
    EXPECT_DOUBLE_EQ(agenda->heightAgendaView(), 1800);
    EXPECT_NE(pinch.scale(), 1);
    pinch.setScale(stripHeight / 1800 - 1e-6);
    agenda->pinched(pinch);
    EXPECT_DOUBLE_EQ(agenda->heightAgendaView(), 1800);
}

// What an event opens: its detail without both target fields, a card or web page by its target, nothing for
// an unknown type or an address that is not a web page.
TEST_F(MyAgendaScreenTest, TheTargetOfAnEventChoosesTheScreen) {
    auto agenda = std::make_shared<HVMyAgendaViewController>();
    auto target = [&](const char* type, const char* value) -> std::string {
        auto shown = addEvent(nullptr, "E", at(2026, 6, 9, 10), at(2026, 6, 9, 11));
        if (*type)
            shown->setTargettype(fnd::Value(type));
        if (*value)
            shown->setTarget(fnd::Value(value));
        auto screen = agenda->screenForAgendaEvent(shown);
        if (!screen)
            return "nothing";
        if (auto card = std::dynamic_pointer_cast<MadeCard>(screen))
            return card->what;
        if (auto web = std::dynamic_pointer_cast<HVWebViewController>(screen))
            return "web " + web->url();
        if (auto detail = std::dynamic_pointer_cast<HVMyAgendaEventViewController>(screen))
            return detail->agendaEvent() == shown ? "detail" : "other detail";
        return "other";
    };
    EXPECT_EQ(target("", ""), "detail");
    EXPECT_EQ(target("exhibitor", ""), "detail");
    EXPECT_EQ(target("", "3"), "detail");
    EXPECT_EQ(target("exhibitor", "3"), "HVExhibitor 3");
    EXPECT_EQ(target("scheduler", "2"), "HVConference 2");
    EXPECT_EQ(target("speaker", "1"), "HVSpeaker 1");
    EXPECT_EQ(target("product", "4"), "HVProduct 4");
    EXPECT_EQ(target("exhibitor", "999999"), "nothing");
    EXPECT_EQ(target("url", "https://tickets.example/"), "web https://tickets.example/");
    EXPECT_EQ(target("url", "file:///etc/passwd"), "nothing");
    EXPECT_EQ(target("url", "javascript:alert(1)"), "nothing");
    EXPECT_EQ(target("video", "3"), "nothing");
}

// On a phone a touched box pushes its screen over the agenda.
TEST_F(MyAgendaScreenTest, TouchingABoxPushesItsDetail) {
    fairGroup();
    auto agenda = openAgenda();
    ASSERT_TRUE(agenda);
    ASSERT_TRUE(driver.tap("Coffee"));
    driver.wait(1);
    auto detail = std::dynamic_pointer_cast<HVMyAgendaEventViewController>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->agendaEvent()->name(), "Coffee");
}

// Signing in from the screen: the form comes over an empty strip; cancelling it closes the agenda too; a
// sign-in with two groups shows them and opens the options panel.
TEST_F(MyAgendaScreenTest, SigningInAndCancelling) {
    auto agenda = openAgenda();
    ASSERT_TRUE(agenda);
    EXPECT_TRUE(agenda->visiblePages().size() >= 1);
    EXPECT_TRUE(driver.find(fnd::localizedString("global_sign_in")));
    auto form = std::dynamic_pointer_cast<HVMyAgendaLoginViewController>(
        std::dynamic_pointer_cast<ui::NavigationController>(nav->presentedViewController())->topViewController());
    ASSERT_TRUE(form);
    form->goBack();
    driver.wait(1.5);
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_EQ(nav->topViewController(), root);

    server->agendas().addAccount("demo", {{"login", "ada@example.org"}},
                                 R"([{"name":"B","events":[]},{"name":"A","events":[{"name":"Coffee",)"
                                 R"("startDate":"2026-06-09T10:00:00+02:00","endDate":"2026-06-09T11:00:00+02:00"}]}])");
    agenda = openAgenda();
    form = std::dynamic_pointer_cast<HVMyAgendaLoginViewController>(
        std::dynamic_pointer_cast<ui::NavigationController>(nav->presentedViewController())->topViewController());
    ASSERT_TRUE(form);
    form->cells()[0]->textField()->becomeFirstResponder();
    driver.type("ada@example.org");
    form->cells()[1]->textField()->becomeFirstResponder();
    driver.type("secret");
    driver.wait(0);
    ASSERT_TRUE(driver.tap(fnd::localizedString("global_sign_in")));
    ASSERT_TRUE(runUntil([&] { return !form->isSending(); }));
    driver.wait(1.5);
    EXPECT_FALSE(nav->presentedViewController());
    ASSERT_EQ(agenda->eventsGroup().size(), 2u);
    EXPECT_EQ(agenda->currentEventsGroup()->name(), "A");
    EXPECT_TRUE(agenda->options.optionsViewController() || agenda->options.optionsOverlayView());
    EXPECT_TRUE(driver.find("Coffee"));
}

class MyAgendaPadTest : public MyAgendaScreenTest {
protected:
    MyAgendaPadTest() : MyAgendaScreenTest(ui::Device::iPad()) {}
};

// On a pad a touched box opens in a popover beside it; another box touched meanwhile replaces it; a rotation
// keeps it on its box.
TEST_F(MyAgendaPadTest, ThePopoverFollowsTheTouchedBox) {
    fairGroup();
    auto agenda = openAgenda();
    ASSERT_TRUE(agenda);
    EXPECT_FALSE(agenda->leftItem());
    ASSERT_TRUE(driver.tap("Coffee"));
    driver.wait(1);
    auto first = agenda->popOverController();
    ASSERT_TRUE(first && first->isPopoverVisible());
    EXPECT_EQ(agenda->popOverEventButton()->event()->name(), "Coffee");
    // Every box of the pages in view: two on the first day, one on the second.
    EXPECT_EQ(first->passthroughViews().size(), 3u);
    EXPECT_EQ(nav->topViewController(), agenda);

    // The other box, where the popover leaves it uncovered.
    auto other = driver.find("Interview");
    ASSERT_TRUE(other);
    const ui::Rect box = other->convertRectTo(other->bounds(), nullptr);
    const ui::Point point{box.maxX() - 8, box.midY()};
    ASSERT_FALSE(first->panelFrame().contains(point));
    driver.tap(point);
    driver.wait(1);
    auto second = agenda->popOverController();
    ASSERT_TRUE(second && second->isPopoverVisible());
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->isPopoverVisible());
    EXPECT_EQ(agenda->popOverEventButton()->event()->name(), "Interview");

    driver.rotate(ui::Orientation::LandscapeLeft);
    driver.wait(1);
    EXPECT_EQ(agenda->popOverController(), second);
    EXPECT_TRUE(second->isPopoverVisible());
    EXPECT_EQ(agenda->popOverEventButton()->event()->name(), "Interview");
}

// The fair's first day at 10:15: three events over one another beside a fourth, the past covered and the
// line at now.
TEST_F(MyAgendaScreenTest, GoldenDayWithOverlappingEvents) {
    auto group = addGroup("Fair");
    addEvent(group, "Welcome coffee", at(2026, 6, 9, 9, 30), at(2026, 6, 9, 10, 30));
    addEvent(group, "Meeting at the stand", at(2026, 6, 9, 10), at(2026, 6, 9, 11, 30));
    addEvent(group, "Supplier talk", at(2026, 6, 9, 10, 15), at(2026, 6, 9, 12));
    addEvent(group, "Team lunch", at(2026, 6, 9, 12, 30), at(2026, 6, 9, 13, 30));
    setNow(at(2026, 6, 9, 10, 15));
    auto agenda = openAgenda();
    ASSERT_TRUE(agenda);
    driver.wait(1);
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Visit/golden", "MyAgendaScreenTest",
                                    "agenda-day"));
}
