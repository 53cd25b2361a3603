/*
 * Lists stored notifications from a fetch that leaves out the hidden ones. viewDidLoad() describes
 * the fetch and the look, configureCell() fills a row from its notification, and the row height
 * comes from filling a cell and measuring it. Swipes and taps change the unread and hidden flags
 * of the notification itself; the table then follows, by a reload for a swipe that toggles unread
 * and through the fetch's predicate for a hidden row.
 */
#include "Modules/Entities/HVNotificationsViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVNotification.h"
#include "Base/UI/StringExtensions.h"
#include "Modules/Entities/HVNotificationTableViewCell.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableView.h"

namespace {

const gfx::Color darkText = gfx::Color::grey(0.2);

} // namespace

// The dark text colour serves as tint until viewDidLoad() finds a design, and stays when there is
// none.
HVNotificationsViewController::HVNotificationsViewController() : tint_(darkText) {
    setCellClass("HVNotificationTableViewCell");
    setAllowSearch(false);
}

// Null without a table, or when the object at the path is of another class; the callers here check
// for it and then do nothing.
std::shared_ptr<HVNotification> HVNotificationsViewController::notificationAtIndexPath(ui::IndexPath path) {
    auto table = tableView();
    return table ? std::dynamic_pointer_cast<HVNotification>(objectAtIndexPath(*table, path)) : nullptr;
}

void HVNotificationsViewController::viewDidLoad() {
    if (auto look = design())
        tint_ = look->accentColor();
    // The fetch is described before the base class's viewDidLoad() runs, so that anything it loads
    // there is already filtered and sorted.
    setEntityName("HVNotification");
    setPredicate(store::Predicate::format("hidden == NO"));
    setSortDescriptors({store::SortDescriptor("date", false)});
    setFetchedResultsControllerCacheName("");
    HVBiColorTableViewController::viewDidLoad();
    setTitle(fnd::localizedString("global_notifications"));
    if (auto main = mainView()) {
        // The picture is taken out of the view tree as well as forgotten by the main view;
        // otherwise it would still cover the white background set below.
        if (auto background = main->bgImageView())
            background->removeFromSuperview();
        main->setBgImageView(nullptr);
        main->setBackgroundColor(gfx::Color::white());
    }
    if (auto table = tableView()) {
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);
        table->setSeparatorColor(gfx::Color::grey(0.95));
    }
}

std::shared_ptr<ui::TableViewCell> HVNotificationsViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                      ui::IndexPath path) {
    auto cell = HVBiColorTableViewController::cellForRowAtIndexPath(table, path);
    // Drops any background view the base class gave the row, so that the plain colours show.
    cell->setBackgroundView(nullptr);
    return cell;
}

std::optional<double> HVNotificationsViewController::heightForRowAtIndexPath(ui::TableView& table,
                                                                             ui::IndexPath path) {
    // Calls the base class's version to get a cell filled with the real texts. A cell of another
    // class has no estimate, and the result is then empty.
    auto cell = std::dynamic_pointer_cast<HVNotificationTableViewCell>(
        HVBiColorTableViewController::cellForRowAtIndexPath(table, path));
    if (!cell)
        return std::nullopt;
    // The width is what counts, as the message wraps to it. The 50 is provisional, because the
    // estimate does not read the cell's height. The layout pass must come before the estimate, to
    // bring the content view to the new width.
    cell->setFrame({0, 0, table.bounds().width(), 50});
    cell->layoutIfNeeded();
    return cell->estimatedHeight();
}

