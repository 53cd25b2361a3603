/*
 * Shows the results of a store query in a table, with a second table and query for searching. Both
 * tables call the same methods, which find the results controller by the table's address; the
 * store's change notices go the other way, from controller to table. Controllers are built and
 * fetched at first use, and resetting the pointer is how a changed setting, a new search or
 * reload() forces another fetch. Starting to edit the search field swaps the search table into the
 * main view, cancelling swaps the main table back, and the header moves along each time.
 */
#include "Base/UI/HVTableViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/UI/HVCellClassRegistry.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVSectionHeaderView.h"
#include "Base/UI/HVTableViewCell.h"
#include "Base/UI/HVTableViewHeaderCells.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Utf8.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/TextField.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

namespace {

constexpr double HeaderRowHeight = 44;
constexpr int IndexMinimumDisplayRowCount = 30000;
constexpr std::size_t FetchBatchSize = 20;
constexpr std::size_t SearchFetchLimit = 50;
constexpr double ShortSearchDelay = 0.5;
// A search text of one to four characters waits half a second for more typing; from the fifth on
// the search runs at once.
constexpr std::size_t ShortSearchLength = 4;

// Counts UTF-8 sequences and not bytes, so that accented text isn't taken for longer than it is:
// "é" stored in two bytes counts once. A byte for which no sequence length is found counts as one
// character and is stepped over, as a step of zero would loop forever.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        std::size_t length = fnd::utf8SequenceLength(text, i);
        i += length ? length : 1;
    }
    return count;
}

// The store numbers sections and rows unsigned, the tables in int. objectAtIndexPath() makes the
// opposite conversion, after ruling out negative values.
ui::IndexPath uiPath(const store::IndexPath& path) {
    return {static_cast<int>(path.section), static_cast<int>(path.row)};
}

} // namespace

// Both requests load in batches and include changes not saved yet; only the search request is
// limited in how many objects it returns.
HVTableViewController::HVTableViewController() {
    fetchRequest_.fetchBatchSize = FetchBatchSize;
    fetchRequest_.includesPendingChanges = true;
    searchFetchRequest_.fetchBatchSize = FetchBatchSize;
    searchFetchRequest_.fetchLimit = SearchFetchLimit;
    searchFetchRequest_.includesPendingChanges = true;
}

HVTableViewController::~HVTableViewController() {
    cancelPendingSearch();
    // The tables may outlive the screen in a pending animation: they must not call back into it.
    for (const auto& table : {tableView_, searchTableView_})
        if (table) {
            table->setDataSource({});
            table->setDelegate({});
        }
}

// The owner for the delegate pointers handed out below: shared_ptr(self(), this) shares the
// screen's ownership while pointing at one of its interfaces. The screen must already be held by a
// shared pointer, so the constructor can't use it.
std::shared_ptr<HVTableViewController> HVTableViewController::self() {
    return fnd::sharedSelf(this);
}

// The dynamic type is asked, so each subclass gets its own name, and with it its own default cache
// name and cell reuse identifier. If demangling fails the raw name serves, being just as distinct.
// The demangled buffer comes from malloc, hence the free, which accepts null.
std::string HVTableViewController::screenClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    return name;
}

// MARK: Configuration

void HVTableViewController::setEntityName(const std::string& name) {
    if (name == entityName_)
        return;
    // The search follows the main entity, so a different search entity has to be set after this
    // call. Repeating the same name returns before this point and leaves such a choice alone.
    entityName_ = name;
    fetchRequest_.entityName = name;
    setSearchEntityName(name);
}

void HVTableViewController::setSearchEntityName(const std::string& name) {
    searchEntityName_ = name;
    searchFetchRequest_.entityName = name;
}

// Compared by pointer: an equal predicate in another object counts as a change. No results
// controller is dropped here; reload() does that.
void HVTableViewController::setPredicate(store::PredicatePtr predicate) {
    if (predicate == predicate_)
        return;
    predicate_ = std::move(predicate);
    fetchRequest_.predicate = predicate_;
    updateCompoundPredicate();
}

