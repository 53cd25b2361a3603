/*
 * Shows the stored event catalogue as a table and keeps it in step with the server. viewDidLoad()
 * builds the controls, picks a sort mode and asks for the whole catalogue; the reply is merged
 * into the managed object context, and the table's fetched results read from that same context.
 * Changes are made in the context first and written to disk by saveContext(), often a run loop
 * turn later. The selected segment of the sort control is the state that the sort order and the
 * left bar button both follow. One connection is held at a time, and whether it carried a search
 * text decides if its reply may remove stored briefs.
 */
#include "Base/App/HVEventBriefsViewController.h"

#include "Base/App/HVSplashViewController.h"
#include "Base/Core/ColorHelpers.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/EventModel.h"
#include "Base/Model/HVEventBrief.h"
#include "Base/Network/HVRequest.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVImageLoading.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/FetchedResultsController.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"

namespace {

constexpr double RowHeight = 64.0;

std::string briefEntityName() {
    return std::string(HVEventBrief::entityName());
}

} // namespace

HVEventBriefsViewController::HVEventBriefsViewController() {
    setEntityName(briefEntityName());
    setRowHeight(RowHeight);
    // The clear square is as high as a row; configureCell() hands it to the image loading along
    // with the icon's address.
    setAllowSearch(true);
    setPlaceholder(placeholderWithsize({64, 64}, gfx::Color::clear()));
    // No event runs here: no analytics page and no ad banner of an event.
    analytics.xitiManual = true;
    setDoNotShowAds(true);
}

HVEventBriefsViewController::~HVEventBriefsViewController() {
    if (connection_)
        connection_->cancel();
}

// The catalogue is saved when the application leaves the foreground.
void HVEventBriefsViewController::applicationDidEnterBackground() {
    HVTableViewController::applicationDidEnterBackground();
    // The save is posted rather than run inside the notification, and bound weakly so that the
    // pending call does not keep the screen alive.
    fnd::RunLoop::main().post(fnd::bindWeak(this, &HVEventBriefsViewController::saveContext));
}

std::shared_ptr<HVEventBriefsViewController> HVEventBriefsViewController::self() {
    return fnd::sharedSelf(this);
}

// Opens the store on the first call and returns the same context afterwards. A store that cannot
// be added is only logged: the context is still made and kept, so callers get one in either case
// and the opening is not tried again.
std::shared_ptr<store::Context> HVEventBriefsViewController::managedObjectContext() {
    if (context_)
        return context_;
    coordinator_ = store::Coordinator::create(eventModel());
    auto config = HVAppConfig::current();
    // Without a configuration the path is relative to the working directory: "./events.sqlite".
    std::string path =
        (config ? config->cachePathForEventId(std::nullopt) : std::string(".")) + "/events.sqlite";
    std::string error;
    // A file that will not open is moved aside by the coordinator and a new store made in its place.
    if (!coordinator_->addStore(path, &error))
        fnd::log("Unable to create the persistent store coordinator : {}, {}", error, path);
    context_ = store::Context::create(coordinator_, store::Context::Type::Main);
    return context_;
}

