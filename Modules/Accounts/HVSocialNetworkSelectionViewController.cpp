/*
 * Lets the visitor pick a social network, connecting it first when its profile is not known yet.
 * The identities are made once with the screen and shared by the items it builds, so a profile
 * read for a row is found again at the next tap. didSelectRowAtIndexPath either chooses the row at
 * once or calls connect, which asks the identity for its profile; connected then restores the row
 * and selects the item or reports the failure.
 */
#include "Modules/Accounts/HVSocialNetworkSelectionViewController.h"

#include "Base/UI/HVSocialNetworkId.h"
#include "Base/UI/HVSocialNetworkItem.h"
#include "Base/UI/SmallControls.h"
#include "Modules/Accounts/HVAccountId.h"
#include "Modules/Accounts/HVSocialNetworkIds.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/TableView.h"

HVSocialNetworkSelectionViewController::HVSocialNetworkSelectionViewController()
    : facebookId_(socialNetworkIdForType(std::string(HVSocialNetworkType::Facebook))),
      twitterId_(socialNetworkIdForType(std::string(HVSocialNetworkType::Twitter))),
      linkedInId_(socialNetworkIdForType(std::string(HVSocialNetworkType::LinkedIn))),
      visitId_(socialNetworkIdForType(std::string(HVSocialNetworkType::VisitBadge))),
      xingId_(socialNetworkIdForType(std::string(HVSocialNetworkType::Xing))) {}

std::vector<std::shared_ptr<HVSelectableItem>>
HVSocialNetworkSelectionViewController::arrayWithSocialNetworkTypes(const std::vector<std::string>& types) const {
    std::vector<std::shared_ptr<HVSelectableItem>> items;
    // The items keep the order of `types`. A type without an identity still gets an item, with a
    // null one, and a tap on it is left to the base class.
    for (const auto& type : types) {
        std::shared_ptr<HVSocialNetworkId> identity;
        if (type == HVSocialNetworkType::Facebook)
            identity = facebookId_;
        else if (type == HVSocialNetworkType::LinkedIn)
            identity = linkedInId_;
        else if (type == HVSocialNetworkType::Twitter)
            identity = twitterId_;
        else if (type == HVSocialNetworkType::VisitBadge)
            identity = visitId_;
        else if (type == HVSocialNetworkType::Xing)
            identity = xingId_;
        items.push_back(std::make_shared<HVSocialNetworkItem>(type, identity));
    }
    return items;
}

void HVSocialNetworkSelectionViewController::viewDidLoad() {
    HVSelectionViewController::viewDidLoad();
    // The message, when there is one, takes the first section.
    const std::size_t section = message.empty() ? 0 : 1;
    for (const auto& item : items)
        if (auto network = std::dynamic_pointer_cast<HVSocialNetworkItem>(item)) {
            // The item needs the table and section its row is shown in; the section has to agree
            // with the message test in didSelectRowAtIndexPath.
            network->setTableView(tableView());
            network->setSection(section);
        }
}

void HVSocialNetworkSelectionViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    table.deselectRowAtIndexPath(path, true);
    // The message's section holds no choices. Without a message the networks themselves are in
    // section 0, so the section number alone does not decide.
    if (!message.empty() && path.section == 0)
        return;
    // The sign is tested before the cast, because -1 as std::size_t would be a huge number.
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= items.size())
        return;
    auto item = std::dynamic_pointer_cast<HVSocialNetworkItem>(items[static_cast<std::size_t>(path.row)]);
    auto identity = item ? item->socialNetworkId() : nullptr;
    // Covers both an item of another class and a network item without an identity: there is
    // nothing to connect.
    if (!identity) {
        HVSelectionViewController::didSelectRowAtIndexPath(table, path);
        return;
    }
    // Connected in this launch or an earlier one: chosen at once, nothing is asked of the network.
    if (!identity->userInfo().isNull()) {
        setSelectedItem(item);
        dismissModal();
        return;
    }
    connect(table, path, identity);
}

void HVSocialNetworkSelectionViewController::connect(ui::TableView& table, ui::IndexPath path,
                                                     const std::shared_ptr<HVSocialNetworkId>& identity) {
    auto cell = table.cellForRowAtIndexPath(path);
    // Remembered before the spinner takes its place, so that connected can put it back.
    ui::ViewPtr accessory = cell ? cell->accessoryView() : nullptr;
    if (cell) {
        cell->textLabel().setText(fnd::localizedFormat("social_connecting", identity->name()));
        auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
        spinner->startAnimating();
        cell->setAccessoryView(spinner);
    }
    // One connection at a time: the list takes no touch until it answers.
    table.setUserInteractionEnabled(false);
    // The screen is held weakly, so a slow log-in does not keep it alive after it is closed. The
    // identity is captured strongly and is still there to take in the answer.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    identity->getUserInfoWithCompletionHandler(
        [weak, path, identity, accessory](const fnd::Value&, std::optional<HVError> error) {
            if (auto screen = std::dynamic_pointer_cast<HVSocialNetworkSelectionViewController>(weak.lock()))
                screen->connected(path, identity, accessory, error);
        });
}

void HVSocialNetworkSelectionViewController::connected(ui::IndexPath path,
                                                       const std::shared_ptr<HVSocialNetworkId>& identity,
                                                       const ui::ViewPtr& accessory,
                                                       const std::optional<HVError>& error) {
    auto table = tableView();
    if (!table)
        return;
    // Undoes the lock set in connect. It has to come before the returns of the error branch, or
    // the list would stay dead after a failure.
    table->setUserInteractionEnabled(true);
    // The cell is looked up again by its path instead of being carried over from connect, as the
    // row may have no cell by now.
    if (auto cell = table->cellForRowAtIndexPath(path)) {
        cell->setAccessoryView(accessory);
        if (error)
            cell->textLabel().setText(identity->name());
    }
    // After a success the "connecting" text is not replaced by hand; reloading the row takes care
    // of it.
    table->reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::Fade);
    if (error) {
        // The visitor who cancelled already knows, so no alert is shown; the row is back as it was
        // and can be tapped again.
        if (HVSocialNetworkId::isCancelledError(error))
            return;
        auto alert = std::make_shared<HVAlertView>("", fnd::localizedFormat("social_connect_failed", identity->name()),
                                                   fnd::localizedString("global_ok"), std::vector<std::string>{});
        alert->show();
        return;
    }
    // Chosen, but the screen stays: the delegate hears of it when the screen goes.
    if (static_cast<std::size_t>(path.row) < items.size())
        setSelectedItem(items[static_cast<std::size_t>(path.row)]);
}
