/*
 * Builds the plan screen from the running event: the constructor decides which rows exist, and the
 * table methods draw, count and open them from its two lists. Those lists are filled once and not
 * changed afterwards, so a row's position stays valid while the plan's contents move. Observers on
 * the plan reload just the rows whose counts a change touches. A tap pushes a list or starts a
 * tool, and the tools answer with an alert when they find nothing to open. The download option
 * asks first, then posts the account's log-in and hands the answer to the account.
 */
#include "Modules/Visit/HVVisitViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/HVError.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/EventModel.h"
#include "Base/Model/HVAccount.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEntityFilter.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/Network/HVRequest.h"
#include "Base/UI/HVBiColorTableViewController.h"
#include "Base/UI/HVEntityListOpener.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVMainView.h"
#include "Base/UI/HVMapScreenOpener.h"
#include "Base/UI/HVOptionAction.h"
#include "Base/UI/HVTableViewCell.h"
#include "Base/UI/HVTabsController.h"
#include "Base/UI/SmallControls.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Modules/Visit/HVReportViewController.h"
#include "Modules/Visit/HVVisitConferencesViewController.h"
#include "Modules/Visit/HVVisitExhibitorsViewController.h"
#include "Modules/Visit/HVVisitNotesViewController.h"
#include "Modules/Visit/HVVisitPins.h"
#include "Modules/Visit/HVVisitProductsViewController.h"
#include "Modules/Visit/HVVisitSpeakersViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Popover.h"

#include <algorithm>
#include <limits>

namespace {

// The catalogue module of each kind of planned item, with the plan's and the notes' relationships.
struct CatalogueKind {
    HVVisitViewController::Kind kind;
    const char* moduleName;
    // Relationship of the plan whose size is the row's count.
    const char* visitKey;
};
// The order here is the order of the rows, as the constructor walks this table and adds a row for
// each module the event has. Sessions are found under the module name "scheduler", not under their
// relationship's name.
constexpr CatalogueKind catalogueKinds[] = {
    {HVVisitViewController::Exhibitors, "exhibitor", "exhibitors"},
    {HVVisitViewController::Conferences, "scheduler", "conferences"},
    {HVVisitViewController::Products, "product", "products"},
    {HVVisitViewController::Speakers, "speaker", "speakers"},
};
// The plan's relationships the screen follows.
constexpr const char* observedKeys[] = {"exhibitors",      "conferences",      "speakers",      "products",
                                        "listEntities",    "notesExhibitors",  "notesConferences",
                                        "notesSpeakers",   "notesProducts",    "notesListEntities"};
// Summed for the Notes row and checked by openReport. Each key must also be in observedKeys, or a
// change to it would not reload the row.
constexpr const char* noteKeys[] = {"notesExhibitors", "notesConferences", "notesProducts", "notesSpeakers",
                                    "notesListEntities"};

// Null for Entities and the tools, which have no entry; callers test the result before reading it.
const CatalogueKind* catalogueKind(HVVisitViewController::Kind kind) {
    for (const auto& entry : catalogueKinds)
        if (entry.kind == kind)
            return &entry;
    return nullptr;
}

// A null object counts as 0, so callers can pass a plan or a networking module that does not
// exist.
std::size_t countOf(const store::ObjectPtr& object, const char* key) {
    return object ? object->toMany(key).size() : 0;
}

} // namespace