// Cells can be reused, so both states of the row are written out in full, whether unread or read,
// dated or not; a value set for one case alone would linger from the previous row.
void HVNotificationsViewController::configureCell(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath path) {
    auto notification = notificationAtIndexPath(path);
    if (!notification)
        return;
    cell.setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    cell.setBackgroundColor(gfx::Color::clear());
    cell.setBackgroundView(nullptr);
    cell.textLabel().setText(notification->title());
    cell.textLabel().setTextColor(darkText);
    if (auto* detail = cell.detailTextLabel()) {
        detail->setText(notification->message());
        detail->setTextColor(darkText);
        detail->setLineBreakMode(gfx::LineBreakMode::WordWrap);
        // Zero means no limit on lines, as in the label that estimatedHeight() measures with; the
        // two must agree or the message is cut.
        detail->setNumberOfLines(0);
    }
    bool unread = notification->unreadValue();
    if (auto* row = dynamic_cast<HVNotificationTableViewCell*>(&cell)) {
        // A read row gets a clear picture rather than none, which keeps its title in line with the
        // unread rows.
        row->imageView().setImage(unread ? imageNamed("unreadIndicator", tint_)
                                         : imageNamed("readIndicator", gfx::Color::clear()));
        if (auto button = row->offsetButton()) {
            // Stays empty when the notification has no date, there is no event to give a calendar,
            // or no interval comes back. Setting it anyway clears the text of a reused row.
            std::string ago;
            auto running = event();
            if (auto date = notification->date(); date && running)
                ago = stringTimeIntervalSinceNowInCalendar(*date, running->calendar(), true,
                                                           fnd::Clock::current()->date())
                          .value_or("");
            button->setTitle(ago);
            button->setTitleColor(tint_);
            button->titleLabel().setShadowColor(gfx::Color::clear());
        }
    }
    // State 1 offers the opposite of the current flag, so an unread row reads "global_read".
    // didEndSwiping() goes by the mode and ignores the state's number: Switch toggles unread, Exit
    // hides.
    if (auto* swipe = dynamic_cast<ui::SwipeTableViewCell*>(&cell)) {
        swipe->setSwipeState(1, fnd::localizedString(unread ? "global_read" : "global_unread"), color("54C571"),
                             ui::SwipeCellMode::Switch);
        swipe->setSwipeState(2, "", std::nullopt, ui::SwipeCellMode::Switch);
        swipe->setSwipeState(3, fnd::localizedString("global_delete_short"), color("FF4444"),
                             ui::SwipeCellMode::Exit);
        swipe->setSwipeState(4, "", std::nullopt, ui::SwipeCellMode::Switch);
        swipe->defaultColor = gfx::Color::grey(0.95);
        swipe->contentView().setBackgroundColor(gfx::Color::white());
        // The controller must already be owned by a shared_ptr when rows are filled, since
        // shared_from_this() depends on it.
        swipe->setSwipeDelegate(std::dynamic_pointer_cast<ui::SwipeTableViewCellDelegate>(shared_from_this()));
    }
}

// The path is looked up when the swipe ends, not remembered from when the cell was filled, because
// rows may have moved since. A notification is found only through a table, so the table needs no
// second check below.
void HVNotificationsViewController::didEndSwiping(ui::SwipeTableViewCell& cell, int, ui::SwipeCellMode mode) {
    auto table = tableView();
    auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    auto notification = path ? notificationAtIndexPath(*path) : nullptr;
    if (!notification)
        return;
    if (mode == ui::SwipeCellMode::Switch) {
        notification->setUnreadValue(!notification->unreadValue());
        // Runs configureCell() again, which changes the indicator and the swipe's label to match
        // the new flag.
        table->reloadData();
    } else if (mode == ui::SwipeCellMode::Exit) {
        // The notification stays in the store; the flag makes it fail the "hidden == NO"
        // predicate.
        notification->setHiddenValue(true);
        // The list drops the row now rather than at the end of the run loop's turn.
        if (auto store = managedObjectContext())
            store->processPendingChanges();
    }
}

void HVNotificationsViewController::didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    auto notification = notificationAtIndexPath(path);
    if (!notification)
        return;
    // Done before the menu is asked for, so the row counts as read even when there is no menu to
    // open it.
    notification->setUnreadValue(false);
    if (auto menu = menuViewController())
        menu->goToNotification(notification, this);
}
