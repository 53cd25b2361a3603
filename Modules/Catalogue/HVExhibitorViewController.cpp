/*
 * Builds and runs the card of a single exhibitor. Setting the exhibitor makes it the base's item
 * and prepares the route entries; viewDidLoad later reads the same exhibitor to add the header,
 * the documentation entries, the sections and the linked items, so it has to be set before the
 * view loads. The two ends of the route live in the map module, not in the card: choosing an entry
 * writes them there, and observations of "startPF" and "destPF" lead back to updatePathOptions,
 * which redraws the entries. Either module may be null, and the features that depend on it then do
 * nothing.
 */
#include "Modules/Catalogue/HVExhibitorViewController.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVExhibitorCategory.h"
#include "Base/Model/HVExhibitorModule.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapModule.h"
#include "Base/UI/HVContactOpener.h"
#include "Base/UI/HVDocumentationOpener.h"
#include "Base/UI/HVMapScreenOpener.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptionGroup.h"
#include "Base/UI/HVOptions.h"
#include "Base/UI/HVTableViewRow.h"
#include "Base/UI/HVTableViewSection.h"
#include "Base/UI/StringExtensions.h"
#include "Modules/Catalogue/CatalogueCardSections.h"
#include "Modules/Catalogue/HVExhibitorsCategoriesViewController.h"
#include "Modules/Catalogue/HVExhibitorsViewController.h"
#include "Platform/Device/MailComposer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"

#include <algorithm>
#include <utility>

namespace {

// The 2.0 matters: 2 / 3 in integers would be 0, while this gives about 0.667.
const gfx::Color lightGrey = gfx::Color::grey(2.0 / 3);
// setExhibitor erases the route group under this key and buildPathOptions stores it there, so both
// must use the same one.
constexpr const char* pathFindingKey = "pathFindingOptions";

// Whether the booth's map has path-finding data.
bool onMapWithPathFinding(const HVMapBooth& booth) {
    // Two steps, from the booth to its layer and from the layer to its map; a missing link at
    // either step gives false.
    auto layer = booth.toOne("booths");
    auto map = layer ? layer->toOne("map") : nullptr;
    return map && map->toOne("pf");
}

} // namespace

HVExhibitorViewController::HVExhibitorViewController() {
    if (auto running = event()) {
        // The casts give null for a missing module as well as for one of another type, so later
        // code tests both members before use. Without a running event both stay null.
        mapModule_ = std::dynamic_pointer_cast<HVMapModule>(running->moduleWithName("map"));
        exhibitorModule_ = std::dynamic_pointer_cast<HVExhibitorModule>(running->moduleWithName("exhibitor"));
    }
    setModule(exhibitorModule_);
    setDoNotShowAds(true);
    analytics.xitiSubsite = 4;
    analytics.xitiPageCategories = {"Zoom_Exhibitors"};
}

HVExhibitorViewController::~HVExhibitorViewController() = default;

std::shared_ptr<HVExhibitorViewController> HVExhibitorViewController::exhibitorViewControllerWithExhibitorId(
    std::int64_t id) {
    // The cast turns an unknown id and an item of another type into the same null, and no card is
    // made for either.
    auto exhibitor = std::dynamic_pointer_cast<HVExhibitor>(HVScreenServices::shared()->itemOfType("HVExhibitor", id));
    if (!exhibitor)
        return nullptr;
    auto card = std::make_shared<HVExhibitorViewController>();
    // Called once a shared_ptr owns the card, because buildPathOptions takes a shared pointer to
    // it for the option actions.
    card->setExhibitor(exhibitor);
    return card;
}

void HVExhibitorViewController::setExhibitor(std::shared_ptr<HVExhibitor> exhibitor) {
    // Compares pointers, so setting the same object again neither counts the statistic twice nor
    // rebuilds the entries.
    if (exhibitor == exhibitor_)
        return;
    exhibitor_ = std::move(exhibitor);
    setItemKey("exhibitor");
    setItem(exhibitor_);
    // Done before the null test, so the entries of the previous exhibitor also go when the new one
    // is null or has no booth with path finding. A null setStartOption_ is what tells
    // updatePathOptions that there are no entries.
    options.optionsDictionary()->erase(pathFindingKey);
    setStartOption_ = setDestOption_ = showPathOption_ = clearPathOption_ = nullptr;
    if (!exhibitor_)
        return;
    addStatCode("FEXHIB", std::to_string(exhibitor_->idValue()));
    buildPathOptions();
}