void HVEventBriefsViewController::viewDidLoad() {
    HVTableViewController::viewDidLoad();
    if (auto bar = searchBar())
        bar->setPlaceholder(fnd::localizedString("evtl_search_placeholder"));
    setTitle(fnd::localizedString("global_events"));
    navigationItem().setTitle(title());
    if (auto main = mainView())
        main->setBackgroundColor(ui::Color::rgb(0.95, 0.95, 0.95));
    tableView()->setBackgroundColor(gfx::Color::clear());

    auto config = HVAppConfig::current();
    // The titles stand in the order of SortMode, because the selected index is passed to sort() as
    // it is: 0 name, 1 date, 2 history.
    sortControl_ = ui::View::make<ui::SegmentedControl>(std::vector<std::string>{
        "A-z", fnd::localizedString("global_date"), fnd::localizedString("global_history")});
    if (config && config->briefsBackgroundColor())
        sortControl_->setTintColor(color(*config->briefsBackgroundColor()));
    sortControl_->setSelectedSegmentIndex(SortByName);
    sortControl_->sizeToFit();
    sortControl_->setAccessibilityIdentifier("HVEventBriefsViewController.sort");
    sortControl_->addTarget(
        this,
        fnd::bindWeak(this,
                      [](HVEventBriefsViewController& screen, ui::Control& control) {
                          // The cast holds because this action is added to the segmented control
                          // alone.
                          screen.sort(static_cast<ui::SegmentedControl&>(control).selectedSegmentIndex());
                      }),
        ui::ControlEventValueChanged);
    // A flexible space on each side keeps the sort control in the middle of the tool bar.
    setToolbarItems({ui::BarButtonItem::make(ui::BarButtonSystemItem::FlexibleSpace),
                     ui::BarButtonItem::make(std::static_pointer_cast<ui::View>(sortControl_)),
                     ui::BarButtonItem::make(ui::BarButtonSystemItem::FlexibleSpace)});

    auto info = ui::Button::make(ui::ButtonType::InfoLight);
    info->setAccessibilityLabel("Credits");
    info->sizeToFit();
    info->addTarget(
        this,
        fnd::bindWeak(this, [](HVEventBriefsViewController& screen, ui::Control&) { screen.goToCredits(); }),
        ui::ControlEventTouchUpInside);
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::make(std::static_pointer_cast<ui::View>(info)));

    updateLeftButton();
    // Comes before getEvents(): sort() ends by making a new refresh button, and getEvents()
    // disables the button held at that moment. In the other order the disabled button would be
    // replaced while the request runs.
    sort(SortByName);
    getEvents(std::nullopt);
}

void HVEventBriefsViewController::viewWillAppear(bool animated) {
    HVTableViewController::viewWillAppear(animated);
    applyBriefsColors();
    if (auto navigation = navigationController()) {
        navigation->setToolbarHidden(false, animated);
        navigation->setNavigationBarHidden(false, animated);
    }
    ui::Screen::main().setStatusBarStyle(ui::StatusBarStyle::LightContent);
}

// The catalogue has no event and so no design: its bars take the configuration's catalogue colours. The sort
// control sits on the white tool bar, so a light text colour gives way to the background colour there.
void HVEventBriefsViewController::applyBriefsColors() {
    // Either colour may be missing from the configuration; it then stays empty and is passed on as
    // an empty tint.
    auto config = HVAppConfig::current();
    std::optional<gfx::Color> background, text;
    if (config && config->briefsBackgroundColor())
        background = color(*config->briefsBackgroundColor());
    if (config && config->briefsTextColor())
        text = color(*config->briefsTextColor());
    // With white text on a blue background the control turns blue; with dark text it takes the
    // text colour. This is done before the navigation controller is looked up, so it also works
    // without one.
    if (sortControl_)
        sortControl_->setTintColor(text && text->isLight() ? background : text);
    auto navigation = navigationController();
    if (!navigation)
        return;
    navigation->toolbar().setTintColor(background);
    navigation->toolbar().setBarTintColor(gfx::Color::white());
    auto& bar = navigation->navigationBar();
    // Title attributes need a real colour, so without a text colour those already on the bar stay.
    if (text)
        bar.setTitleTextAttributes({{gfx::attr::ForegroundColor, *text}});
    bar.setTintColor(text);
    bar.setBarTintColor(background);
}

void HVEventBriefsViewController::updateLeftButton() {
    // Before viewDidLoad() has made the sort control, the mode counts as sorting by name.
    int mode = sortControl_ ? sortControl_->selectedSegmentIndex() : SortByName;
    if (mode == SortByHistory) {
        auto trash =
            ui::BarButtonItem::make(ui::BarButtonSystemItem::Trash,
                                    fnd::bindWeak(this, [](HVEventBriefsViewController& screen,
                                                           ui::BarButtonItem&) { screen.clearHistory(); }));
        navigationItem().setLeftBarButtonItem(trash);
    } else {
        // A new button is made on each pass, and refreshButton_ follows it. In history mode the
        // member keeps the last one made although it is off the bar, so the request code can go on
        // enabling and disabling it.
        refreshButton_ = ui::BarButtonItem::make(
            ui::BarButtonSystemItem::Refresh,
            fnd::bindWeak(this, [](HVEventBriefsViewController& screen, ui::BarButtonItem&) {
                screen.getEventsClicked();
            }));
        navigationItem().setLeftBarButtonItem(refreshButton_);
    }
    if (auto navigation = navigationController())
        navigation->navigationItemChanged(*this);
}