void HVTableViewController::setSearchPredicate(store::PredicatePtr predicate) {
    if (predicate == searchPredicate_)
        return;
    searchPredicate_ = std::move(predicate);
    updateCompoundPredicate();
}

// A search predicate stands in place of the base one and isn't joined with it; the base predicate
// serves the search request only while no search predicate is set.
void HVTableViewController::updateCompoundPredicate() {
    compoundPredicate_ = searchPredicate_ ? searchPredicate_ : predicate_;
    searchFetchRequest_.predicate = compoundPredicate_;
}

void HVTableViewController::setSortDescriptors(std::vector<store::SortDescriptor> descriptors) {
    fetchRequest_.sortDescriptors = std::move(descriptors);
}

void HVTableViewController::setSearchSortDescriptors(std::vector<store::SortDescriptor> descriptors) {
    searchFetchRequest_.sortDescriptors = std::move(descriptors);
}

// The key path is handed to the controller when it is built, so a new one drops the controller,
// and the next request for it builds and fetches another. The table isn't reloaded here.
void HVTableViewController::setSectionNameKeyPath(const std::string& keyPath) {
    if (keyPath == sectionNameKeyPath_)
        return;
    sectionNameKeyPath_ = keyPath;
    fetchedResultsController_.reset();
}

// A screen class named Foo gets "cacheFoo" unless a name was set. An empty name that was set
// explicitly is used as it is, since the test is for a value and not for its content.
std::string HVTableViewController::fetchedResultsControllerCacheName() const {
    return cacheName_ ? *cacheName_ : "cache" + screenClassName();
}

void HVTableViewController::setFetchedResultsControllerCacheName(const std::string& name) {
    if (cacheName_ == name)
        return;
    cacheName_ = name;
    fetchedResultsController_.reset();
}

// Controllers that exist are told directly and keep their results; later ones receive the count in
// makeController().
void HVTableViewController::setNumberOfCharForSectionIndexTitle(std::uint64_t count) {
    if (count == numberOfChar_)
        return;
    numberOfChar_ = count;
    for (const auto& controller : {fetchedResultsController_, searchFetchedResultsController_})
        if (controller)
            controller->setNumberOfCharForSectionIndexTitle(static_cast<std::int64_t>(count));
}

void HVTableViewController::setRowHeight(double height) {
    rowHeight_ = height;
    for (const auto& table : {tableView_, searchTableView_})
        if (table)
            table->setRowHeight(height);
}

void HVTableViewController::setCellToLoad(const std::string& name) {
    // Cells are classes registered by name here: nothing is loaded until a cell is made.
    if (name.empty() || name == cellToLoad_)
        return;
    cellToLoad_ = name;
}

// Asked of the services at first use and then kept, so that all controllers of the screen work on
// one context. While the services return none, each call asks again.
std::shared_ptr<store::Context> HVTableViewController::managedObjectContext() {
    if (!context_)
        context_ = services()->managedObjectContext();
    return context_;
}

// MARK: Fetched results

std::shared_ptr<HVFetchedResultsController>
HVTableViewController::makeController(const store::FetchRequest& request, const std::string& sectionNameKeyPath,
                                      const std::string& cacheName) {
    auto controller = std::make_shared<HVFetchedResultsController>(request, managedObjectContext(),
                                                                   sectionNameKeyPath, cacheName);
    controller->setNumberOfCharForSectionIndexTitle(static_cast<std::int64_t>(numberOfChar_));
    controller->setDelegate(std::shared_ptr<store::FetchedResultsDelegate>(self(), this));
    return controller;
}

