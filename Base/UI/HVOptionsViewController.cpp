/*
 * Shows a dictionary of option groups as a sectioned table and the results of a global search in a
 * second table. One controller is data source and delegate of both, so the table callbacks compare
 * the table's address to pick their data. refresh() turns the dictionary into optionsArray_, the
 * sorted sections against which optionAt() resolves index paths. Selecting a foldable group edits
 * the section's own list together with the table's rows, then tells the delegate. Option updates
 * are followed from viewWillAppear() to viewWillDisappear(), and the keyboard shrinks the content
 * view that holds both tables.
 */
#include "Base/UI/HVOptionsViewController.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVBeaconModule.h"
#include "Base/UI/HVOptionCell.h"
#include "Base/UI/HVOptionGroup.h"
#include "Base/UI/HVOptionsViewControllerDelegate.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/HVSectionHeaderView.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/Store/Context.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Keyboard.h"

#include <algorithm>
#include <numbers>

namespace {

// Shared by the root view, the options table and the section headers, so a header shows no edge
// against the rows, whose own background is clear.
const gfx::Color panelBackground = gfx::Color::grey(0.1);

// Used both to draw the subtitle and to measure it in heightForRowAtIndexPath(); with two
// different fonts the row heights would no longer fit the text.
const gfx::Font& subTitleFont() {
    static const gfx::Font bold = gfx::Font::namedOrSystem("HelveticaNeue-Bold", 10);
    return bold;
}

} // namespace

HVOptionsViewController::HVOptionsViewController() {
    // The event id is tested once, here: a controller made without one registers no keyboard
    // observers, so the keyboard neither resizes its content nor changes beacon monitoring through
    // it.
    if (!HVScreenServices::shared()->eventId())
        return;
    auto& center = fnd::NotificationCenter::defaultCenter();
    keyboardWillShow_ = center.addObserver(ui::KeyboardWillShowNotification, nullptr,
                                            [this](const fnd::Notification& n) { keyboardWillShow(n); });
    keyboardWillHide_ = center.addObserver(ui::KeyboardWillHideNotification, nullptr,
                                            [this](const fnd::Notification& n) { keyboardWillHide(n); });
}

HVOptionsViewController::~HVOptionsViewController() {
    // Delayed calls still waiting on the main run loop are aimed at this object, so they are
    // cancelled before it goes.
    fnd::RunLoop::main().cancelPreviousPerformRequests(this);
    if (context_ && contextObserver_)
        context_->removeObjectsDidChangeObserver(contextObserver_);
}

void HVOptionsViewController::setOptionsDictionary(std::shared_ptr<HVOptionsDictionary> dictionary) {
    // Compares the pointers, not the contents: setting the same dictionary again after adding a
    // group to it changes nothing on screen, and the new group appears at the next refresh().
    if (dictionary == dictionary_)
        return;
    dictionary_ = std::move(dictionary);
    refresh();
}

void HVOptionsViewController::setFrame(const gfx::Rect& frame) {
    // Stored before view() is called, because that call may load the view and loadView() reads
    // viewFrame_ for the root's frame.
    viewFrame_ = frame;
    auto v = view();
    v->setFrame(frame);
    v->setNeedsLayout();
    layoutView();
}

void HVOptionsViewController::refresh() {
    // Cleared even when there is no dictionary, which empties the table. Null and empty groups are
    // left out, so a section number is a place in optionsArray_ and not in the dictionary.
    optionsArray_.clear();
    if (dictionary_)
        for (const auto& [key, group] : *dictionary_)
            if (group && !group->options().empty())
                optionsArray_.push_back(group);
    // The map yields its groups in key order and a stable sort keeps that order among equal
    // priorities: a with 2, b with 1 and c with 2 come out as b, a, c.
    std::stable_sort(optionsArray_.begin(), optionsArray_.end(),
                     [](const auto& a, const auto& b) { return a->sort(*b) < 0; });
    // Before the view is loaded there is no table yet; the array is then ready for its first load.
    if (tableView_)
        tableView_->reloadData();
}