// Without a running event the module pointers stay null and both lists stay empty, so the table
// has no sections. The casts also give null when the module found under a name is of another type.
HVVisitViewController::HVVisitViewController() {
    auto running = event();
    visitModule_ = running ? std::dynamic_pointer_cast<HVVisitModule>(running->moduleWithName("visit")) : nullptr;
    visit_ = visitModule_ ? visitModule_->visit() : nullptr;
    setModule(visitModule_);
    networkingModule_ =
        running ? std::dynamic_pointer_cast<HVNetworkingModule>(running->moduleWithName("networking")) : nullptr;
    bool anyCatalogue = false;
    for (const auto& entry : catalogueKinds) {
        if (running && running->hasModuleWithName(entry.moduleName)) {
            tableViewContent_.push_back({entry.kind, nullptr});
            anyCatalogue = true;
        }
    }
    if (running)
        entityModules_ = running->entityModules();
    // Just the available modules get a row, but entityModules_ keeps them all: openNotes still
    // offers a tab for an unavailable module that has notes.
    for (const auto& module : entityModules_)
        if (module->availableValue())
            tableViewContent_.push_back({Entities, module});
    // Each tool needs a catalogue module, here the exhibitor one, so the tools never appear
    // without planned-item rows above them. The section numbers used throughout the table methods
    // rely on this.
    if (running && running->hasModuleWithName("map") && running->hasModuleWithName("exhibitor"))
        tableViewContentTools_.push_back(Locate);
    if (anyCatalogue)
        tableViewContentTools_.push_back(Notes);
    if (anyCatalogue && visitModule_ && visitModule_->reportValue())
        tableViewContentTools_.push_back(Report);
    // Each change of the plan's members reloads the rows that count them; the observations end with the screen.
    if (visit_)
        for (const char* key : observedKeys)
            observations_.push_back(visit_->observe(
                key, store::Object::ChangeObserver([this](store::Object&, const std::string& changed,
                                                          store::KeyChange change) { planChanged(changed, change); })));
    analytics.xitiSubsite = 2;
    analytics.xitiPage = "Accueil_Myvisit";
}

// The observers capture the raw screen pointer, so they are ended first, before the members they
// use are destroyed.
HVVisitViewController::~HVVisitViewController() {
    observations_.clear();
    if (connection_)
        connection_->cancel();
}

// MARK: Life cycle

void HVVisitViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    auto self = fnd::sharedSelf(this);
    // Offered only when the account was signed in as the screen opened.
    auto account = visitModule_ ? visitModule_->account() : nullptr;
    if (account && account->authenticatedValue())
        options.addCustomOption(fnd::localizedString("visit_sync_down"), imageNamed("download"),
                                 HVOptionAction::bind(self, [](HVVisitViewController& screen, const HVOptionParameter&) {
                                     screen.synchronizeVisitAlert();
                                 }));
    auto main = mainView();
    auto content = main ? main->contentView() : nullptr;
    // Without a content view no table is made and tableView_ stays null, which is why the other
    // methods test it.
    if (!content)
        return;
    auto table = std::make_shared<ui::TableView>(content->frame(), ui::TableViewStyle::Plain);
    table->setAutoresizingMask(content->autoresizingMask());
    table->setBackgroundColor(gfx::Color::clear());
    // These pointers share the screen's own ownership count while pointing at one of its base
    // classes.
    table->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, static_cast<ui::TableViewDataSource*>(this)));
    table->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, static_cast<ui::TableViewDelegate*>(this)));
    table->setRowHeight(50);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    content->removeFromSuperview();
    main->setContentView(table);
    main->addSubview(table);
    tableView_ = table;
    // Taken before a layout pass can change it; each pass in viewDidLayoutSubviews is given this
    // same value, not the table's current inset.
    tableViewInsets_ = table->contentInset();
    // Made before reloadData, since the cells hand it to the icon loader.
    placeholder_ = placeholderWithsize({64, 64}, gfx::Color::clear());
    table->reloadData();
}

void HVVisitViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    if (tableView_)
        updateInsetsWithScrollView(*this, *tableView_, tableViewInsets_);
}

void HVVisitViewController::viewDidAppear(bool animated) {
    HVViewController::viewDidAppear(animated);
    // Clears a selection still left on return, such as that of the Locate row, whose map is pushed
    // without the path of the row.
    if (tableView_)
        if (auto selected = tableView_->indexPathForSelectedRow())
            tableView_->deselectRowAtIndexPath(*selected, true);
}

void HVVisitViewController::viewDidDisappear(bool animated) {
    // A download still under way is dropped when the screen goes out of view. Resetting the
    // pointer keeps the destructor from cancelling it again.
    if (connection_) {
        connection_->cancel();
        connection_.reset();
    }
    HVViewController::viewDidDisappear(animated);
}

// MARK: Table

int HVVisitViewController::numberOfSectionsInTableView(ui::TableView&) {
    // With five planned-item rows and three tools this gives two sections of 5 and 3 rows. Tools
    // imply planned-item rows, so section 0 is always the planned items and section 1 the tools.
    return (tableViewContent_.empty() ? 0 : 1) + (tableViewContentTools_.empty() ? 0 : 1);
}

int HVVisitViewController::numberOfRowsInSection(ui::TableView&, int section) {
    return static_cast<int>(section == 0 ? tableViewContent_.size() : tableViewContentTools_.size());
}

