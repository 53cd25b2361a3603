/*
 * Runs a modal table in which one tap chooses an item. Loading builds the table and makes the
 * screen its data source and delegate; a tap stores the item in selectedItem_ and starts the
 * dismissal, and viewDidDisappear passes the choice to the delegate. A choice already present when
 * the screen appears takes the same way out. Whether message is empty decides the section layout,
 * so the row functions ask isMessageSection before they index items.
 */
#include "Base/UI/HVSelectionViewController.h"

#include "Base/UI/TableViewCellHeight.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/ImageView.h"

namespace {

constexpr double RowHeight = 44;

gfx::Font messageFont() {
    return gfx::Font::named("HelveticaNeue", 12).value_or(gfx::Font::system(12));
}

} // namespace

HVSelectionViewController::~HVSelectionViewController() {
    items.clear();
}

void HVSelectionViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    auto main = mainView();
    auto content = main ? main->contentView() : view();
    auto table = std::make_shared<ui::TableView>(content->bounds(), ui::TableViewStyle::Grouped);
    table->setRowHeight(RowHeight);
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table->setBackgroundColor(gfx::Color::clear());
    table->setBackgroundView(nullptr);
    auto me = fnd::sharedSelf(this);
    // Both pointers share ownership with me and merely point at another base of this object. A
    // shared_ptr built from this alone would start a second count and destroy the screen twice.
    table->setDataSource(std::shared_ptr<ui::TableViewDataSource>(me, this));
    table->setDelegate(std::shared_ptr<ui::TableViewDelegate>(me, this));
    content->addSubview(table);
    // Held weakly: the view hierarchy owns the table, and tableView() gives null once it is gone.
    tableView_ = table;
    // The starting insets, taken before layout; viewDidLayoutSubviews passes them on unless
    // setTableViewInsets has replaced them.
    tableViewInsets_ = table->contentInset();
}

void HVSelectionViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    if (auto table = tableView())
        updateInsetsWithScrollView(*this, *table, tableViewInsets_);
}

void HVSelectionViewController::viewDidAppear(bool animated) {
    HVViewController::viewDidAppear(animated);
    // Chosen while something else covered the screen. On the next turn: the screen that covered it may still
    // be on its way out.
    if (selectedItem_) {
        fnd::RunLoop::main().post(fnd::bindWeak(this, &HVSelectionViewController::dismissModal));
    }
}

void HVSelectionViewController::viewDidDisappear(bool animated) {
    HVViewController::viewDidDisappear(animated);
    if (!selectedItem_ || told_)
        return;
    // Set before the call, so a second disappearance during the callback cannot report again. It
    // is never reset: one screen object reports at most one choice, and if the delegate is gone by
    // now the choice is not kept for a later one.
    told_ = true;
    if (auto listener = delegate.lock())
        listener->selectionViewControllerDidSelectItem(*this, selectedItem_);
}

int HVSelectionViewController::numberOfRowsInSection(ui::TableView&, int section) {
    // With a message and three items, section 0 has one row and section 1 has three; without the
    // message, section 0 has the three.
    return isMessageSection(section) ? 1 : static_cast<int>(items.size());
}

std::shared_ptr<ui::TableViewCell> HVSelectionViewController::cellForRowAtIndexPath(ui::TableView&,
                                                                                    ui::IndexPath path) {
    // A new cell for each request, so no text, icon or accessory is left over from another row.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default);
    if (isMessageSection(path.section)) {
        cell->textLabel().setText(message);
        cell->textLabel().setFont(messageFont());
        // Zero means no line limit, so a long message wraps; heightForRowAtIndexPath measures it
        // with the same font to make room.
        cell->textLabel().setNumberOfLines(0);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        return cell;
    }
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= items.size())
        return cell;
    const auto& item = items[static_cast<std::size_t>(path.row)];
    if (!item)
        return cell;
    if (auto title = item->selectableItemTitle())
        cell->textLabel().setText(*title);
    if (auto icon = item->selectableItemIcon())
        cell->imageView().setImage(icon);
    if (auto accessory = item->selectableItemAccessoryView()) {
        // The row number lets a button in the accessory know its row.
        accessory->setTag(path.row);
        cell->setAccessoryView(accessory);
    }
    return cell;
}

std::optional<double> HVSelectionViewController::heightForRowAtIndexPath(ui::TableView& table,
                                                                       ui::IndexPath path) {
    if (!isMessageSection(path.section))
        return std::nullopt;
    return heightCellStyle(table, ui::TableViewCellStyle::Default, message, messageFont());
}

void HVSelectionViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    // Comes before the check so that a tapped row does not stay highlighted, whichever section it
    // is in.
    table.deselectRowAtIndexPath(path, true);
    if (isMessageSection(path.section) || path.row < 0 || static_cast<std::size_t>(path.row) >= items.size())
        return;
    // A null item closes the screen as well, but viewDidDisappear then finds no choice and tells
    // nobody.
    selectedItem_ = items[static_cast<std::size_t>(path.row)];
    dismissModal();
}