// Null for a path outside the current sections or rows. Rows are looked up in the group's live
// list, so the sub-options of an unfolded group count as rows of their own.
std::shared_ptr<HVOption> HVOptionsViewController::optionAt(ui::IndexPath path) const {
    if (path.section < 0 || static_cast<std::size_t>(path.section) >= optionsArray_.size())
        return nullptr;
    const auto& options = optionsArray_[static_cast<std::size_t>(path.section)]->options();
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= options.size())
        return nullptr;
    return options[static_cast<std::size_t>(path.row)];
}

// Searches by address through the sections and returns the cell of the first match. An option that
// is not listed gives null, as does a sub-option whose group is folded and which appears nowhere
// else.
std::shared_ptr<ui::TableViewCell> HVOptionsViewController::cellForEventOption(const HVOption* option) const {
    if (!tableView_)
        return nullptr;
    for (std::size_t section = 0; section < optionsArray_.size(); ++section) {
        const auto& options = optionsArray_[section]->options();
        for (std::size_t row = 0; row < options.size(); ++row)
            if (options[row].get() == option)
                return tableView_->cellForRowAtIndexPath({static_cast<int>(section), static_cast<int>(row)});
    }
    return nullptr;
}

void HVOptionsViewController::optionUpdate(const fnd::Notification& notification) {
    // The sender serves only as an address to compare with the listed options and is not
    // dereferenced, so an update from an option shown elsewhere simply finds no cell.
    auto cell = cellForEventOption(static_cast<const HVOption*>(notification.sender));
    if (!cell)
        return;
    // A cell was found, so tableView_ is set. The path is asked of the table again because
    // cellForEventOption() hands back only the cell.
    if (auto path = tableView_->indexPathForCell(*cell))
        tableView_->reloadRowsAtIndexPaths({*path}, ui::TableViewRowAnimation::None);
}

// MARK: View

gfx::Rect HVOptionsViewController::tableViewFrameWithMargin(double margin) const {
    gfx::Rect b = contentView_ ? contentView_->bounds() : gfx::Rect{};
    ui::EdgeInsets insets = optimalContentInsets(*this);
    // The insets count only at the top and bottom. Content of 300 by 600 with a top inset of 20
    // and a margin of 8 gives x 8, y 28, width 284 and height 600 - 16 - 20 = 564.
    return {b.x() + margin, b.y() + margin + insets.top, b.width() - 2 * margin,
            b.height() - 2 * margin - insets.top - insets.bottom};
}

void HVOptionsViewController::loadView() {
    gfx::Rect frame = viewFrame_;
    if (frame == gfx::Rect{}) {
        // The application frame: the screen below the status bar.
        auto& screen = ui::Screen::main();
        frame = screen.bounds();
        // The origin goes down by as much as the height shrinks, which keeps the bottom edge in
        // place: a bar of 20 on a screen of 568 gives y 20 and height 548.
        frame.origin.y += screen.statusBarHeight();
        frame.size.height -= screen.statusBarHeight();
    }
    auto root = std::make_shared<ui::View>(frame);
    root->setBackgroundColor(panelBackground);
    // The flexible left margin keeps the panel at a fixed width against its parent's right edge,
    // while its height follows the parent.
    root->setAutoresizingMask(ui::Autoresizing::FlexibleHeight | ui::Autoresizing::FlexibleLeftMargin);
    root->setClipsToBounds(true);
    setView(root);

    // A separate view inside the root, so that the keyboard can shrink the tables' area while the
    // root keeps its frame and background.
    contentView_ = std::make_shared<ui::View>(root->bounds());
    contentView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    root->addSubview(contentView_);

    // The pointers built from self share the controller's ownership but point at one of its
    // interface bases. shared_from_this() needs a controller already held by a shared_ptr, so the
    // view must not be loaded from the constructor.
    auto self = shared_from_this();
    searchBar_ = std::make_shared<ui::SearchBar>(gfx::Rect{0, 0, contentView_->bounds().width(), 44});
    searchBar_->setPlaceholder(fnd::localizedString("menu_global_search"));
    searchBar_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    searchBar_->setDelegate(std::shared_ptr<ui::SearchBarDelegate>(self, this));
    searchBar_->setBarTintColor(gfx::Color::black());
    searchBar_->setTintColor(gfx::Color::black());
    searchBar_->setShowsCancelButton(false);
    searchBar_->searchField().traits.autocorrection = false;
    searchBar_->searchField().traits.autocapitalizationType = ui::AutocapitalizationType::None;

    tableView_ = std::make_shared<ui::TableView>(tableViewFrameWithMargin(0), ui::TableViewStyle::Plain);
    tableView_->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, this));
    tableView_->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, this));
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    tableView_->setBackgroundColor(panelBackground);
    tableView_->setTableHeaderView(searchBar_);
    tableView_->setAccessibilityIdentifier("HVOptionsTable");

    // The results of the global search, brought forward by the search.
    searchTableView_ = std::make_shared<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Plain);
    searchTableView_->setBackgroundColor(gfx::Color::clear());
    searchTableView_->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, this));
    searchTableView_->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, this));
    searchTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                           ui::Autoresizing::FlexibleHeight);
    searchTableView_->layer().setCornerRadius(10);
    searchTableView_->setTableHeaderView(std::make_shared<ui::View>(gfx::Rect{}));
    searchTableView_->setTableFooterView(std::make_shared<ui::View>(gfx::Rect{}));
    searchTableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);
    searchTableView_->setSeparatorInset({0, 50, 0, 0});
    searchTableView_->setAccessibilityIdentifier("HVOptionsSearchTable");

    // Added first, the results lie beneath the options table, whose background covers them until
    // the order changes.
    contentView_->addSubview(searchTableView_);
    contentView_->addSubview(tableView_);
    layoutTables();
}

void HVOptionsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (!placeholder_)
        placeholder_ = placeholderWithsize({36, 36}, gfx::Color::clear());
}

void HVOptionsViewController::layoutTables() {
    if (!tableView_)
        return;
    // The search bar is this table's header and scrolls with it, so the table gets the whole area.
    tableView_->setFrame(tableViewFrameWithMargin(0));
    gfx::Rect search = tableViewFrameWithMargin(8);
    double bar = searchBar_->frame().height();
    // The results start below the bar. In content of 300 by 600 without insets, the margin of 8
    // and a bar of 44 give y 52 and height 584 - 44 = 540.
    searchTableView_->setFrame({search.x(), search.y() + bar, search.width(), search.height() - bar});
}

void HVOptionsViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // Both frames depend on the content insets, and the results also on the bar's height; the
    // autoresizing masks follow neither, so the frames are computed anew after a layout.
    layoutTables();
}

void HVOptionsViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // A null sender means updates from any option. Those sent while the panel was off screen were
    // missed, so refresh() follows and reloads everything; observing first leaves no gap between
    // the two.
    optionUpdate_ = fnd::NotificationCenter::defaultCenter().addObserver(
        HVOptionUpdateNotification, nullptr, [this](const fnd::Notification& n) { optionUpdate(n); });
    refresh();
}

void HVOptionsViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    if (auto selected = searchTableView_->indexPathForSelectedRow())
        searchTableView_->deselectRowAtIndexPath(*selected, true);
}

void HVOptionsViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    optionUpdate_.reset();
}

// MARK: Keyboard

void HVOptionsViewController::resizeContentView(const fnd::Notification& notification,
                                                const gfx::Rect& frame) {
    if (!contentView_)
        return;
    double duration = ui::keyboardAnimationDuration(notification);
    // The change keeps its own copy of the frame and only a weak hold on the content view, so it
    // relies neither on the caller's rectangle nor on the controller.
    std::weak_ptr<ui::View> weak = contentView_;
    auto change = [weak, frame] {
        if (auto content = weak.lock())
            content->setFrame(frame);
    };
    // Without a duration the frame is set at once, and the keyboard's animation options are not
    // read.
    if (duration == 0) {
        change();
        return;
    }
    ui::View::animate(duration, 0, ui::keyboardAnimationOptions(notification), change);
}