// Sets predicate, order and cache name for a mode, then reloads the table. Called by the sort
// control and by viewDidLoad().
void HVEventBriefsViewController::sort(int segment) {
    const std::string className = "HVEventBriefsViewController";
    // Briefs merged from a reply are in the context before they are saved; pending changes are
    // included so that the list and the search show them at once.
    fetchRequest().includesPendingChanges = true;
    searchFetchRequest().includesPendingChanges = true;
    std::string cacheName;
    switch (segment) {
    case SortByName:
        cacheName = "cache" + className + "Name";
        setPredicate(nullptr);
        setSortDescriptors({store::SortDescriptor::caseInsensitive("name", true)});
        break;
    case SortByDate:
        cacheName = "cache" + className + "Date";
        setPredicate(nullptr);
        setSortDescriptors({store::SortDescriptor("start", true)});
        break;
    case SortByHistory:
        cacheName = "cache" + className + "History";
        // The history holds just the briefs that were launched at least once, and the descending
        // order below puts the latest launch first.
        setPredicate(store::Predicate::format("lastLaunchedDate != nil"));
        setSortDescriptors({store::SortDescriptor("lastLaunchedDate", false)});
        break;
    default:
        // An unknown segment, such as -1 for no selection, leaves the predicate, the order and the
        // list as they were.
        return;
    }
    // The cache of a mode saw nothing while another mode was shown.
    store::FetchedResultsController::deleteCacheWithName(cacheName);
    setFetchedResultsControllerCacheName(cacheName);
    // Must precede updateLeftButton(), which reads the mode from the control and not from the
    // argument.
    if (sortControl_ && sortControl_->selectedSegmentIndex() != segment)
        sortControl_->setSelectedSegmentIndex(segment);
    reload();
    updateLeftButton();
}

// The search results count only when there is both a text and a predicate. Briefs already deleted
// in the context are left out, since the results may still hold them.
std::vector<std::shared_ptr<HVEventBrief>> HVEventBriefsViewController::shownBriefs() {
    auto results = !searchText().empty() && searchPredicate() ? searchFetchedResultsController()
                                                               : fetchedResultsController();
    std::vector<std::shared_ptr<HVEventBrief>> briefs;
    if (results)
        for (const auto& object : results->fetchedObjects())
            if (auto brief = std::dynamic_pointer_cast<HVEventBrief>(object); brief && !brief->isDeleted())
                briefs.push_back(brief);
    return briefs;
}

void HVEventBriefsViewController::searchButtonClicked() {
    // An empty text becomes no search at all, so the whole catalogue is requested and its reply
    // may remove old briefs.
    getEvents(searchText().empty() ? std::nullopt : std::optional<std::string>(searchText()));
}

void HVEventBriefsViewController::getEventsClicked() {
    getEvents(std::nullopt);
}

void HVEventBriefsViewController::getEvents(const std::optional<std::string>& search) {
    if (refreshButton_)
        refreshButton_->setEnabled(false);
    auto config = HVAppConfig::current();
    HVRequest request =
        HVRequest::postRequestOnServer(config ? config->serverAddress3().value_or("") : "", "data/events",
                                       HVRequestCachePolicy::ReloadIgnoringLocalCacheData, 3);
    if (config && config->multiId())
        request["multi"] = fnd::Value(*config->multiId());
    if (search)
        request["search"] = fnd::Value(*search);
    // A newer request replaces the one still running, so connection_ stands for the latest request
    // only.
    if (connection_)
        connection_->cancel();
    // The delegate pointer shares ownership with the screen while pointing at its delegate base.
    // The context must hold exactly std::optional<std::string>: connectionDidFinishLoading() casts
    // to that type, and with another one, even a plain std::string, a search reply would be taken
    // for the whole catalogue and the briefs missing from it deleted.
    connection_ = HVConnection::connectionWithRequest(
        std::move(request), std::shared_ptr<HVConnectionDelegate>(self(), this), std::any(search));
}

// Returns null both when nothing matches and when the fetch fails; the caller then inserts a new
// brief.
std::shared_ptr<HVEventBrief> HVEventBriefsViewController::eventBriefForId(std::int64_t identifier) {
    store::FetchRequest request(briefEntityName());
    request.predicate = store::Predicate::format("id == %@", fnd::Value(identifier));
    std::string error;
    auto found = managedObjectContext()->fetch(request, &error);
    if (!error.empty() || found.empty())
        return nullptr;
    return std::dynamic_pointer_cast<HVEventBrief>(found.front());
}