// MARK: Route

std::shared_ptr<HVMapBooth> HVExhibitorViewController::currentBooth(const store::ObjectID& boothId) const {
    // Looks the booth up afresh in the context. The result is null when there is no context, when
    // the object no longer exists or has another type, and when it is marked as deleted.
    auto context = services()->managedObjectContext();
    auto found = context ? std::dynamic_pointer_cast<HVMapBooth>(context->existingObjectWithID(boothId)) : nullptr;
    return found && !found->isDeleted() ? found : nullptr;
}

// Collects the exhibitor's booths whose map has path finding, makes the start and destination
// entries from them, adds the show and reset entries, and begins following the map module. One
// booth gives two plain options; several give two groups that each list all of them.
void HVExhibitorViewController::buildPathOptions() {
    std::vector<std::shared_ptr<HVMapBooth>> booths;
    for (const auto& object : exhibitor_->toMany("booths"))
        if (auto booth = std::dynamic_pointer_cast<HVMapBooth>(object); booth && onMapWithPathFinding(*booth))
            booths.push_back(booth);
    // The four options stay null and no group is stored, so the card shows no route menu at all.
    if (booths.empty())
        return;
    auto group = std::make_shared<HVOptions>(fnd::localizedString("global_route"), 50);
    (*options.optionsDictionary())[pathFindingKey] = group;

    auto self = fnd::sharedSelf(this);
    // Each entry keeps its booth by identifier and finds it again when chosen.
    auto boothEntry = [&](const std::shared_ptr<HVMapBooth>& booth, std::string title, gfx::ImagePtr icon,
                          bool start) {
        store::ObjectID boothId = booth->objectID();
        auto option = std::make_shared<HVOption>(
            std::move(title), std::move(icon),
            HVOptionAction::bind(self,
                                 [boothId, start](HVExhibitorViewController& card) {
                                     // The booth may have been removed since the entry was built;
                                     // the choice then does nothing and the route keeps its
                                     // present ends.
                                     auto found = card.currentBooth(boothId);
                                     if (!found)
                                         return;
                                     if (start)
                                         card.setStartBooth(found);
                                     else
                                         card.setDestBooth(found);
                                 }),
            booth);
        // The menu stays open so that the other end can be chosen next and the new subtitle can be
        // seen.
        option->setExecutionOption(HVOptionExecution::ExecuteAndStayOpen);
        return option;
    };
    // With a single booth there is nothing to pick, so the start and destination entries act
    // directly. Their empty titles are filled in below.
    if (booths.size() == 1) {
        setStartOption_ = boothEntry(booths.front(), "", imageNamed("greenFlag"), true);
        setDestOption_ = boothEntry(booths.front(), "", imageNamed("redFlag"), false);
    } else {
        // Sorts by name(), although the entries show waypointLocationName(); booths with equal
        // names keep the order of the relation.
        std::stable_sort(booths.begin(), booths.end(), [](const auto& a, const auto& b) { return a->name() < b->name(); });
        auto start = std::make_shared<HVOptionGroup>("", imageNamed("greenFlag"));
        auto dest = std::make_shared<HVOptionGroup>("", imageNamed("redFlag"));
        // Each booth goes into both groups, in the same order, since it can serve as either end.
        for (const auto& booth : booths) {
            start->addOption(boothEntry(booth, booth->waypointLocationName(), nullptr, true));
            dest->addOption(boothEntry(booth, booth->waypointLocationName(), nullptr, false));
        }
        setStartOption_ = start;
        setDestOption_ = dest;
    }
    // Sets the titles for both shapes, the plain options and the groups, which were created with
    // empty ones.
    setStartOption_->setTitle(fnd::localizedString("map_start"));
    setDestOption_->setTitle(fnd::localizedString("map_end"));
    // Keeps the default execution mode, unlike the booth and reset entries, because showPath
    // pushes another screen.
    showPathOption_ = std::make_shared<HVOption>(fnd::localizedString("map_show_route"), imageNamed("eye"),
                                                 HVOptionAction::bind(self, &HVExhibitorViewController::showPath));
    clearPathOption_ = std::make_shared<HVOption>(fnd::localizedString("map_reset_route"), imageNamed("trash"),
                                                  HVOptionAction::bind(self, &HVExhibitorViewController::clearPath));
    clearPathOption_->setExecutionOption(HVOptionExecution::ExecuteAndStayOpen);

    // The observations are started once per card, however often the exhibitor changes: the first
    // exchange returns false and leaves the flag true, so a second build skips this block. Without
    // a map module the exchange isn't reached and the flag stays false.
    if (mapModule_ && !std::exchange(followsRoute_, true)) {
        // Bound weakly, so that following the module does not keep the card alive.
        auto follow = fnd::bindWeak(this, [](HVExhibitorViewController& card, store::Object&,
                                             const std::string&) { card.updatePathOptions(); });
        startObservation_ = mapModule_->observe("startPF", follow);
        destObservation_ = mapModule_->observe("destPF", follow);
    }
    // The ends may have been set before this card existed, so the first state is read here and not
    // left to the next change.
    updatePathOptions();
    // The group is already in the dictionary; it is shared, so filling it now is enough.
    group->options() = {setStartOption_, setDestOption_, showPathOption_, clearPathOption_};
}

