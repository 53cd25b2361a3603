/*
 * Builds a session's card and handles its actions. setConference comes first: it stores the
 * session, works out its day and counts the view, and viewDidLoad then reads that state to make
 * the header, the sections and the toolbar. The day's bounds go on to the category screens, and
 * the button list read while loading decides later whether the navigation toolbar is shown and
 * which page a button opens. Calendar copies are made from plain values and share a flag that the
 * destructor clears, so they do not depend on the card staying alive.
 */
#include "Modules/Catalogue/HVConferenceViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVConference.h"
#include "Base/Model/HVConferenceCategory.h"
#include "Base/Model/HVConferenceModule.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/UI/HVCalendarCopy.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVDateBandHeader.h"
#include "Base/UI/HVHeaderView.h"
#include "Base/UI/HVMainView.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVTableViewRow.h"
#include "Base/UI/HVTableViewSection.h"
#include "Base/UI/HVWebViewController.h"
#include "Base/UI/SmallControls.h"
#include "Base/UI/StringExtensions.h"
#include "Modules/Catalogue/CatalogueCardSections.h"
#include "Modules/Catalogue/HVConferenceCategoriesViewController.h"
#include "Modules/Catalogue/HVConferencesViewController.h"
#include "Platform/Device/EventStore.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"

namespace {

// The files text is split twice: first on 29 into entries, then each entry on 30 into its title
// and address.
constexpr char fileSeparator = 29, titleSeparator = 30;

// A text that can stand as an address: not empty, without spaces or control characters.
bool isURLText(const std::string& text) {
    if (text.empty())
        return false;
    // The bytes are read as unsigned: where char is signed, the bytes of accented UTF-8 letters
    // would be negative and fail the comparison with the space. As it stands "a b" is refused and
    // non-ASCII letters pass.
    for (unsigned char c : text)
        if (c <= ' ' || c == 0x7f)
            return false;
    return true;
}

} // namespace

// Without a running event, or when its module is of another type, conferenceModule_ stays null and
// the card has no module.
HVConferenceViewController::HVConferenceViewController() {
    if (auto running = event())
        conferenceModule_ = std::dynamic_pointer_cast<HVConferenceModule>(running->moduleWithName("scheduler"));
    setModule(conferenceModule_);
    setDoNotShowAds(true);
    analytics.xitiSubsite = 5;
    analytics.xitiPageCategories = {"Zoom_Scheduler"};
}

HVConferenceViewController::~HVConferenceViewController() {
    // The flag is shared with calendar work that may outlast the card. Delayed calls on the main
    // run loop are cancelled as well, since they are registered against this object's address.
    alive_->store(false);
    fnd::RunLoop::main().cancelPreviousPerformRequests(this);
}

std::shared_ptr<HVConferenceViewController> HVConferenceViewController::conferenceViewControllerWithConferenceId(
    std::int64_t id) {
    // The cast also turns an item of another type into null, so a caller gets either a card with
    // its session or nothing.
    auto conference =
        std::dynamic_pointer_cast<HVConference>(HVScreenServices::shared()->itemOfType("HVConference", id));
    if (!conference)
        return nullptr;
    auto card = std::make_shared<HVConferenceViewController>();
    card->setConference(conference);
    return card;
}

void HVConferenceViewController::setConference(std::shared_ptr<HVConference> conference) {
    // Compared by pointer: setting the same object again must not count the view a second time.
    if (conference == conference_)
        return;
    conference_ = std::move(conference);
    setItemKey("conference");
    setItem(conference_);
    if (!conference_)
        return;
    // Keeping only year, month and day drops the time: a start on 5 March at 14:30 gives 5 March
    // 00:00. The end is found by calendar arithmetic, because a day on which the clocks change
    // lasts 23 or 25 hours; 86400 seconds is only the fallback. Without an event or a start date
    // both days keep their earlier values.
    if (auto running = event(); running && conference_->startDate()) {
        const fnd::Calendar& calendar = running->calendar();
        auto day = calendar.components(fnd::UnitYear | fnd::UnitMonth | fnd::UnitDay, *conference_->startDate());
        startDay_ = calendar.date(day).value_or(*conference_->startDate());
        endDay_ = calendar.dateByAdding(HVEventInfo::oneDayComponents(), startDay_).value_or(startDay_ + 86400);
    }
    addStatCode("FSCHE", std::to_string(conference_->idValue()));
}