// The first section starts flush at the top and the tools follow after a gap of 16, left blank by
// the empty header view.
std::optional<double> HVVisitViewController::heightForHeaderInSection(ui::TableView&, int section) {
    return section == 0 ? 0.0 : 16.0;
}

ui::ViewPtr HVVisitViewController::viewForHeaderInSection(ui::TableView&, int) {
    return std::make_shared<ui::View>();
}

// Counted afresh from the store on each call with nothing cached, so reloading a row is enough to
// bring its number up to date.
std::optional<std::size_t> HVVisitViewController::countForRow(const Row& row) const {
    switch (row.kind) {
    case Entities:
        // Read from the module, not from the plan, so each entity module's row has its own number.
        return row.module ? row.module->toMany("visitEntities").size() : 0;
    case Notes: {
        // One number for all kinds together: two exhibitor notes and one speaker note show 3.
        std::size_t notes = 0;
        for (const char* key : noteKeys)
            notes += countOf(visit_, key);
        return notes;
    }
    case Locate: {
        // An exhibitor counts once however many places it has: of three planned ones with 2, 0 and
        // 1 locations the row shows 2. The first part of the test skips a plan record that has no
        // exhibitor.
        std::size_t located = 0;
        if (visit_)
            for (const auto& record : visit_->toMany("exhibitors"))
                if (auto exhibitor = record->toOne("exhibitor"); exhibitor && !exhibitor->toMany("locations").empty())
                    ++located;
        return located;
    }
    case Report:
        return std::nullopt;
    default:
        if (auto* entry = catalogueKind(row.kind))
            return countOf(visit_, entry->visitKey);
        return std::nullopt;
    }
}

// Colours and selection style are set once, when a cell is made. Texts, icon and count must be set
// on each call, since a reused cell still carries those of its former row.
std::shared_ptr<ui::TableViewCell> HVVisitViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                ui::IndexPath path) {
    auto design = this->design();
    auto cell = table.dequeueReusableCell<HVTableViewCountCell>("visitCell");
    if (!cell) {
        cell = std::make_shared<HVTableViewCountCell>(ui::TableViewCellStyle::Subtitle, "visitCell");
        cell->textLabel().setBackgroundColor(gfx::Color::clear());
        cell->detailTextLabel()->setBackgroundColor(gfx::Color::clear());
        if (auto tint = contentTextColor()) {
            cell->textLabel().setTextColor(*tint);
            cell->detailTextLabel()->setTextColor(*tint);
        }
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        auto background = std::make_shared<ui::View>();
        auto selected = std::make_shared<ui::View>();
        if (design) {
            background->setBackgroundColor(color(design->contentOddColor()));
            selected->setBackgroundColor(color(design->contentSelectionColor()));
        }
        cell->setBackgroundView(background);
        cell->setSelectedBackgroundView(selected);
    }
    cell->detailTextLabel()->setNumberOfLines(2);
    // Cleared first because the report row sets no count and would otherwise keep the number of
    // the cell's former row.
    cell->countLabel().setText("");
    const bool tools = path.section > 0;
    const std::size_t index = static_cast<std::size_t>(path.row);
    // A path outside the lists gets the cell without new texts instead of reading past the end of
    // a vector.
    if (tools ? index >= tableViewContentTools_.size() : index >= tableViewContent_.size())
        return cell;
    // Tools are stored as bare kinds, so one is wrapped in a Row without a module; both sections
    // can then share the switch below and countForRow.
    const Row row = tools ? Row{tableViewContentTools_[index], nullptr} : tableViewContent_[index];
    auto running = event();
    std::optional<gfx::Color> tint = contentTextColor();
    // The icon loader takes a shared pointer. This one joins the image view's existing ownership;
    // a pointer made from the raw address would start a second count and delete the view twice.
    auto imageView = std::static_pointer_cast<ui::ImageView>(cell->imageView().shared_from_this());
    std::string title, detail;
    switch (row.kind) {
    case Entities:
        // The constructor puts a module into each Entities row, so it is used here without a test.
        hv_setImageWithURL(imageView,
                           running ? running->iconForModuleWithId(row.module->attributeValue("id").stringValue()) : "",
                           placeholder_);
        title = row.module->title();
        detail = fnd::localizedString("visit_desc_modules");
        break;
    case Notes:
        imageView->setImage(imageNamed("note", tint));
        title = fnd::localizedString("visit_enc_note");
        detail = fnd::localizedString("visit_desc_notes");
        break;
    case Locate:
        imageView->setImage(imageNamed("locate", tint));
        title = fnd::localizedString("visit_locate");
        detail = fnd::localizedString("visit_desc_locate");
        break;
    case Report:
        imageView->setImage(imageNamed("report", tint));
        title = fnd::localizedString("visit_report");
        detail = fnd::localizedString("visit_desc_report");
        break;
    default:
        // The tools are titled with localized strings, while a catalogue row takes the name and
        // icon the event gives its module.
        if (auto* entry = catalogueKind(row.kind); entry && running) {
            hv_setImageWithURL(imageView, running->iconForModuleWithName(entry->moduleName), placeholder_);
            title = running->nameForModuleWithName(entry->moduleName);
            detail = fnd::localizedString("visit_desc_modules");
        }
        break;
    }
    cell->textLabel().setText(title);
    cell->detailTextLabel()->setText(detail);
    // No value leaves the label cleared as above, whereas a count of 0 is still set.
    if (auto count = countForRow(row))
        cell->setCount(*count);
    cell->setNeedsLayout();
    return cell;
}