// Briefs with a launch date survive even when the server no longer lists them. With 1 and 2 given
// and 1, 2, 3 and 4 stored, of which 4 was launched, only 3 goes. An empty list removes every
// brief never launched. The deletions reach the disk with the next saveContext().
void HVEventBriefsViewController::deleteEventBriefsNotInHistoryAndNotInArray(
    const std::vector<std::int64_t>& identifiers) {
    std::vector<store::Any> ids;
    for (auto identifier : identifiers)
        ids.emplace_back(fnd::Value(identifier));
    store::FetchRequest request(briefEntityName());
    request.predicate = store::Predicate::format("lastLaunchedDate == nil AND !id IN %@", store::Any(ids));
    auto context = managedObjectContext();
    for (const auto& object : context->fetch(request))
        context->deleteObject(object);
}

void HVEventBriefsViewController::saveContext() {
    auto context = managedObjectContext();
    if (!context->hasChanges())
        return;
    std::string error;
    if (!context->save(&error))
        fnd::log("Unable to save the HVEventBriefsViewController context : {}, {}", error, "");
}

void HVEventBriefsViewController::connectionDidFinishLoading(HVConnection& connection) {
    connection_.reset();
    if (refreshButton_)
        refreshButton_->setEnabled(true);
    std::optional<std::string> search;
    if (const auto* text = std::any_cast<std::optional<std::string>>(&connection.context()))
        search = *text;

    auto body = HVDataJSON(connection.data());
    if (!body) {
        failure(std::nullopt);
        return;
    }
    std::string parseError;
    fnd::Value reply = fnd::parseJSON(*body, &parseError);
    if (!parseError.empty() || !reply.isDictionary()) {
        failure(std::nullopt);
        // The report is sent on a later turn, when the connection may be gone, so the request and
        // the text are copied into the closure.
        HVRequest request = connection.request();
        std::string text = *body;
        fnd::RunLoop::main().post([request, text] {
            request.sendError(fmt::format("HVEventBriefsViewController cannot parse {}", text));
        });
        return;
    }
    // An error text is reported but does not end the work: events in the same reply are still
    // read.
    if (reply["error"].isText())
        connection.request().sendError(std::string(reply["error"].asText()));
    const fnd::Value& events = reply["events"];
    // A reply without an event list leaves the stored catalogue untouched, since the removal below
    // comes after this check.
    if (!events.isArray())
        return;

    auto context = managedObjectContext();
    // Only the whole catalogue may remove briefs. A search reply lists just its matches, and
    // removing the rest would empty the list.
    if (!search) {
        std::vector<std::int64_t> identifiers;
        for (const auto& entry : events.asArray())
            if (entry.isDictionary())
                identifiers.push_back(entry["id"].integerValue());
        deleteEventBriefsNotInHistoryAndNotInArray(identifiers);
    }
    std::string lastName;
    bool parsedAny = false;
    for (const auto& entry : events.asArray()) {
        if (!entry.isDictionary())
            continue; // not an event: skipped
        // A known brief is updated in place, which keeps its launch date and so its place in the
        // history.
        auto brief = eventBriefForId(entry["id"].integerValue());
        if (!brief)
            brief = HVEventBrief::insertInManagedObjectContext(*context);
        std::optional<HVError> error;
        if (!brief->parseJSON(entry, nullptr, 3, &error)) {
            context->deleteObject(brief);
            connection.request().sendError(error ? error->localizedDescription()
                                                 : std::string("parse failure"));
            return;
        }
        lastName = brief->name();
        parsedAny = true;
    }
    // A search for "#12" answered with one brief named "Expo" leaves "Expo" in the search bar and
    // as the search text. The two are set separately, so both must change. With several entries
    // the last one read gives the name.
    if (search && !search->empty() && parsedAny && (*search)[0] == '#') {
        searchBarSetText(lastName);
        setSearchText(lastName);
    }
    fnd::RunLoop::main().post(fnd::bindWeak(this, &HVEventBriefsViewController::saveContext));
}