// MARK: Card

void HVConferenceViewController::viewDidLoad() {
    auto running = event();
    if (conference_) {
        // Replaces the list set by the constructor, so that the session's day comes before the
        // section name. Without a session the constructor's list stays.
        std::vector<std::string> categories;
        if (running && conference_->startDate())
            categories.push_back(running->dateFormatterDayMediumStyle().string(*conference_->startDate()));
        categories.push_back("Zoom_Scheduler");
        analytics.xitiPageCategories = std::move(categories);
        analytics.xitiPage = conference_->name();
    }
    HVMapItemViewController::viewDidLoad();
    auto self = fnd::sharedSelf(this);
    // Added even when there is no session; calendarChosen then does nothing with the answer.
    options.addCustomOption(fnd::localizedString("menu_action_calendar"), imageNamed("calendar"),
                             HVOptionAction::bind(self, &HVConferenceViewController::addToCalendar));
    if (!conference_)
        return;
    installHeaderWithBand();
    appendSections();
    if (running)
        setTitle(running->dateFormatterDayMediumStyle().string(startDay_));
    loadLinkedModuleItems();
    installToolbar();
}

void HVConferenceViewController::installHeaderWithBand() {
    auto main = mainView();
    auto table = tableView();
    if (!main || !table)
        return;
    // A room that is not usable gives no subtitle at all, rather than an empty line.
    std::string place = conference_->location();
    std::optional<std::string> subtitle;
    if (catalogue::usable(place))
        subtitle = place;
    const double width = ui::Screen::main().idiom() == ui::Idiom::Pad ? 320 : main->bounds().width();
    auto running = event();
    auto start = conference_->startDate();
    auto end = conference_->endDate();
    std::string day = running && start ? running->dateFormatterDayMediumStyle().string(*start) : std::string();
    std::string range;
    if (running) {
        const auto& time = running->dateFormatterTime();
        // A missing time leaves its side empty: a session with only an end at 11:30 shows " -
        // 11:30". Without an event the whole range is empty.
        range = (start ? time.string(*start) : std::string()) + " - " + (end ? time.string(*end) : std::string());
    }
    auto made = makeDateBandHeader(width, design(), conference_->name(), subtitle, day, range);
    auto header = made.header;
    auto container = made.container;
    auto band = made.band;
    // The base's header is the one in the container: it makes no other.
    setHeaderView(header);
    table->setTableHeaderView(container);
    // Both views are kept as weak references: the table holds the container, and the accessors
    // return null once the views are gone.
    tableHeaderView_ = container;
    headerAdditionsView_ = band;
}

void HVConferenceViewController::appendSections() {
    catalogue::CardSections out(sections());
    if (isNotEmpty(conference_->desc()))
        out.text(HVTableViewSectionTypeDescription, fnd::localizedString("exhd_desc"), conference_->desc());

    // Each file entry is a title and an address; an entry that is not both is skipped.
    auto files = out.section(14, "");
    for (const std::string& entry : componentsSeparatedBy(conference_->files(), fileSeparator)) {
        auto parts = componentsSeparatedBy(entry, titleSeparator);
        if (parts.size() == 2)
            files.row(HVTableViewRowTypeFile, parts[0], fileURL(parts[1]));
    }
    files.close();

    // A category lists its sessions of this session's day.
    const fnd::Date start = startDay_, end = endDay_;
    out.categories<HVConferenceCategory, HVConferenceCategoriesViewController, HVConferencesViewController>(
        conference_->toMany("categories"), [start, end](auto& screen) {
            // The two kinds of screen name their setters differently. The choice is made at
            // compile time for each type, and the branch not taken is discarded, so a screen needs
            // only one of the two pairs.
            if constexpr (requires { screen.setStartDay(start); }) {
                screen.setStartDay(start);
                screen.setEndDay(end);
            } else {
                screen.setStartDate(start);
                screen.setEndDate(end);
            }
        });
}