void HVOptionsViewController::keyboardWillShow(const fnd::Notification& notification) {
    // Done before the test for a content view, as is the restart in keyboardWillHide(), so that
    // monitoring is stopped and started again even when no view has been loaded.
    if (HVBeaconModule::exists())
        HVScreenServices::shared()->stopBeaconMonitoring();
    if (!contentView_)
        return;
    // The end frame is converted from window coordinates into the content view's own, where its y
    // is the distance from the content's top to the keyboard.
    gfx::Rect keyboard = contentView_->convertRectFrom(ui::keyboardEndFrame(notification), nullptr);
    gfx::Rect frame = contentView_->frame();
    // That distance becomes the height: a keyboard top at 352 leaves 352 points. The content's
    // origin stays put, so a second notification with a taller keyboard at 316 gives 316 and does
    // not add to the first cut.
    frame.size.height = keyboard.y();
    resizeContentView(notification, frame);
}

void HVOptionsViewController::keyboardWillHide(const fnd::Notification& notification) {
    if (HVBeaconModule::exists())
        HVScreenServices::shared()->startBeaconMonitoring();
    if (!contentView_)
        return;
    // Back to the root's full bounds, the frame loadView() gave the content, with no need to
    // remember how much the keyboard took.
    resizeContentView(notification, view()->bounds());
}

// MARK: Options table

int HVOptionsViewController::numberOfSectionsInTableView(ui::TableView& table) {
    if (&table == searchTableView_.get())
        return static_cast<int>(searchedItemsIds_.size());
    // A table that is neither of the two gets one section, for which numberOfRowsInSection()
    // answers 0.
    if (&table != tableView_.get())
        return 1;
    return static_cast<int>(optionsArray_.size());
}

int HVOptionsViewController::numberOfRowsInSection(ui::TableView& table, int section) {
    if (&table == searchTableView_.get())
        return section >= 0 && static_cast<std::size_t>(section) < searchedItemsIds_.size()
                   ? static_cast<int>(searchedItemsIds_[static_cast<std::size_t>(section)].size())
                   : 0;
    if (&table != tableView_.get() || section < 0 ||
        static_cast<std::size_t>(section) >= optionsArray_.size())
        return 0;
    // Counts the live list, so it changes as soon as didSelectRowAtIndexPath() inserts or erases
    // sub-options; the table's row updates must match it.
    return static_cast<int>(optionsArray_[static_cast<std::size_t>(section)]->options().size());
}

// Cells are reused, so whatever can differ between options is set here in both directions: full
// alpha as well as half, and an accessory view or none. Leaving out a branch would show a former
// row's state.
void HVOptionsViewController::configureCell(ui::TableViewCell& cell, const HVOption& option) const {
    cell.imageView().setContentMode(ui::ContentMode::ScaleAspectFit);
    cell.imageView().setImage(option.icon());
    cell.textLabel().setText(option.title());
    if (auto* detail = cell.detailTextLabel())
        detail->setText(option.subTitle());
    cell.setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell.setIndentationLevel(option.cellIndentationLevel());
    double alpha = option.isEnabled() ? 1.0 : 0.5;
    cell.imageView().setAlpha(alpha);
    cell.textLabel().setAlpha(alpha);
    cell.setUserInteractionEnabled(option.isEnabled());
    // Tested before the selection, so a group shows its triangle even when it is selected. The
    // triangle is turned by a quarter when the group is unfolded, as isFolded() stands at this
    // moment.
    if (auto* group = dynamic_cast<const HVOptionGroup*>(&option)) {
        auto triangle = std::make_shared<ui::ImageView>(imageNamed("disclosureTriangle"));
        if (!group->isFolded())
            triangle->setTransform(gfx::AffineTransform::rotation(std::numbers::pi / 2));
        triangle->setAccessibilityIdentifier(group->isFolded() ? "folded" : "unfolded");
        cell.setAccessoryView(triangle);
    } else if (option.isSelected()) {
        auto check = std::make_shared<ui::ImageView>(imageNamed("yes"));
        check->setAccessibilityIdentifier("selected");
        cell.setAccessoryView(check);
    } else {
        cell.setAccessoryView(nullptr);
    }
}

