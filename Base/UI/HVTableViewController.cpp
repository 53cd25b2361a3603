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
#include "Platform/Store/Context.h"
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
constexpr std::size_t ShortSearchLength = 4;

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        std::size_t length = fnd::utf8SequenceLength(text, i);
        i += length ? length : 1;
    }
    return count;
}

ui::IndexPath uiPath(const store::IndexPath& path) {
    return {static_cast<int>(path.section), static_cast<int>(path.row)};
}

} // namespace

HVTableViewController::HVTableViewController() {
    m_fetchRequest.fetchBatchSize = FetchBatchSize;
    m_fetchRequest.includesPendingChanges = true;
    m_searchFetchRequest.fetchBatchSize = FetchBatchSize;
    m_searchFetchRequest.fetchLimit = SearchFetchLimit;
    m_searchFetchRequest.includesPendingChanges = true;
}

HVTableViewController::~HVTableViewController() {
    cancelPendingSearch();
    // The tables may outlive the screen in a pending animation: they must not call back into it.
    for (const auto& table : {m_tableView, m_searchTableView})
        if (table) {
            table->setDataSource({});
            table->setDelegate({});
        }
}

std::shared_ptr<HVTableViewController> HVTableViewController::self() {
    return std::static_pointer_cast<HVTableViewController>(shared_from_this());
}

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
    if (name == m_entityName)
        return;
    m_entityName = name;
    m_fetchRequest.entityName = name;
    setSearchEntityName(name);
}

void HVTableViewController::setSearchEntityName(const std::string& name) {
    m_searchEntityName = name;
    m_searchFetchRequest.entityName = name;
}

void HVTableViewController::setPredicate(store::PredicatePtr predicate) {
    if (predicate == m_predicate)
        return;
    m_predicate = std::move(predicate);
    m_fetchRequest.predicate = m_predicate;
    updateCompoundPredicate();
}

void HVTableViewController::setSearchPredicate(store::PredicatePtr predicate) {
    if (predicate == m_searchPredicate)
        return;
    m_searchPredicate = std::move(predicate);
    updateCompoundPredicate();
}

void HVTableViewController::updateCompoundPredicate() {
    m_compoundPredicate = m_searchPredicate ? m_searchPredicate : m_predicate;
    m_searchFetchRequest.predicate = m_compoundPredicate;
}

void HVTableViewController::setSortDescriptors(std::vector<store::SortDescriptor> descriptors) {
    m_fetchRequest.sortDescriptors = std::move(descriptors);
}

void HVTableViewController::setSearchSortDescriptors(std::vector<store::SortDescriptor> descriptors) {
    m_searchFetchRequest.sortDescriptors = std::move(descriptors);
}

void HVTableViewController::setSectionNameKeyPath(const std::string& keyPath) {
    if (keyPath == m_sectionNameKeyPath)
        return;
    m_sectionNameKeyPath = keyPath;
    m_fetchedResultsController.reset();
}

std::string HVTableViewController::fetchedResultsControllerCacheName() const {
    return m_cacheName ? *m_cacheName : "cache" + screenClassName();
}

void HVTableViewController::setFetchedResultsControllerCacheName(const std::string& name) {
    if (m_cacheName == name)
        return;
    m_cacheName = name;
    m_fetchedResultsController.reset();
}

void HVTableViewController::setNumberOfCharForSectionIndexTitle(std::uint64_t count) {
    if (count == m_numberOfChar)
        return;
    m_numberOfChar = count;
    for (const auto& controller : {m_fetchedResultsController, m_searchFetchedResultsController})
        if (controller)
            controller->setNumberOfCharForSectionIndexTitle(static_cast<std::int64_t>(count));
}

void HVTableViewController::setRowHeight(double height) {
    m_rowHeight = height;
    for (const auto& table : {m_tableView, m_searchTableView})
        if (table)
            table->setRowHeight(height);
}

void HVTableViewController::setCellToLoad(const std::string& name) {
    // Cells are classes registered by name here: nothing is loaded until a cell is made.
    if (name.empty() || name == m_cellToLoad)
        return;
    m_cellToLoad = name;
}

std::shared_ptr<store::Context> HVTableViewController::managedObjectContext() {
    if (!m_context)
        m_context = services()->managedObjectContext();
    return m_context;
}

// MARK: Fetched results

std::shared_ptr<HVFetchedResultsController>
HVTableViewController::makeController(const store::FetchRequest& request, const std::string& sectionNameKeyPath,
                                      const std::string& cacheName) {
    auto controller = std::make_shared<HVFetchedResultsController>(request, managedObjectContext(),
                                                                   sectionNameKeyPath, cacheName);
    controller->setNumberOfCharForSectionIndexTitle(static_cast<std::int64_t>(m_numberOfChar));
    controller->setDelegate(std::shared_ptr<store::FetchedResultsDelegate>(self(), this));
    return controller;
}