std::optional<gfx::Color> HVVisitViewController::backgroundColorForCell(ui::TableViewCell& cell,
                                                                       ui::IndexPath path) const {
    return designRowColor(design(), cell, path);
}

// The colour depends on the row, and a reused cell brings the background of its former one, so a
// new background is put in before each display.
void HVVisitViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath path) {
    auto background = std::make_shared<ui::View>();
    background->setBackgroundColor(backgroundColorForCell(cell, path));
    cell.setBackgroundView(background);
}

// MARK: Taps

void HVVisitViewController::pushWithDeselection(const std::shared_ptr<HVViewController>& screen, ui::IndexPath path) {
    // A null screen is accepted because openEntities passes the registry's result on untested.
    // Nothing gets pushed then, so the row is deselected at once.
    if (!screen) {
        if (tableView_)
            tableView_->deselectRowAtIndexPath(path, true);
        return;
    }
    // The row stays selected for now; the pushed screen is given the path and the table to clear
    // it when it goes away.
    screen->onDeallocDeselectRowAtIndexPath(path, tableView_);
    pushScreen(screen, this);
}

void HVVisitViewController::didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    const std::size_t index = static_cast<std::size_t>(path.row);
    if (path.section > 0) {
        if (index >= tableViewContentTools_.size())
            return;
        switch (tableViewContentTools_[index]) {
        case Notes:
            openNotes(path);
            break;
        case Locate: {
            // Built once the tap is handled.
            fnd::RunLoop::main().post(fnd::bindWeak(this, &HVVisitViewController::locateVisitedExhibitors));
            break;
        }
        case Report:
            openReport(path);
            break;
        default:
            break;
        }
        return;
    }
    if (index >= tableViewContent_.size())
        return;
    const Row& row = tableViewContent_[index];
    std::shared_ptr<HVViewController> list;
    switch (row.kind) {
    // Returns instead of breaking, since openEntities sends its own statistics code and pushes its
    // own list.
    case Entities:
        openEntities(row.module, path);
        return;
    case Exhibitors:
        addStatCode("MEVST");
        list = std::make_shared<HVVisitExhibitorsViewController>();
        break;
    case Conferences:
        addStatCode("MSVST");
        list = std::make_shared<HVVisitConferencesViewController>();
        break;
    case Products:
        addStatCode("MPVST");
        list = std::make_shared<HVVisitProductsViewController>();
        break;
    case Speakers:
        addStatCode("MSPKVST");
        list = std::make_shared<HVVisitSpeakersViewController>();
        break;
    default:
        return;
    }
    pushWithDeselection(list, path);
}