std::shared_ptr<ui::TableViewCell> HVOptionsViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                  ui::IndexPath path) {
    if (&table == searchTableView_.get())
        return searchCellForRowAtIndexPath(table, path);
    auto cell = table.dequeueReusableCellWithIdentifier(HVOptionCell::Identifier);
    if (!cell) {
        // Only a new cell is given its fonts, colours and selection style; configureCell() does
        // not touch them, so a reused cell still has them.
        cell = std::make_shared<HVOptionCell>();
        cell->textLabel().setTextColor(gfx::Color::white());
        cell->textLabel().setFont(gfx::Font::namedOrSystem("HelveticaNeue-Light", 16));
        if (auto* detail = cell->detailTextLabel()) {
            detail->setTextColor(gfx::Color::grey(1, 0.6));
            detail->setFont(subTitleFont());
            // Zero lines means no limit: the subtitle wraps, and heightForRowAtIndexPath() makes
            // the room for it.
            detail->setNumberOfLines(0);
        }
        cell->setIndentationWidth(IndentationWidth);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
        cell->setBackgroundColor(gfx::Color::clear());
    }
    if (&table == tableView_.get())
        if (auto option = optionAt(path))
            configureCell(*cell, *option);
    return cell;
}

std::optional<double> HVOptionsViewController::heightForRowAtIndexPath(ui::TableView& table,
                                                                       ui::IndexPath path) {
    auto option = &table == tableView_.get() ? optionAt(path) : nullptr;
    if (!option || option->subTitle().empty())
        return table.rowHeight();
    gfx::TextLayout layout(gfx::AttributedString(option->subTitle(), {{gfx::attr::Font, subTitleFont()}}),
                           table.bounds().width() - 40, 0);
    // The table's row height is the least a row gets. With a row height of 44, a subtitle measured
    // at 24 gives 52, while one measured at 12 gives 40 and is raised to 44.
    return std::max(layout.size().height + 28, table.rowHeight());
}

std::shared_ptr<HVSectionHeaderView> HVOptionsViewController::headerForSection(ui::TableView& table,
                                                                               int section) const {
    if (&table != tableView_.get() || section < 0 ||
        static_cast<std::size_t>(section) >= optionsArray_.size())
        return nullptr;
    const auto& title = optionsArray_[static_cast<std::size_t>(section)]->title();
    // No header view for an untitled group; heightForHeaderInSection() turns the null into a
    // height of 0.
    if (title.empty())
        return nullptr;
    auto header = std::make_shared<HVSectionHeaderView>();
    header->setText(title);
    header->setFont(gfx::Font::namedOrSystem("HelveticaNeue-Medium", 14));
    header->setTextMargins({16, 6});
    header->setTextAlignment(gfx::TextAlignment::Center);
    header->setBgGradient(false);
    header->setTextColor(gfx::Color::grey(2.0 / 3.0));
    header->setBackgroundColor(panelBackground);
    // Measured last, since the size depends on the text, font and margins set above.
    gfx::Size size = header->sizeThatFitsTableView(table);
    header->setFrame({0, 0, size.width, size.height});
    return header;
}

std::optional<double> HVOptionsViewController::heightForHeaderInSection(ui::TableView& table, int section) {
    if (&table == searchTableView_.get())
        return section == 0 ? 0.0 : 1.0; // a white line between two kinds
    // A header is built just to be measured, by the same method that supplies the one shown, so
    // the height always fits the view.
    auto header = headerForSection(table, section);
    if (!header)
        return 0.0;
    return header->frame().height();
}

std::optional<double> HVOptionsViewController::heightForFooterInSection(ui::TableView& table, int section) {
    // With three sections of results the headers are 0, 1, 1 high and the footers 1, 1, 0, so two
    // neighbouring kinds are parted by a grey line and then a white one, and nothing is drawn at
    // either end.
    if (&table == searchTableView_.get())
        return section + 1 == numberOfSectionsInTableView(table) ? 0.0 : 1.0; // over the white line, a grey one
    return 0.0;
}

ui::ViewPtr HVOptionsViewController::viewForHeaderInSection(ui::TableView& table, int section) {
    if (&table == searchTableView_.get()) {
        // Made for the first section too, where heightForHeaderInSection() gives it no room.
        auto line = std::make_shared<ui::View>(gfx::Rect{0, 0, table.bounds().width(), 1});
        line->setBackgroundColor(gfx::Color::white());
        return line;
    }
    return headerForSection(table, section);
}