bool HVTableViewController::fetch(HVFetchedResultsController& controller) {
    std::string error;
    bool fetched = controller.context() && controller.performFetch(&error);
    if (!fetched)
        fnd::log("{}", error.empty() ? std::string("No context to fetch from") : error);
    return fetched;
}

std::shared_ptr<HVFetchedResultsController> HVTableViewController::fetchedResultsController() {
    if (m_fetchedResultsController)
        return m_fetchedResultsController;
    m_fetchedResultsController =
        makeController(m_fetchRequest, m_sectionNameKeyPath, fetchedResultsControllerCacheName());
    return fetch(*m_fetchedResultsController) ? m_fetchedResultsController : nullptr;
}

std::shared_ptr<HVFetchedResultsController> HVTableViewController::searchFetchedResultsController() {
    if (m_searchFetchedResultsController)
        return m_searchFetchedResultsController;
    m_searchFetchedResultsController = makeController(m_searchFetchRequest, "", "");
    return fetch(*m_searchFetchedResultsController) ? m_searchFetchedResultsController : nullptr;
}

std::shared_ptr<HVFetchedResultsController>
HVTableViewController::fetchedResultsControllerForTableView(const ui::TableView& table) {
    if (&table == m_tableView.get())
        return fetchedResultsController();
    if (&table == m_searchTableView.get())
        return searchFetchedResultsController();
    return nullptr;
}

std::shared_ptr<ui::TableView>
HVTableViewController::tableViewForFetchedResultsController(const store::FetchedResultsController& controller) {
    if (&controller == m_fetchedResultsController.get())
        return m_tableView;
    if (&controller == m_searchFetchedResultsController.get())
        return m_searchTableView;
    return nullptr;
}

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

void HVTableViewController::reload() {
    m_fetchedResultsController.reset();
    if (m_tableView && m_tableView->superview())
        m_tableView->reloadData();
    m_searchFetchedResultsController.reset();
    if (m_searchTableView && m_searchTableView->superview())
        m_searchTableView->reloadData();
}

// MARK: Views

void HVTableViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    if (!m_placeholder)
        m_placeholder = placeholderWithsize({40, 40}, gfx::Color::clear());
    createDefaultTableViews();
}

std::shared_ptr<ui::TableView> HVTableViewController::makeTable(const gfx::Rect& frame) const {
    auto table = std::make_shared<ui::TableView>(frame, ui::TableViewStyle::Plain);
    table->setBackgroundColor(gfx::Color::clear());
    table->setBackgroundView(nullptr);
    table->setRowHeight(m_rowHeight);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setSectionIndexMinimumDisplayRowCount(IndexMinimumDisplayRowCount);
    return table;
}

void HVTableViewController::createDefaultTableViews() {
    auto main = mainView();
    auto content = main ? main->contentView() : nullptr;
    gfx::Rect frame = content ? content->frame() : (view() ? view()->bounds() : gfx::Rect{});
    if (!m_tableView) {
        auto table = makeTable(frame);
        table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        table->setContentInset({});
        if (auto d = design()) {
            table->sectionIndexBackgroundColor = colorMiddle(d->headerBgColor()).withAlpha(0.5);
            table->sectionIndexColor = color(d->headerTxtColor());
        }
        m_tableViewInsets = table->contentInset();
        if (main) {
            if (content) {
                main->insertSubviewAbove(table, content.get());
                content->removeFromSuperview();
            } else {
                main->addSubview(table);
            }
            main->setContentView(table);
        }
        m_tableView = table;
    }
    if (!m_searchTableView) {
        m_searchTableView = makeTable(m_tableView->frame());
        m_searchTableView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                               ui::Autoresizing::FlexibleHeight);
    }

    m_searchBar.reset();
    m_addCell.reset();
    m_allCell.reset();
    if (m_headerView && m_tableView->tableHeaderView() == m_headerView)
        m_tableView->setTableHeaderView(nullptr);
    m_headerView.reset();
    if (m_allowSearch || m_displayAddCell || m_displayAllCell) {
        double width = m_tableView->bounds().width();
        auto header = std::make_shared<ui::View>(gfx::Rect{0, 0, width, 0});
        header->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        header->setBackgroundColor(gfx::Color::clear());
        double y = 0;
        auto place = [&](const std::shared_ptr<ui::View>& row) {
            row->setFrame({0, y, width, HeaderRowHeight});
            row->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
            header->addSubview(row);
            y += HeaderRowHeight;
        };
        if (m_allowSearch) {
            auto bar = std::make_shared<ui::SearchBar>();
            bar->setDelegate(std::shared_ptr<ui::SearchBarDelegate>(self(), this));
            bar->setPlaceholder(fnd::localizedString("global_search"));
            if (auto d = design())
                bar->setTintColor(colorEnd(d->headerBgColor()));
            else if (auto config = services()->config(); config && config->briefsBackgroundColor())
                bar->setTintColor(color(*config->briefsBackgroundColor()));
            place(bar);
            m_searchBar = bar;
        }
        if (m_displayAddCell) {
            auto add = std::make_shared<HVTableViewAddCell>();
            place(add);
            m_addCell = add;
        }
        if (m_displayAllCell) {
            auto all = std::make_shared<HVTableViewAllCell>();
            if (auto d = design())
                all->setDesign(*d);
            place(all);
            m_allCell = all;
        }
        header->setFrame({0, 0, width, y});
        m_tableView->setTableHeaderView(header);
        m_headerView = header;
    }

    auto me = self();
    for (const auto& table : {m_tableView, m_searchTableView}) {
        table->setDataSource(std::shared_ptr<ui::TableViewDataSource>(me, this));
        table->setDelegate(std::shared_ptr<ui::TableViewDelegate>(me, this));
    }
}

void HVTableViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    for (const auto& table : {m_tableView, m_searchTableView})
        if (table)
            updateInsetsWithScrollView(*this, *table, m_tableViewInsets);
}

void HVTableViewController::viewWillDisappear(bool animated) {
    HVViewController::viewWillDisappear(animated);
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
        const std::string& name = !m_cellClass.empty()   ? m_cellClass
                                  : !m_cellToLoad.empty() ? m_cellToLoad
                                                          : std::string("HVTableViewCell");
        cell = HVCellClassRegistry::make(name, ui::TableViewCellStyle::Subtitle, identifier);
        std::optional<gfx::Color> textColor;
        if (auto d = design(); d && !d->contentTxtColor().empty())
            textColor = color(d->contentTxtColor());
        for (ui::Label* label : {&cell->textLabel(), cell->detailTextLabel()}) {
            if (!label)
                continue;
            label->setBackgroundColor(gfx::Color::clear());
            if (textColor)
                label->setTextColor(*textColor);
        }
    }
    configureCell(table, *cell, path);
    return cell;
}

void HVTableViewController::configureCell(ui::TableView&, ui::TableViewCell&, ui::IndexPath) {}

void HVTableViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath) {
    cell.setBackgroundColor(gfx::Color::clear());
}

std::string HVTableViewController::titleForHeaderInSection(ui::TableView& table, int section) {
    auto controller = fetchedResultsControllerForTableView(table);
    if (!controller || section < 0 || static_cast<std::size_t>(section) >= controller->sections().size())
        return {};
    return controller->sections()[static_cast<std::size_t>(section)].name;
}

ui::ViewPtr HVTableViewController::viewForHeaderInSection(ui::TableView& table, int section) {
    if (m_sectionNameKeyPath.empty())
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
        if (!d->headerBgColor().empty())
            header->setBackgroundColor(colorMiddle(d->headerBgColor()));
        if (!d->headerTxtColor().empty())
            header->setTextColor(color(d->headerTxtColor()));
    }
    return header;
}

std::optional<double> HVTableViewController::heightForHeaderInSection(ui::TableView& table, int section) {
    if (m_sectionNameKeyPath.empty())
        return 0.0;
    std::string text = titleForHeaderInSection(table, section);
    if (text.empty())
        return 0.0;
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
    if (m_allowSearch)
        titles.insert(titles.begin(), ui::TableViewIndexSearch);
    return titles;
}

int HVTableViewController::sectionForSectionIndexTitle(ui::TableView& table, const std::string& title,
                                                       int index) {
    auto controller = fetchedResultsControllerForTableView(table);
    if (m_allowSearch) {
        if (title == ui::TableViewIndexSearch) {
            table.setContentOffset({0, -optimalContentInsets(*this).top}, false);
            return -1;
        }
        --index;
    }
    if (!controller)
        return -1;
    return static_cast<int>(controller->sectionForSectionIndexTitle(title, static_cast<std::size_t>(std::max(0, index))));
}

std::optional<ui::IndexPath> HVTableViewController::willSelectRowAtIndexPath(ui::TableView& table,
                                                                             ui::IndexPath path) {
    if (table.indexPathForSelectedRow() == path)
        return std::nullopt;
    return path;
}