void HVConferenceViewController::installToolbar() {
    buttonsInfo_ = conference_->buttons().value_or(std::vector<std::map<std::string, std::string>>{});
    if (buttonsInfo_.empty())
        return;
    // Flexible spaces stand at both ends and between the buttons, which spreads them evenly: two
    // buttons make five items.
    std::vector<ui::BarButtonItemPtr> items{flexibleBarButtomItem()};
    for (std::size_t i = 0; i < buttonsInfo_.size(); ++i) {
        auto title = buttonsInfo_[i].find(HVConferenceButtonInfoTitleKey);
        // The index is captured by value and refers to buttonsInfo_, so that list must keep its
        // order while the toolbar is in use.
        auto item = barButtonItemWithTitle(
            title != buttonsInfo_[i].end() ? title->second : std::string(),
            fnd::bindWeak(this, [i](HVConferenceViewController& card) { card.buttonClicked(i); }));
        item->setTag(static_cast<long>(i));
        items.push_back(item);
        items.push_back(flexibleBarButtomItem());
    }
    setToolbarItems(std::move(items));
}

void HVConferenceViewController::viewWillAppear(bool animated) {
    HVMapItemViewController::viewWillAppear(animated);
    // The toolbar belongs to the navigation controller and is shared with the other screens on the
    // stack. A card without buttons leaves it alone, here and when disappearing.
    if (buttonsInfo_.empty())
        return;
    if (auto* navigation = navigationController()) {
        navigation->setToolbarHidden(false, animated);
        navigation->toolbar().setTranslucent(true);
    }
}

void HVConferenceViewController::viewWillDisappear(bool animated) {
    HVMapItemViewController::viewWillDisappear(animated);
    if (buttonsInfo_.empty())
        return;
    // Undoes what viewWillAppear did, so that the next screen does not inherit a visible,
    // translucent toolbar.
    if (auto* navigation = navigationController()) {
        navigation->setToolbarHidden(true, animated);
        navigation->toolbar().setTranslucent(false);
    }
}

// MARK: Actions

void HVConferenceViewController::buttonClicked(std::size_t index) {
    if (index >= buttonsInfo_.size())
        return;
    auto address = buttonsInfo_[index].find(HVConferenceButtonInfoURLKey);
    auto web = std::make_shared<HVWebViewController>();
    web->setModule(module());
    // A missing or malformed address still opens the web screen, only without an address set.
    if (address != buttonsInfo_[index].end() && isURLText(address->second))
        web->setUrl(address->second);
    web->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    presentModal(web);
}

std::string HVConferenceViewController::messageToShare() const {
    std::vector<std::string> parts;
    if (conference_) {
        parts.push_back(conference_->name());
        auto running = event();
        // The formatter is given the event's time zone, so the shared time is the one at the venue
        // and not that of the device.
        if (running && conference_->startDate())
            parts.push_back(fnd::DateFormatter::withStyles(fnd::DateStyle::Short, fnd::DateStyle::Short, std::nullopt,
                                                           running->timeZone())
                                .string(*conference_->startDate()));
    }
    parts.push_back(HVMapItemViewController::messageToShare());
    return catalogue::joinedBySpaces(parts);
}

std::shared_ptr<HVViewController> HVConferenceViewController::mapViewControllerForMap(const std::shared_ptr<HVMap>& map) {
    if (conference_)
        addStatCode("LSCHE", std::to_string(conference_->idValue()));
    return HVMapItemViewController::mapViewControllerForMap(map);
}

// MARK: Calendar

void HVConferenceViewController::addToCalendar() {
    auto view = this->view();
    if (!view)
        return;
    // Bound weakly because the user may answer after the card has gone.
    showCalendarSheet(*view, fnd::bindWeak(this, &HVConferenceViewController::calendarChosen));
}

device::CalendarEvent HVConferenceViewController::calendarEvent(bool withAlarm) const {
    device::CalendarEvent copy;
    if (!conference_)
        return copy;
    copy.title = conference_->name();
    // A session without an end gets its start as end, an entry of no length. Without a start the
    // default date is used.
    copy.start = conference_->startDate().value_or(fnd::Date());
    copy.end = conference_->endDate().value_or(copy.start);
    if (std::string place = conference_->location(); catalogue::usable(place))
        copy.location = place;
    copy.notes = conference_->desc();
    if (withAlarm)
        copy.alarmOffset = HVCalendarAlarmOffset;
    return copy;
}

void HVConferenceViewController::calendarChosen(bool withAlarm) {
    if (!conference_)
        return;
    // The session's values are read here, on the main thread; the calendar's queue works on the copy.
    auto copy = calendarEvent(withAlarm);
    // alive_ is passed as a shared pointer, so the flag can still be read after the card is
    // destroyed.
    copyToCalendar(copy, alive_);
}