ui::ViewPtr HVOptionsViewController::viewForFooterInSection(ui::TableView& table, int) {
    if (&table != searchTableView_.get())
        return nullptr;
    auto line = std::make_shared<ui::View>(gfx::Rect{0, 0, table.bounds().width(), 1});
    line->setBackgroundColor(gfx::Color::rgb(0.714, 0.718, 0.722));
    return line;
}

int HVOptionsViewController::indentationLevelForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    // The same level that configureCell() sets on the cell, so both ways of asking agree.
    auto option = &table == tableView_.get() ? optionAt(path) : nullptr;
    return option ? option->cellIndentationLevel() : 0;
}

bool HVOptionsViewController::shouldHighlightRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    if (&table != tableView_.get())
        return true;
    // A disabled option's row takes no touches.
    auto option = optionAt(path);
    return option && option->isEnabled();
}

std::optional<ui::IndexPath> HVOptionsViewController::willSelectRowAtIndexPath(ui::TableView& table,
                                                                               ui::IndexPath path) {
    // Selection follows the rule for highlighting: a disabled option, or a path without one, is
    // refused here and does not reach didSelectRowAtIndexPath().
    if (!shouldHighlightRowAtIndexPath(table, path))
        return std::nullopt;
    return path;
}

void HVOptionsViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    if (&table == searchTableView_.get()) {
        // A result does not stay selected; the tap is passed on only if the path still leads to an
        // object and there is a delegate.
        table.deselectRowAtIndexPath(path, true);
        auto object = searchedObjectAtIndexPath(path);
        auto d = delegate();
        if (object && d)
            d->didSelectSearchItem(*this, object);
        return;
    }
    if (&table != tableView_.get())
        return;
    auto option = optionAt(path);
    if (!option)
        return;
    // A reference to the group's own list, not a copy: sub-options put in here are still there
    // after refresh(), which reads the same lists.
    auto& options = optionsArray_[static_cast<std::size_t>(path.section)]->options();
    auto group = std::dynamic_pointer_cast<HVOptionGroup>(option);
    if (group) {
        // Copied, so that the rows and the count stay fixed while the section's list changes.
        const HVOptionList subOptions = *group->options();
        const int count = static_cast<int>(subOptions.size());
        std::vector<ui::IndexPath> rows;
        // Sub-options sit directly below their group: for a group in row 2 with 3 sub-options
        // these are rows 3, 4 and 5.
        for (int i = 1; i <= count; ++i)
            rows.push_back({path.section, path.row + i});
        auto at = options.begin() + path.row + 1;
        if (group->isFolded()) {
            // The list changes before the table is told, because the table asks
            // numberOfRowsInSection() during the update and must find the new count. The insertion
            // may move the list's storage, so the iterator is not used after it.
            options.insert(at, subOptions.begin(), subOptions.end());
            table.insertRowsAtIndexPaths(rows, ui::TableViewRowAnimation::Bottom);
            // Scrolls only as far as needed to show the last sub-option; with none, the target is
            // the group's own row.
            table.scrollToRowAtIndexPath({path.section, path.row + count}, ui::TableViewScrollPosition::None,
                                         true);
        } else {
            // The rows under the group stand for its sub-options; no more are taken than there are.
            auto end = at + std::min<std::ptrdiff_t>(count, options.end() - at);
            // Keeps the deleted rows equal to the erased options: with 3 sub-options but only 2
            // entries left below the group, rows is cut to 2.
            rows.resize(static_cast<std::size_t>(end - at));
            options.erase(at, end);
            table.deleteRowsAtIndexPaths(rows, ui::TableViewRowAnimation::Bottom);
        }
    }
    // Rows were added or removed only below the group, so the path still names the tapped row.
    table.deselectRowAtIndexPath(path, true);
    if (auto d = delegate())
        d->didSelectOption(*this, option);
    // The fold state is not changed in this method, only read. Reloading after the delegate's call
    // lets the triangle show whatever state the group has by then.
    if (group)
        table.reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::None);
}