// Opens the module's list under a filter of type "visit": the first such filter the module has or,
// failing that, a temporary one made here.
void HVVisitViewController::openEntities(const std::shared_ptr<HVEntityModule>& module, ui::IndexPath path) {
    if (!module)
        return;
    store::ObjectPtr filter;
    for (const auto& candidate : module->toMany("filters"))
        if (candidate->attributeValue("type").textOr("") == "visit") {
            filter = candidate;
            break;
        }
    if (!filter) {
        // A filter of the moment, in a context of its own that is never saved.
        auto coordinator = store::Coordinator::create(eventModel());
        // Held in a member because the filter lives in this context and is still in use after the
        // method returns. The next temporary filter replaces it.
        temporaryContext_ = store::Context::create(coordinator);
        filter = temporaryContext_->insertObject("HVEntityFilter");
        auto running = event();
        filter->setAttributeValue("name", fnd::Value(running ? running->nameForModuleWithName("visit") : std::string()));
        filter->setAttributeValue("type", fnd::Value("visit"));
        // Last among the filters (the largest priority the store keeps).
        filter->setAttributeValue("prio", fnd::Value(std::int64_t(std::numeric_limits<std::int32_t>::max())));
    }
    std::string moduleId = module->attributeValue("id").stringValue();
    addStatCode("MLNSVST", moduleId);
    pushWithDeselection(HVScreenRegistry::shared()->make<HVEntityFilterListSlot>(HVEntityFilterListRequest{moduleId, filter}), path);
}

// Gathers one list per kind of note, then goes by their number: none gives an alert, one is pushed
// by itself, two or more go into tabs. Exhibitor and speaker notes, for instance, make two tabs
// titled with the event's names for those modules.
void HVVisitViewController::openNotes(ui::IndexPath path) {
    auto running = event();
    std::vector<std::shared_ptr<HVViewController>> tabs;
    // The module is null for catalogue notes, whose entity name already tells the kind. Generic
    // notes share one entity name across modules, so their list needs the module to tell them
    // apart.
    auto addTab = [&](const char* entityName, const char* itemKey, const std::string& title,
                      const std::shared_ptr<HVEntityModule>& module) {
        auto list = std::make_shared<HVVisitNotesViewController>();
        list->setEntityName(entityName);
        list->setItemKey(itemKey);
        list->setEntityModule(module);
        list->tabBarItem().title = title;
        tabs.push_back(list);
    };
    struct NotesKind {
        const char* visitKey;
        const char* moduleName;
        const char* entityName;
        const char* itemKey;
    };
    // This is the order of the tabs, and it differs from that of the rows: speakers come before
    // products.
    static constexpr NotesKind kinds[] = {
        {"notesExhibitors", "exhibitor", "HVNoteExhibitor", "exhibitor"},
        {"notesConferences", "scheduler", "HVNoteConference", "conference"},
        {"notesSpeakers", "speaker", "HVNoteSpeaker", "speaker"},
        {"notesProducts", "product", "HVNoteProduct", "product"},
    };
    // A tab needs both a note of its kind and the module in the event, whose name becomes the
    // title.
    for (const auto& kind : kinds)
        if (countOf(visit_, kind.visitKey) > 0 && running && running->moduleWithName(kind.moduleName))
            addTab(kind.entityName, kind.itemKey, running->nameForModuleWithName(kind.moduleName), nullptr);
    // One tab for each entity module that has notes of its own.
    if (visit_)
        for (const auto& module : entityModules_) {
            // The generic notes of every module sit in this one relationship, so a note is matched
            // through its entity's module. A note without an entity matches none.
            auto notes = visit_->toMany("notesListEntities");
            bool own = std::any_of(notes.begin(), notes.end(), [&](const store::ObjectPtr& note) {
                auto entity = note->toOne("entityObject");
                return entity && entity->toOne("module") == module;
            });
            if (own)
                addTab("HVNoteEntity", "entityObject", module->title(), module);
        }
    if (tabs.empty()) {
        showAlert("visit_notes_empty");
        return;
    }
    if (tabs.size() == 1) {
        // A lone list goes straight on, without the tabs and their statistics code.
        pushWithDeselection(tabs.front(), path);
        return;
    }
    auto tabsScreen = std::make_shared<HVTabsController>();
    tabsScreen->setViewControllers(tabs);
    addStatCode("MNVST");
    pushWithDeselection(tabsScreen, path);
}

void HVVisitViewController::openReport(ui::IndexPath path) {
    // A single planned item, note or networking card is enough for a report; the alert comes only
    // when all of them are absent.
    bool any = false;
    for (const char* key : {"exhibitors", "conferences", "products", "speakers", "listEntities"})
        any = any || countOf(visit_, key) > 0;
    for (const char* key : noteKeys)
        any = any || countOf(visit_, key) > 0;
    // The cards belong to the networking module, not to the plan, so they can allow a report on an
    // otherwise empty plan. Without that module they count 0.
    any = any || countOf(networkingModule_, "meCards") > 0;
    if (!any) {
        showAlert("visit_report_empty");
        return;
    }
    // The report is opened by a static call that is given no path, so the row is deselected
    // beforehand.
    if (tableView_)
        tableView_->deselectRowAtIndexPath(path, true);
    HVReportViewController::showReportViewController();
}

