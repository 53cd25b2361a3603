// The notification centre: the messages the event received, newest first, without the hidden ones. A swipe
// to the right marks a row read or unread, a swipe to the left hides it; a tap marks it read and opens what
// it names through the menu.
#pragma once

#include "Base/UI/HVBiColorTableViewController.h"
#include "Platform/UI/SwipeTableViewCell.h"

class HVNotification;

class HVNotificationsViewController : public HVBiColorTableViewController, public ui::SwipeTableViewCellDelegate {
public:
    HVNotificationsViewController();

    const gfx::Color& tintColor() const { return tint_; }
    std::shared_ptr<HVNotification> notificationAtIndexPath(ui::IndexPath path);

    void viewDidLoad() override;
    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    // The rows keep their own colours.
    void willDisplayCell(ui::TableView&, ui::TableViewCell&, ui::IndexPath) override {}
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void didEndSwiping(ui::SwipeTableViewCell& cell, int state, ui::SwipeCellMode mode) override;

private:
    gfx::Color tint_;
};