// Without a context no fetch is tried. The error is then still empty, which is why an empty error
// is logged as a missing context.
bool HVTableViewController::fetch(HVFetchedResultsController& controller) {
    std::string error;
    bool fetched = controller.context() && controller.performFetch(&error);
    if (!fetched)
        fnd::log("{}", error.empty() ? std::string("No context to fetch from") : error);
    return fetched;
}

// The first call builds and fetches; later ones return the stored controller without fetching,
// until a setter or reload() resets it.
std::shared_ptr<HVFetchedResultsController> HVTableViewController::fetchedResultsController() {
    if (fetchedResultsController_)
        return fetchedResultsController_;
    fetchedResultsController_ =
        makeController(fetchRequest_, sectionNameKeyPath_, fetchedResultsControllerCacheName());
    return fetch(*fetchedResultsController_) ? fetchedResultsController_ : nullptr;
}

std::shared_ptr<HVFetchedResultsController> HVTableViewController::searchFetchedResultsController() {
    if (searchFetchedResultsController_)
        return searchFetchedResultsController_;
    searchFetchedResultsController_ = makeController(searchFetchRequest_, "", "");
    return fetch(*searchFetchedResultsController_) ? searchFetchedResultsController_ : nullptr;
}

// May run a fetch, when the table's controller has been reset. A table that is neither of the two
// gives null, which the callbacks below treat as no sections and no rows.
std::shared_ptr<HVFetchedResultsController>
HVTableViewController::fetchedResultsControllerForTableView(const ui::TableView& table) {
    if (&table == tableView_.get())
        return fetchedResultsController();
    if (&table == searchTableView_.get())
        return searchFetchedResultsController();
    return nullptr;
}

// Compares the stored pointers only and builds nothing, so a store notice can't start a fetch. A
// controller that has since been replaced matches neither, and its notices are ignored.
std::shared_ptr<ui::TableView>
HVTableViewController::tableViewForFetchedResultsController(const store::FetchedResultsController& controller) {
    if (&controller == fetchedResultsController_.get())
        return tableView_;
    if (&controller == searchFetchedResultsController_.get())
        return searchTableView_;
    return nullptr;
}

// Null for anything out of range, so callers may pass a path that has gone stale: in a section of
// 3 objects, row 3 gives null. Negative values are refused before the unsigned conversion, which
// would turn them into huge indexes.
store::ObjectPtr HVTableViewController::objectAtIndexPath(const ui::TableView& table, ui::IndexPath path) {
    auto controller = fetchedResultsControllerForTableView(table);
    if (!controller || path.section < 0 || path.row < 0)
        return nullptr;
    const auto& sections = controller->sections();
    auto section = static_cast<std::size_t>(path.section);
    if (section >= sections.size() || static_cast<std::size_t>(path.row) >= sections[section].numberOfObjects())
        return nullptr;
    return controller->objectAtIndexPath({section, static_cast<std::size_t>(path.row)});
}

// Each controller is dropped before its table reloads, so that the table's questions lead to a new
// fetch. A table outside the view hierarchy isn't reloaded; searchBarCancelButtonClicked() makes
// up for that when it brings the main table back.
void HVTableViewController::reload() {
    fetchedResultsController_.reset();
    if (tableView_ && tableView_->superview())
        tableView_->reloadData();
    searchFetchedResultsController_.reset();
    if (searchTableView_ && searchTableView_->superview())
        searchTableView_->reloadData();
}

// MARK: Views

void HVTableViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    if (!placeholder_)
        placeholder_ = placeholderWithsize({40, 40}, gfx::Color::clear());
    createDefaultTableViews();
}

// Both tables come from here, so they look alike. The stored row height is applied, which is how a
// height set before the tables exist still reaches them.
std::shared_ptr<ui::TableView> HVTableViewController::makeTable(const gfx::Rect& frame) const {
    auto table = std::make_shared<ui::TableView>(frame, ui::TableViewStyle::Plain);
    table->setBackgroundColor(gfx::Color::clear());
    table->setBackgroundView(nullptr);
    table->setRowHeight(rowHeight_);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setSectionIndexMinimumDisplayRowCount(IndexMinimumDisplayRowCount);
    return table;
}