// Copies the route's state from the map module into the entries. Showing needs both ends,
// resetting needs at least one: with a start but no destination, the show entry is disabled and
// the reset entry enabled.
void HVExhibitorViewController::updatePathOptions() {
    // One test covers the four options, since buildPathOptions has created them all before it
    // calls this and setExhibitor clears them together.
    if (!setStartOption_)
        return;
    HVMapModule::Waypoint start = mapModule_ ? mapModule_->startPF() : nullptr;
    HVMapModule::Waypoint dest = mapModule_ ? mapModule_->destPF() : nullptr;
    // An end that isn't set gives an empty subtitle, which removes the name of an earlier choice.
    setStartOption_->setSubTitle(start ? start->waypointLocationName() : std::string());
    setDestOption_->setSubTitle(dest ? dest->waypointLocationName() : std::string());
    showPathOption_->setEnabled(start && dest);
    clearPathOption_->setEnabled(start || dest);
}

// Only writes to the map module; refreshing the entries is left to the observation of "startPF".
// Does nothing without the module.
void HVExhibitorViewController::setStartBooth(const std::shared_ptr<HVMapBooth>& booth) {
    if (mapModule_)
        mapModule_->setStartPF(booth);
}

// The counterpart for the other end, followed through "destPF".
void HVExhibitorViewController::setDestBooth(const std::shared_ptr<HVMapBooth>& booth) {
    if (mapModule_)
        mapModule_->setDestPF(booth);
}

void HVExhibitorViewController::clearPath() {
    if (!mapModule_)
        return;
    // The ends are cleared one after the other, so an update between the two calls sees a route
    // that has only its destination.
    mapModule_->setStartPF(nullptr);
    mapModule_->setDestPF(nullptr);
}

void HVExhibitorViewController::showPath() {
    // Tests the waypoints and not the two ends, because the maps to show are taken from the
    // waypoints.
    if (!mapModule_ || mapModule_->waypointsPF().empty())
        return;
    HVMapScreenContents contents;
    // Keeps the order of the waypoints and skips null ones and those without a map. Maps are not
    // merged here: two waypoints on the same map add it twice.
    for (const auto& waypoint : mapModule_->waypointsPF())
        if (auto map = waypoint ? waypoint->waypointMap() : nullptr)
            contents.maps.push_back(map);
    // The screen opens on the map where the route starts; without a start, currentMap keeps its
    // default.
    if (auto start = mapModule_->startPF())
        contents.currentMap = start->waypointMap();
    if (auto screen = HVScreenRegistry::shared()->make<HVMapScreenSlot>(contents))
        pushScreen(screen, this, true);
}

// MARK: Card

void HVExhibitorViewController::viewDidLoad() {
    // Set ahead of the base's viewDidLoad, so the page name is in place while the base loads.
    if (exhibitor_)
        analytics.xitiPage = exhibitor_->name();
    HVMapItemViewController::viewDidLoad();
    // Added even to a card without exhibitor, which is why addContact tests for one itself. A
    // kiosk doesn't get the entry.
    if (!isKiosk())
        options.addCustomOption(fnd::localizedString("global_add_contact"), imageNamed("id-card"),
                                HVOptionAction::bind(this, &HVExhibitorViewController::addContact));
    // The steps below need an exhibitor; appendSections dereferences it without a test of its own.
    if (!exhibitor_)
        return;
    std::string icon = exhibitor_->icon();
    // The order of these calls matters: the documentation row goes into the top section, and the
    // sections are appended before the linked items are loaded.
    installHeader(icon, exhibitor_->name(), exhibitor_->location());
    addDocumentationEntries();
    appendSections();
    loadLinkedModuleItems();
}