void HVTableViewController::commitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                               ui::IndexPath path) {
    if (style != ui::TableViewCellEditingStyle::Delete)
        return;
    auto controller = fetchedResultsControllerForTableView(table);
    if (auto object = objectAtIndexPath(table, path); object && controller && controller->context())
        controller->context()->deleteObject(object);
}

// MARK: Following the store

void HVTableViewController::controllerWillChangeContent(store::FetchedResultsController& controller) {
    if (m_reloadAfterChanges)
        return;
    if (auto table = tableViewForFetchedResultsController(controller))
        table->beginUpdates();
}

void HVTableViewController::controllerDidChangeSection(store::FetchedResultsController& controller,
                                                       const store::SectionInfo&, std::size_t index,
                                                       store::ResultsChange change) {
    auto table = m_reloadAfterChanges ? nullptr : tableViewForFetchedResultsController(controller);
    if (!table)
        return;
    int section = static_cast<int>(index);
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
    auto table = m_reloadAfterChanges ? nullptr : tableViewForFetchedResultsController(controller);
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
    case store::ResultsChange::Move:
        if (oldPath)
            table->deleteRowsAtIndexPaths({uiPath(*oldPath)}, ui::TableViewRowAnimation::Fade);
        if (newPath)
            table->insertRowsAtIndexPaths({uiPath(*newPath)}, ui::TableViewRowAnimation::Fade);
        break;
    case store::ResultsChange::Update:
        if (oldPath)
            table->reloadRowsAtIndexPaths({uiPath(*oldPath)}, ui::TableViewRowAnimation::None);
        break;
    }
}

void HVTableViewController::controllerDidChangeContent(store::FetchedResultsController& controller) {
    auto table = tableViewForFetchedResultsController(controller);
    if (!table)
        return;
    if (m_reloadAfterChanges)
        table->reloadData();
    else
        table->endUpdates();
}

// MARK: Search

void HVTableViewController::cancelPendingSearch() {
    if (m_searchTimer) {
        m_searchTimer->invalidate();
        m_searchTimer.reset();
    }
}

void HVTableViewController::setSearchText(const std::string& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    cancelPendingSearch();
    std::size_t length = characterCount(text);
    if (length > ShortSearchLength) {
        searchOp();
    } else if (length > 0) {
        std::weak_ptr<HVTableViewController> weak = self();
        m_searchTimer = fnd::RunLoop::main().addTimer(ShortSearchDelay, false, [weak](fnd::Timer&) {
            if (auto screen = weak.lock()) {
                screen->m_searchTimer.reset();
                screen->searchOp();
            }
        });
    } else {
        // An empty result without a fetch.
        m_searchFetchedResultsController =
            std::make_shared<HVFetchedResultsController>(store::FetchRequest(), managedObjectContext());
        if (m_searchTableView)
            m_searchTableView->reloadData();
    }
}

void HVTableViewController::searchOp() {
    setSearchPredicate(store::Predicate::format("%K CONTAINS[cd] %@", fnd::Value(m_searchKey),
                                                fnd::Value(m_searchText)));
    m_searchFetchedResultsController.reset();
    searchFetchedResultsController();
    if (m_searchTableView)
        m_searchTableView->reloadData();
}

void HVTableViewController::searchBarSetText(const std::string& text) {
    // The field itself: the bar would report the change as typing.
    if (auto bar = searchBar())
        bar->searchField().setText(text);
}

void HVTableViewController::swapTables(const std::shared_ptr<ui::TableView>& from,
                                       const std::shared_ptr<ui::TableView>& to) {
    auto main = mainView();
    if (!main)
        return;
    to->setFrame(from->frame());
    main->insertSubviewAbove(to, from.get());
    from->removeFromSuperview();
    from->setTableHeaderView(nullptr);
    main->setContentView(to);
    to->setTableHeaderView(m_headerView);
    updateInsetsWithScrollView(*this, *to, m_tableViewInsets);
}

bool HVTableViewController::searchBarShouldBeginEditing(ui::SearchBar& bar) {
    if (&bar != searchBar().get())
        return true;
    auto main = mainView();
    if (main && m_tableView && main->contentView() == m_tableView)
        swapTables(m_tableView, m_searchTableView);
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
    if (m_searchTableView && m_searchTableView->superviewPointer() == mainView().get() && mainView()) {
        swapTables(m_searchTableView, m_tableView);
        if (!m_fetchedResultsController) {
            fetchedResultsController();
            m_tableView->reloadData();
        }
    }
    bar.setShowsCancelButton(false, true);
    bar.searchField().setText("");
}