// Can be called again after the display flags change: existing tables are kept, while the header
// and its rows are thrown away and rebuilt.
void HVTableViewController::createDefaultTableViews() {
    auto main = mainView();
    auto content = main ? main->contentView() : nullptr;
    // The table takes over the frame of the content it replaces; without content it fills the
    // view, and without a view it starts empty.
    gfx::Rect frame = content ? content->frame() : (view() ? view()->bounds() : gfx::Rect{});
    if (!tableView_) {
        auto table = makeTable(frame);
        table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        table->setContentInset({});
        if (auto d = design()) {
            table->sectionIndexBackgroundColor = colorMiddle(d->headerBgColor()).withAlpha(0.5);
            table->sectionIndexColor = color(d->headerTxtColor());
        }
        tableViewInsets_ = table->contentInset();
        if (main) {
            if (content) {
                // Inserted before the old content is removed, because that content marks the place
                // in the stacking order.
                main->insertSubviewAbove(table, content.get());
                content->removeFromSuperview();
            } else {
                main->addSubview(table);
            }
            main->setContentView(table);
        }
        tableView_ = table;
    }
    if (!searchTableView_) {
        // Only created here; swapTables() puts it into the main view when a search begins.
        searchTableView_ = makeTable(tableView_->frame());
        searchTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                               ui::Autoresizing::FlexibleHeight);
    }

    searchBar_.reset();
    addCell_.reset();
    allCell_.reset();
    // Detached only if it is this screen's own header, so a header put on the table by other code
    // stays.
    if (headerView_ && tableView_->tableHeaderView() == headerView_)
        tableView_->setTableHeaderView(nullptr);
    headerView_.reset();
    if (allowSearch_ || displayAddCell_ || displayAllCell_) {
        double width = tableView_->bounds().width();
        auto header = std::make_shared<ui::View>(gfx::Rect{0, 0, width, 0});
        header->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        header->setBackgroundColor(gfx::Color::clear());
        double y = 0;
        // Puts a row under those already placed. With all three shown, the search bar is at 0, the
        // add row at 44 and the all row at 88, and the header ends up 132 high; a row left out
        // takes no space.
        auto place = [&](const std::shared_ptr<ui::View>& row) {
            row->setFrame({0, y, width, HeaderRowHeight});
            row->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
            header->addSubview(row);
            y += HeaderRowHeight;
        };
        if (allowSearch_) {
            auto bar = std::make_shared<ui::SearchBar>();
            bar->setDelegate(std::shared_ptr<ui::SearchBarDelegate>(self(), this));
            bar->setPlaceholder(fnd::localizedString("global_search"));
            // The design's colour wins over the configured one; with neither, the bar keeps its
            // own tint.
            if (auto d = design())
                bar->setTintColor(colorEnd(d->headerBgColor()));
            else if (auto config = services()->config(); config && config->briefsBackgroundColor())
                bar->setTintColor(color(*config->briefsBackgroundColor()));
            place(bar);
            searchBar_ = bar;
        }
        if (displayAddCell_) {
            auto add = std::make_shared<HVTableViewAddCell>();
            place(add);
            addCell_ = add;
        }
        if (displayAllCell_) {
            auto all = std::make_shared<HVTableViewAllCell>();
            if (auto d = design())
                all->setDesign(*d);
            place(all);
            allCell_ = all;
        }
        // The final height is known only after the last row, and is set before the table receives
        // the header so that it meets it at full size.
        header->setFrame({0, 0, width, y});
        tableView_->setTableHeaderView(header);
        headerView_ = header;
    }

    auto me = self();
    for (const auto& table : {tableView_, searchTableView_}) {
        // Connected last, with tables and header in place, since a table with a data source may
        // ask for rows and so start a fetch.
        table->setDataSource(std::shared_ptr<ui::TableViewDataSource>(me, this));
        table->setDelegate(std::shared_ptr<ui::TableViewDelegate>(me, this));
    }
}

void HVTableViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    // The search table gets its insets too, even while it isn't showing.
    for (const auto& table : {tableView_, searchTableView_})
        if (table)
            updateInsetsWithScrollView(*this, *table, tableViewInsets_);
}

void HVTableViewController::viewWillDisappear(bool animated) {
    HVViewController::viewWillDisappear(animated);
    // Ends editing anywhere under the root view, so that the keyboard doesn't outlast the screen.
    if (auto root = view())
        ui::endEditing(*root);
}

// MARK: Table

int HVTableViewController::numberOfSectionsInTableView(ui::TableView& table) {
    auto controller = fetchedResultsControllerForTableView(table);
    return controller ? static_cast<int>(controller->sections().size()) : 0;
}

int HVTableViewController::numberOfRowsInSection(ui::TableView& table, int section) {
    auto controller = fetchedResultsControllerForTableView(table);
    if (!controller || section < 0 || static_cast<std::size_t>(section) >= controller->sections().size())
        return 0;
    return static_cast<int>(controller->sections()[static_cast<std::size_t>(section)].numberOfObjects());
}

std::shared_ptr<ui::TableViewCell> HVTableViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                ui::IndexPath path) {
    std::string identifier = screenClassName();
    auto cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        // An explicit cell class wins over the cell to load, and the base cell is the fallback.
        // The expression yields a temporary string, which the const reference keeps alive to the
        // end of the block.
        const std::string& name = !cellClass_.empty()   ? cellClass_
                                  : !cellToLoad_.empty() ? cellToLoad_
                                                          : std::string("HVTableViewCell");
        cell = HVCellClassRegistry::make(name, ui::TableViewCellStyle::Subtitle, identifier);
        // Label colours are set once, when the cell is made; a reused cell comes back with them.
        std::optional<gfx::Color> textColor = contentTextColor();
        for (ui::Label* label : {&cell->textLabel(), cell->detailTextLabel()}) {
            if (!label)
                continue;
            label->setBackgroundColor(gfx::Color::clear());
            if (textColor)
                label->setTextColor(*textColor);
        }
    }
    // Runs for new and reused cells alike. An override has to set everything that differs between
    // rows, or a reused cell shows what its former row left behind.
    configureCell(table, *cell, path);
    return cell;
}

void HVTableViewController::configureCell(ui::TableView&, ui::TableViewCell&, ui::IndexPath) {}

void HVTableViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath) {
    // Comes after configureCell(), so a background set there is lost; a screen with coloured rows
    // has to override this method.
    cell.setBackgroundColor(gfx::Color::clear());
}

std::string HVTableViewController::titleForHeaderInSection(ui::TableView& table, int section) {
    auto controller = fetchedResultsControllerForTableView(table);
    if (!controller || section < 0 || static_cast<std::size_t>(section) >= controller->sections().size())
        return {};
    return controller->sections()[static_cast<std::size_t>(section)].name;
}

// Null exactly where heightForHeaderInSection() returns 0: without a key path or without a title.
// The two must keep the same conditions, or a header would lack room or leave a gap.
ui::ViewPtr HVTableViewController::viewForHeaderInSection(ui::TableView& table, int section) {
    if (sectionNameKeyPath_.empty())
        return nullptr;
    std::string text = titleForHeaderInSection(table, section);
    if (text.empty())
        return nullptr;
    auto header = std::make_shared<HVSectionHeaderView>();
    header->setText(text);
    header->setBgGradient(false);
    gfx::Size size = header->sizeThatFitsTableView(table);
    header->setFrame({0, 0, size.width, size.height});
    if (auto d = design()) {
        // An empty colour in the design leaves the header view's own colour in place.
        if (!d->headerBgColor().empty())
            header->setBackgroundColor(colorMiddle(d->headerBgColor()));
        if (!d->headerTxtColor().empty())
            header->setTextColor(color(d->headerTxtColor()));
    }
    return header;
}