// Offers the request in two places, as a row of the top section and as an entry of the options
// menu. Both depend on the module allowing "SHEET" and supplying a label; without a top section
// only the menu entry is added.
void HVExhibitorViewController::addDocumentationEntries() {
    if (!exhibitorModule_ || !exhibitorModule_->isDocumentationEnabledForMean("SHEET"))
        return;
    std::string label = exhibitorModule_->ddedoctxt();
    if (label.empty())
        return;
    // The card owns its sections, these own their rows, and a row owns its block; a strong pointer
    // in the block would close that circle and keep the card alive for good.
    auto weak = fnd::weakSelf(this);
    if (auto top = topSection()) {
        auto row = std::make_shared<HVTableViewRow>(HVTableViewRowTypeText);
        row->setTitle(label);
        row->setImage(imageNamed("fax", lightGrey));
        // Returns null because there is no screen for the table to push: requestDocumentation
        // opens the form through the registry.
        row->setBlock([weak]() -> std::shared_ptr<ui::ViewController> {
            if (auto card = weak.lock())
                card->requestDocumentation();
            return nullptr;
        });
        top->rows.push_back(row);
    }
    // The lock cannot fail here, as the card is alive while its own method runs.
    options.addCustomOption(label, imageNamed("fax"),
                             HVOptionAction::bind(weak.lock(), &HVExhibitorViewController::requestDocumentation));
}

// Shared by the two ways of asking, which differ only in the mean: "SHEET" from the row or menu
// entry, "QRCODE" from the action handled in viewDidAppear.
void HVExhibitorViewController::openDocumentationRequest(const std::string& mean) {
    if (!exhibitor_)
        return;
    HVDocumentationRequest request;
    request.name = exhibitor_->name();
    request.identifier = exhibitor_->idValue();
    request.mean = mean;
    // A card without module still names a type, the same word as the module's name in the event.
    request.type = module() ? module()->name() : std::string("exhibitor");
    // Without a form installed the registry logs it and nothing opens.
    (void)HVScreenRegistry::shared()->make<HVDocumentationSlot>(request);
}

// Fixes the mean, so that the request can be bound as an action without arguments.
void HVExhibitorViewController::requestDocumentation() {
    openDocumentationRequest("SHEET");
}

void HVExhibitorViewController::viewDidAppear(bool animated) {
    HVMapItemViewController::viewDidAppear(animated);
    // Handled on appearing and not on loading, when the card is on screen. If the module doesn't
    // allow "QRCODE", the action is kept and tested again the next time the card appears.
    if (action_ != "ddedoc" || !exhibitorModule_ || !exhibitorModule_->isDocumentationEnabledForMean("QRCODE"))
        return;
    // Cleared before the form opens, otherwise coming back from it would make the card appear
    // again and reopen the form.
    action_.clear();
    openDocumentationRequest("QRCODE");
}