void HVVisitViewController::locateVisitedExhibitors() {
    HVMapScreenContents contents;
    std::size_t located = 0;
    if (visit_)
        for (const auto& record : visit_->toMany("exhibitors")) {
            // The cast gives access to location(), the second line of the pins; a record without
            // an exhibitor comes out null and is skipped.
            auto exhibitor = std::dynamic_pointer_cast<HVExhibitor>(record->toOne("exhibitor"));
            if (!exhibitor || exhibitor->toMany("locations").empty())
                continue;
            // Counts exhibitors, as the Locate row does, not pins: one with three stands adds 1,
            // whatever addPinsOfItem returns.
            ++located;
            addPinsOfItem(contents, exhibitor, exhibitor->location(), *services());
        }
    if (located == 0) {
        showAlert("visit_locate_empty");
        return;
    }
    if (auto screen = HVScreenRegistry::shared()->make<HVMapScreenSlot>(contents))
        pushScreen(screen, this);
}

// MARK: Alerts

void HVVisitViewController::showAlert(const std::string& messageKey, bool confirm) {
    // With confirm the alert has a cancel button and an added OK; otherwise it has a lone OK in
    // the first place.
    auto alert = std::make_shared<HVAlertView>(
        "", fnd::localizedString(messageKey), fnd::localizedString(confirm ? "global_cancel" : "global_ok"),
        confirm ? std::vector<std::string>{fnd::localizedString("global_ok")} : std::vector<std::string>{});
    alert->setCompletion(fnd::bindWeak(this, [](HVVisitViewController& screen, bool, long index) {
        // A row whose tap ended in this alert opened no screen that could clear it, so its
        // selection is cleared here.
        if (screen.tableView_)
            if (auto selected = screen.tableView_->indexPathForSelectedRow())
                screen.tableView_->deselectRowAtIndexPath(*selected, true);
        // The first button, be it the lone OK or the cancel one, is index 0, so only the added OK
        // at index 1 starts the download.
        if (index > 0)
            screen.synchronizeVisit();
    }));
    alert->show();
}

// MARK: Plan changes

std::optional<ui::IndexPath> HVVisitViewController::indexPathOfKind(Kind kind) const {
    // Gives the first match only, which is enough for kinds with a single row; planChanged looks
    // up the Entities rows itself. With Exhibitors and Speakers listed above Locate and Notes,
    // Speakers is section 0, row 1 and Notes is section 1, row 1.
    for (std::size_t i = 0; i < tableViewContent_.size(); ++i)
        if (tableViewContent_[i].kind == kind)
            return ui::IndexPath(0, static_cast<int>(i));
    for (std::size_t i = 0; i < tableViewContentTools_.size(); ++i)
        if (tableViewContentTools_[i] == kind)
            return ui::IndexPath(tableViewContent_.empty() ? 0 : 1, static_cast<int>(i));
    return std::nullopt;
}

void HVVisitViewController::planChanged(const std::string& key, store::KeyChange change) {
    // Members in and out change the counts; a done mark or a value set changes none.
    if (change != store::KeyChange::Insertion && change != store::KeyChange::Removal)
        return;
    // Rows are only reloaded, never inserted or removed, as the constructor has fixed which ones
    // exist. A kind without a row adds no path.
    std::vector<ui::IndexPath> paths;
    auto add = [&](Kind kind) {
        if (auto path = indexPathOfKind(kind))
            paths.push_back(*path);
    };
    // This key touches two rows, since an exhibitor entering or leaving the plan may also change
    // how many can be located.
    if (key == "exhibitors") {
        add(Exhibitors);
        add(Locate);
    } else if (key == "conferences") {
        add(Conferences);
    } else if (key == "products") {
        add(Products);
    } else if (key == "speakers") {
        add(Speakers);
    } else if (key == "listEntities") {
        // The key does not tell which module the entity belongs to, so each entity row is
        // reloaded.
        for (std::size_t i = 0; i < tableViewContent_.size(); ++i)
            if (tableViewContent_[i].kind == Entities)
                paths.push_back(ui::IndexPath(0, static_cast<int>(i)));
    } else {
        // The observed keys left over are the five note relationships, counted together in one
        // row. A key added to observedKeys without a branch of its own would land here too.
        add(Notes);
    }
    // A change can arrive before viewDidLoad has made the table; the first load then counts afresh
    // anyway.
    if (!paths.empty() && tableView_)
        tableView_->reloadRowsAtIndexPaths(paths, ui::TableViewRowAnimation::None);
}