std::optional<double> HVTableViewController::heightForHeaderInSection(ui::TableView& table, int section) {
    if (sectionNameKeyPath_.empty())
        return 0.0;
    std::string text = titleForHeaderInSection(table, section);
    if (text.empty())
        return 0.0;
    // A throwaway header with the same text is measured, so the height matches the view made
    // above. A height of 22.3 gives 23, while 22.0000001 becomes 22 in single precision and gains
    // no extra point.
    HVSectionHeaderView header;
    header.setText(text);
    // Single precision, raised to the next whole point.
    return static_cast<double>(std::ceil(static_cast<float>(header.sizeThatFitsTableView(table).height)));
}

std::vector<std::string> HVTableViewController::sectionIndexTitlesForTableView(ui::TableView& table) {
    auto controller = fetchedResultsControllerForTableView(table);
    std::vector<std::string> titles = controller ? controller->sectionIndexTitles() : std::vector<std::string>{};
    if (titles.empty())
        return titles;
    // The search entry goes in front only when there are titles, so a list without an index
    // doesn't get one just for the search. It moves every title down by one, which
    // sectionForSectionIndexTitle() undoes.
    if (allowSearch_)
        titles.insert(titles.begin(), ui::TableViewIndexSearch);
    return titles;
}

int HVTableViewController::sectionForSectionIndexTitle(ui::TableView& table, const std::string& title,
                                                       int index) {
    auto controller = fetchedResultsControllerForTableView(table);
    if (allowSearch_) {
        if (title == ui::TableViewIndexSearch) {
            // Scrolls to the very top, where the search bar is: with a top inset of 64 the offset
            // is -64. The -1 tells the table that no section belongs to this entry.
            table.setContentOffset({0, -optimalContentInsets(*this).top}, false);
            return -1;
        }
        // With the search entry first, the title after it is reported as index 1, but the
        // controller knows it as 0.
        --index;
    }
    if (!controller)
        return -1;
    // Held at zero or above, because a negative index would become a huge one in the unsigned
    // conversion.
    return static_cast<int>(controller->sectionForSectionIndexTitle(title, static_cast<std::size_t>(std::max(0, index))));
}

std::optional<ui::IndexPath> HVTableViewController::willSelectRowAtIndexPath(ui::TableView& table,
                                                                             ui::IndexPath path) {
    // Refuses a tap on the row already selected, so its selection isn't handled a second time.
    // With no row selected the comparison fails and the tap goes through.
    if (table.indexPathForSelectedRow() == path)
        return std::nullopt;
    return path;
}

void HVTableViewController::commitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                               ui::IndexPath path) {
    if (style != ui::TableViewCellEditingStyle::Delete)
        return;
    auto controller = fetchedResultsControllerForTableView(table);
    // Only the object is deleted; the row follows when the store reports the change to
    // controllerDidChangeObject(). Removing the row here as well would take it out twice. The
    // context isn't saved here.
    if (auto object = objectAtIndexPath(table, path); object && controller && controller->context())
        controller->context()->deleteObject(object);
}

// MARK: Following the store

void HVTableViewController::controllerWillChangeContent(store::FetchedResultsController& controller) {
    // Opens the batch that controllerDidChangeContent() closes. Both test reloadAfterChanges_, so
    // the flag must not change between them, or the begin and end calls no longer pair up.
    if (reloadAfterChanges_)
        return;
    if (auto table = tableViewForFetchedResultsController(controller))
        table->beginUpdates();
}

