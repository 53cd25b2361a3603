// One row of the network selection list: a kind of identity ("fb", "card", "guest", ...) with its identity
// when the kind has one. A connected identity (one with a cached profile) shows the user's name and a log-out
// button; another shows the network's name.
#pragma once

#include "Base/UI/HVSelectableItem.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

class HVSocialNetworkId;
namespace ui {
class Button;
class TableView;
} // namespace ui

class HVSocialNetworkItem : public HVSelectableItem, public std::enable_shared_from_this<HVSocialNetworkItem> {
public:
    HVSocialNetworkItem() = default;
    HVSocialNetworkItem(std::string name, std::shared_ptr<HVSocialNetworkId> socialNetworkId);

    // The kind's type string.
    const std::string& name() const { return name_; }
    // Null for the kinds without an identity ("card", "guest", "badge").
    virtual std::shared_ptr<HVSocialNetworkId> socialNetworkId() const { return socialNetworkId_; }

    // The list showing the row, and the section of the identity rows in it.
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }
    std::size_t section() const { return section_; }
    void setSection(std::size_t section) { section_ = section; }

    std::optional<std::string> selectableItemTitle() const override;
    gfx::ImagePtr selectableItemIcon() const override;
    // The log-out button while the identity has a profile; made once, then reused.
    ui::ViewPtr selectableItemAccessoryView() const override;
    // The kind's colour, for its icon.
    std::optional<gfx::Color> selectableItemColor() const;
    const std::shared_ptr<ui::Button>& accessoryView() const { return accessoryView_; }

    // The log-out button: asks first.
    void logout();
    // The answer to the log-out question: anything but cancel logs the identity out, drops the networking
    // record made with its kind, and shows the row again without the button.
    void logoutQuestionDismissed(bool cancelled);

private:
    std::string name_;
    std::shared_ptr<HVSocialNetworkId> socialNetworkId_;
    std::weak_ptr<ui::TableView> tableView_;
    std::size_t section_ = 0;
    mutable std::shared_ptr<ui::Button> accessoryView_;
};