// MARK: Bringing the plan down

void HVVisitViewController::synchronizeVisitAlert() {
    showAlert("visit_sync_down_alert", true);
}

// Posts the log-in, a badge if one is found, and the driver. The answer arrives in one of the two
// connection methods below, which also hide the progress overlay.
void HVVisitViewController::synchronizeVisit() {
    auto account = visitModule_ ? visitModule_->account() : nullptr;
    // A cached answer could bring back an older plan, so the local and remote caches are both
    // ignored.
    HVRequest request = HVRequest::postRequest("auth/login", HVRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    if (account) {
        if (!account->login().empty())
            request.setPostValue(fnd::Value(account->login()), "login");
        // The body only: the request's log lines leave it out.
        if (auto password = account->password())
            request.setPostValue(fnd::Value(*password), "password");
    }
    // The badge has two possible sources, this card first and the account's stored data further
    // down; with neither, the field is not set.
    if (networkingModule_)
        if (auto card = networkingModule_->toOne("myMeCard"); card && !card->attributeValue("note").isNull())
            request.setPostValue(card->attributeValue("note"), "badge");
    if (account && !account->data().empty()) {
        // The stored answer's user, read as the service's user object, may carry the badge.
        fnd::Value userInfo;
        std::optional<HVError> error;
        // The stored data is JSON text and goes in unquoted: {"id":7} becomes {"user":{"id":7}},
        // so the object is found under the key read below. If the whole does not parse, this badge
        // source is skipped.
        std::string wrapped = "{\"user\":" + account->data() + "}";
        if (HVAccount::parseData(wrapped, &userInfo, &error)) {
            fnd::Value standard =
                HVAccount::standardizedUserInfoWithUserInfo(userInfo["user"], services()->managedObjectContext().get());
            // Only non-empty text is taken; a missing badge or a value of another type sets
            // nothing.
            const fnd::Value& badge = standard[HVUserKey::Badge];
            if (badge.isText() && !badge.asText().empty())
                request.setPostValue(badge, "badge");
        }
    }
    if (account)
        request.setPostValue(fnd::Value(account->driver()), "driver");
    if (auto main = mainView()) {
        // An overlay left from an earlier download is shown again instead of adding a second one
        // to the main view.
        if (hud_)
            hud_->setShowing(true);
        else
            hud_ = ui::ProgressOverlay::show(*main);
    }
    auto self = fnd::sharedSelf(this);
    // Kept in a member so that viewDidDisappear or the destructor can cancel the request.
    connection_ = HVConnection::connectionWithRequest(
        std::move(request), std::shared_ptr<HVConnectionDelegate>(self, static_cast<HVConnectionDelegate*>(this)));
}

void HVVisitViewController::connectionDidFinishLoading(HVConnection& connection) {
    // The member is emptied before the answer is used, so the request no longer counts as running
    // while the account is refreshed. The local copy keeps the connection alive meanwhile, as its
    // data is still read below.
    auto keep = connection_;
    connection_.reset();
    std::optional<HVError> error;
    // No table reload is needed here: members that the refresh adds to or removes from the plan
    // reach planChanged through the observers.
    if (auto account = visitModule_ ? visitModule_->account() : nullptr) {
        fnd::Value userInfo;
        account->refreshWithData(HVDataJSON(connection.data()), &userInfo, &error);
    }
    // Hidden before an error alert is raised, and also when there is no account to take the
    // answer.
    if (hud_)
        hud_->setShowing(false);
    if (error)
        error->alertWithDelegate();
}

// Nothing is handed to the account, so the plan stays as it was; just the request and the overlay
// are cleared away.
void HVVisitViewController::connectionDidFailWithError(HVConnection&, const net::Error&) {
    connection_.reset();
    if (hud_)
        hud_->setShowing(false);
}