void HVTableViewController::controllerDidChangeSection(store::FetchedResultsController& controller,
                                                       const store::SectionInfo&, std::size_t index,
                                                       store::ResultsChange change) {
    auto table = reloadAfterChanges_ ? nullptr : tableViewForFetchedResultsController(controller);
    if (!table)
        return;
    int section = static_cast<int>(index);
    // Only insertion and deletion touch the table; other section changes are passed over.
    if (change == store::ResultsChange::Insert)
        table->insertSections({section}, ui::TableViewRowAnimation::Fade);
    else if (change == store::ResultsChange::Delete)
        table->deleteSections({section}, ui::TableViewRowAnimation::Fade);
}

void HVTableViewController::controllerDidChangeObject(store::FetchedResultsController& controller,
                                                      const store::ObjectPtr&,
                                                      std::optional<store::IndexPath> oldPath,
                                                      store::ResultsChange change,
                                                      std::optional<store::IndexPath> newPath) {
    auto table = reloadAfterChanges_ ? nullptr : tableViewForFetchedResultsController(controller);
    if (!table)
        return;
    switch (change) {
    case store::ResultsChange::Insert:
        if (newPath)
            table->insertRowsAtIndexPaths({uiPath(*newPath)}, ui::TableViewRowAnimation::Fade);
        break;
    case store::ResultsChange::Delete:
        if (oldPath)
            table->deleteRowsAtIndexPaths({uiPath(*oldPath)}, ui::TableViewRowAnimation::Fade);
        break;
    // A delete and an insert in the same batch. The table reads deletions by the positions before
    // the batch and insertions by those after it, so neither path needs correcting for the other.
    case store::ResultsChange::Move:
        if (oldPath)
            table->deleteRowsAtIndexPaths({uiPath(*oldPath)}, ui::TableViewRowAnimation::Fade);
        if (newPath)
            table->insertRowsAtIndexPaths({uiPath(*newPath)}, ui::TableViewRowAnimation::Fade);
        break;
    case store::ResultsChange::Update:
        // The old path is the right one, as reloads in a batch also refer to the rows as they were
        // before it.
        if (oldPath)
            table->reloadRowsAtIndexPaths({uiPath(*oldPath)}, ui::TableViewRowAnimation::None);
        break;
    }
}

void HVTableViewController::controllerDidChangeContent(store::FetchedResultsController& controller) {
    auto table = tableViewForFetchedResultsController(controller);
    if (!table)
        return;
    // With the flag set, the single changes were skipped and one full reload replaces them;
    // otherwise this ends the batch and the table applies it.
    if (reloadAfterChanges_)
        table->reloadData();
    else
        table->endUpdates();
}

// MARK: Search

void HVTableViewController::cancelPendingSearch() {
    // Invalidated and not just released, since the run loop may still hold the timer and would
    // fire it.
    if (searchTimer_) {
        searchTimer_->invalidate();
        searchTimer_.reset();
    }
}

void HVTableViewController::setSearchText(const std::string& text) {
    if (text == searchText_)
        return;
    searchText_ = text;
    // Each change of text drops the search still waiting, so that only the newest text is searched
    // for.
    cancelPendingSearch();
    std::size_t length = characterCount(text);
    // "abcd" has 4 characters and waits for the timer; "abcde" has 5 and is searched immediately.
    if (length > ShortSearchLength) {
        searchOp();
    } else if (length > 0) {
        // The callback is bound to the screen weakly, so a waiting search doesn't keep a closed
        // screen alive.
        searchTimer_ = fnd::RunLoop::main().addTimer(
            ShortSearchDelay, false, fnd::bindWeak(this, [](HVTableViewController& screen, fnd::Timer&) {
                // This timer has fired, so it is forgotten before the search and a later change of
                // text finds nothing to cancel.
                screen.searchTimer_.reset();
                screen.searchOp();
            }));
    } else {
        // An empty result without a fetch.
        searchFetchedResultsController_ =
            std::make_shared<HVFetchedResultsController>(store::FetchRequest(), managedObjectContext());
        if (searchTableView_)
            searchTableView_->reloadData();
    }
}