void HVEventBriefsViewController::connectionDidFailWithError(HVConnection&, const net::Error& error) {
    connection_.reset();
    failure(error);
}

// Ends a failed request; no error value means that the reply could not be read. The button is
// enabled before the offline check, so the user can try again even when no alert is shown.
void HVEventBriefsViewController::failure(std::optional<net::Error> error) {
    if (refreshButton_)
        refreshButton_->setEnabled(true);
    if (error && error->code == net::ErrorNotConnectedToInternet)
        return;
    alert_ = ui::AlertView::make("", fnd::localizedString("evtl_error"), fnd::localizedString("global_ok"));
    alert_->show();
}

void HVEventBriefsViewController::configureCell(ui::TableView& table, ui::TableViewCell& cell,
                                                ui::IndexPath path) {
    auto brief = std::dynamic_pointer_cast<HVEventBrief>(objectAtIndexPath(table, path));
    if (!brief)
        return;
    cell.textLabel().setText(brief->name());
    cell.setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    // Builds up to three lines, such as "1 May - 3 May", "Main Hall" and "Lyon (France)". Empty
    // parts take no line; an end without a start and a country without a city are not shown.
    std::string detail;
    if (auto start = brief->start()) {
        detail = brief->dateFormatterDay().string(*start);
        if (auto end = brief->end())
            detail += fmt::format(" - {}", brief->dateFormatterDay().string(*end));
    }
    std::string venue = brief->venue();
    if (!venue.empty())
        detail += (detail.empty() ? "" : "\n") + venue;
    std::string city = brief->city();
    if (!city.empty()) {
        if (!detail.empty())
            detail += "\n";
        std::string country = brief->country();
        detail += country.empty() ? city : fmt::format("{} ({})", city, country);
    }
    if (auto* label = cell.detailTextLabel()) {
        label->setNumberOfLines(3);
        label->setText(detail);
    }
    std::string icon = brief->icon();
    if (!icon.empty()) {
        // The loader takes a shared pointer while the cell gives a reference, hence the way
        // through shared_from_this().
        auto imageView = std::static_pointer_cast<ui::ImageView>(cell.imageView().shared_from_this());
        hv_setImageWithURL(imageView, icon, placeholder());
    } else {
        // Cells are reused, so a brief without an icon must clear the picture of the row before;
        // the lock below is cleared for the same reason.
        cell.imageView().setImage(nullptr);
    }
    // Only the event unlocked last has no lock: the default holds one digest for the whole application.
    std::string password = brief->password();
    if (!password.empty() &&
        password != fnd::UserDefaults::standard().stringForKey(HVSplashViewController::PasswordCheckKey)) {
        auto lock = ui::View::make<ui::ImageView>(imageNamed("lock", gfx::Color::black()));
        lock->setAccessibilityLabel("Locked");
        lock->setFrame({0, 0, 20, 20});
        lock->setContentMode(ui::ContentMode::ScaleAspectFit);
        cell.setAccessoryView(lock);
    } else {
        cell.setAccessoryView(nullptr);
    }
}

void HVEventBriefsViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    table.deselectRowAtIndexPath(path, true);
    auto brief = std::dynamic_pointer_cast<HVEventBrief>(objectAtIndexPath(table, path));
    if (!brief)
        return;
    // The launch date is set and saved before the launch, so the history has it whatever
    // launchEvent does with this screen. In history mode the brief moves to the top.
    brief->setLastLaunchedDate(fnd::Value(fnd::Clock::current()->date()));
    saveContext();
    std::int64_t identifier = brief->idValue();
    // The callback may be unset, and calling an empty std::function throws.
    if (launchEvent)
        launchEvent(identifier);
}

// Works on the briefs of the current list, which in history mode, where the trash button is shown,
// are the launched ones. Without a launch date they leave the history, and the next whole
// catalogue may delete those the server no longer lists.
void HVEventBriefsViewController::clearHistory() {
    auto results = fetchedResultsController();
    if (!results)
        return;
    // A copy: the results follow the changes as they are made.
    auto briefs = results->fetchedObjects();
    for (const auto& object : briefs)
        if (auto brief = std::dynamic_pointer_cast<HVEventBrief>(object))
            brief->setLastLaunchedDate(fnd::Value());
    saveContext();
}

void HVEventBriefsViewController::goToCredits() {
    if (showCredits)
        showCredits();
}