// Fills the card's sections in display order and needs a non-null exhibitor_. One section is
// closed before the next one is opened.
void HVExhibitorViewController::appendSections() {
    const HVExhibitor& shown = *exhibitor_;
    catalogue::CardSections out(sections());
    out.text(HVTableViewSectionTypeDescription, fnd::localizedString("exhd_desc"), shown.desc());

    std::string company = shown.company();
    // The company's name serves as the section's title, with a general title when it is empty.
    auto contact = out.section(HVTableViewSectionTypeContactDetails,
                               company.empty() ? fnd::localizedString("global_contact_details") : company);
    // The address decides for the whole row: without a usable one, the zip, city and country are
    // not shown either.
    if (catalogue::usable(shown.address())) {
        std::string address = shown.address();
        for (const std::string& part : {shown.zip(), shown.city(), shown.country()})
            if (catalogue::usable(part))
                address += "\n" + part;
        // The row shows one part per line, while the search text needs a single line. Address "1
        // Main Street", zip "1000" and city "Brussels" show as three lines and are searched as "1
        // Main Street 1000 Brussels".
        std::string search = address;
        std::replace(search.begin(), search.end(), '\n', ' ');
        contact.row(HVTableViewRowTypeAddress, address, addressURL(search));
    }
    contact.phone(HVTableViewRowTypePhone, shown.phone());
    contact.row(HVTableViewRowTypeFax, shown.fax());
    contact.email(HVTableViewRowTypeEmail, shown.email());
    contact.web(HVTableViewRowTypeWeb, shown.website());
    contact.close();

    // The contact person's own fields, kept apart from the company's phone and e-mail above.
    auto person = out.section(HVTableViewSectionTypeContact, fnd::localizedString("exhd_contact"));
    person.row(HVTableViewRowTypeContactName, shown.cname());
    person.row(HVTableViewRowTypeContactFunction, shown.cfunction());
    person.phone(HVTableViewRowTypeContactPhone, shown.cphone());
    person.email(HVTableViewRowTypeContactEmail, shown.cemail());
    person.close();

    out.documents(fnd::localizedString("exhd_doc"), shown.docs());

    // The template arguments are the category type, the screen for browsing categories and the
    // screen that lists a category's exhibitors.
    out.categories<HVExhibitorCategory, HVExhibitorsCategoriesViewController, HVExhibitorsViewController>(
        shown.toMany("categories"));

    // The module supplies the description of the extra fields and the exhibitor their three
    // values, in fixed order; without a module the description is empty.
    out.extras(exhibitorModule_ ? exhibitorModule_->extras() : std::string(),
               {shown.extra1(), shown.extra2(), shown.extra3()});
}

// MARK: Actions

void HVExhibitorViewController::addContact() {
    // The menu entry also exists on a card without exhibitor, so this can be reached with none.
    if (!exhibitor_)
        return;
    const HVExhibitor& shown = *exhibitor_;
    HVNewContactRequest request;
    // Leaves out empty values, so a key is present in the request only when there is something to
    // fill in.
    auto put = [&](const char* key, const std::string& value) {
        if (!value.empty())
            request.values[key] = value;
    };
    put(HVPersonKeyName, shown.cname());
    put(HVPersonKeyNamePro, shown.name());
    put(HVPersonKeyFunction, shown.cfunction());
    put(HVPersonKeyCompany, shown.company());
    put(HVPersonKeyAddress, shown.address());
    put(HVPersonKeyCity, shown.city());
    put(HVPersonKeyZip, shown.zip());
    // The country can hold HVTerminator, which is not a country to store, so it needs this test
    // besides the one for empty text.
    if (shown.country() != HVTerminator)
        put(HVPersonKeyCountry, shown.country());
    // The person's number and e-mail take the first place and the company's the second. The places
    // are fixed: if only the company has a number, Phone2 is set and Phone1 is left out.
    put(HVPersonKeyPhone1, shown.cphone());
    put(HVPersonKeyPhone2, shown.phone());
    put(HVPersonKeyEmail1, shown.cemail());
    put(HVPersonKeyEmail2, shown.email());
    put(HVPersonKeyWebsite, shown.website());
    put(HVPersonKeyNote, shown.desc());
    request.imageURL = shown.icon();
    // Without an address book the registry logs it and nothing opens.
    (void)HVScreenRegistry::shared()->make<HVNewContactSlot>(*this, request);
}

// Sends the statistics before the base makes the screen, so the request for a location counts
// whatever the base returns. Without an exhibitor only the base's part runs.
std::shared_ptr<HVViewController> HVExhibitorViewController::mapViewControllerForMap(const std::shared_ptr<HVMap>& map) {
    if (exhibitor_) {
        addStatCode("LEXHIB", std::to_string(exhibitor_->idValue()));
        services()->sendClick(exhibitor_->name(), 2, 4, {"Lead", "Location"});
    }
    return HVMapItemViewController::mapViewControllerForMap(map);
}

// Joins the parts with spaces: hall "Hall 2" and stand "B12" give the name, then "Hall 2 B12",
// then the base's text. Unusable parts are dropped, and without an exhibitor only the base's text
// remains.
std::string HVExhibitorViewController::messageToShare() const {
    std::vector<std::string> parts;
    if (exhibitor_) {
        parts.push_back(exhibitor_->name());
        for (const std::string& part : {exhibitor_->hall(), exhibitor_->stand()})
            if (catalogue::usable(part))
                parts.push_back(part);
    }
    parts.push_back(HVMapItemViewController::messageToShare());
    return catalogue::joinedBySpaces(parts);
}