void HVTableViewController::searchOp() {
    // Matches the text anywhere in the value, ignoring case and accents: "cafe" finds "Café". Key
    // and text go in as arguments, so quotes in what the user typed aren't read as predicate
    // syntax.
    setSearchPredicate(store::Predicate::format("%K CONTAINS[cd] %@", fnd::Value(searchKey_),
                                                fnd::Value(searchText_)));
    // The new predicate only reaches the request; the old controller has to go for it to be used.
    // The call after this one is made for its effect, so the results are there before the table
    // reloads.
    searchFetchedResultsController_.reset();
    searchFetchedResultsController();
    if (searchTableView_)
        searchTableView_->reloadData();
}

void HVTableViewController::searchBarSetText(const std::string& text) {
    // The field itself: the bar would report the change as typing.
    if (auto bar = searchBar())
        bar->searchField().setText(text);
}

// The incoming table takes the frame, the place in the stacking order and the role of content view
// from the outgoing one. Does nothing without a main view.
void HVTableViewController::swapTables(const std::shared_ptr<ui::TableView>& from,
                                       const std::shared_ptr<ui::TableView>& to) {
    auto main = mainView();
    if (!main)
        return;
    to->setFrame(from->frame());
    main->insertSubviewAbove(to, from.get());
    from->removeFromSuperview();
    // The header is a single view shared by both tables, so the outgoing table lets go of it
    // before the other receives it.
    from->setTableHeaderView(nullptr);
    main->setContentView(to);
    to->setTableHeaderView(headerView_);
    updateInsetsWithScrollView(*this, *to, tableViewInsets_);
}

bool HVTableViewController::searchBarShouldBeginEditing(ui::SearchBar& bar) {
    // A search bar that isn't this screen's own may be edited freely, but starts no search here.
    if (&bar != searchBar().get())
        return true;
    auto main = mainView();
    // Swaps only while the main table is the content, so entering the field again during a search
    // leaves the search table where it is.
    if (main && tableView_ && main->contentView() == tableView_)
        swapTables(tableView_, searchTableView_);
    bar.setShowsCancelButton(true, true);
    setSearchText("");
    return true;
}

void HVTableViewController::textDidChange(ui::SearchBar& bar, const std::string& text) {
    if (&bar == searchBar().get())
        setSearchText(text);
}

void HVTableViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    if (&bar != searchBar().get())
        return;
    searchButtonClicked();
    bar.resignFirstResponder();
}

void HVTableViewController::searchBarTextDidEndEditing(ui::SearchBar& bar) {
    if (&bar != searchBar().get())
        return;
    // The cancel button stays usable once the keyboard has gone.
    std::weak_ptr<ui::SearchBar> weak = searchBar();
    // Posted to a later turn of the run loop, so that it comes after what the bar does to its
    // controls as editing ends. The bar is held weakly, as it may be gone by then.
    fnd::RunLoop::main().post([weak] {
        if (auto bar = weak.lock())
            for (const auto& subview : bar->subviews())
                if (auto control = std::dynamic_pointer_cast<ui::Control>(subview))
                    control->setEnabled(true);
    });
}

void HVTableViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    if (&bar != searchBar().get())
        return;
    bar.resignFirstResponder();
    // Swaps back only if the search table is in the main view. The last test rules out the case
    // where both pointers are null and so compare equal.
    if (searchTableView_ && searchTableView_->superviewPointer() == mainView().get() && mainView()) {
        swapTables(searchTableView_, tableView_);
        // The controller may have been dropped while the main table was out of the view, when
        // reload() passes it over; its rows are then fetched and shown now.
        if (!fetchedResultsController_) {
            fetchedResultsController();
            tableView_->reloadData();
        }
    }
    bar.setShowsCancelButton(false, true);
    // Cleared through the field, as in searchBarSetText(), so that it isn't reported as typing and
    // starts nothing.
    bar.searchField().setText("");
}
