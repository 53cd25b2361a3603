// The list cells every table shares: the base row with its favourite flag, a row with a count badge and a
// row with a switch.
#pragma once

#include "Platform/UI/SwipeTableViewCell.h"

#include <memory>
#include <string>

class HVCountImageView;
namespace ui {
class Label;
class Switch;
} // namespace ui

// The base of the list cells: small Helvetica texts, an image that keeps its aspect with air above and
// below, and the favourite flag the bi-colour tables colour by.
class HVTableViewCell : public ui::SwipeTableViewCell {
public:
    explicit HVTableViewCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                             std::string reuseIdentifier = {});
    bool favorite() const { return favorite_; }
    void setFavorite(bool favorite) { favorite_ = favorite; }

    void layoutSubviews() override;
    std::string className() const override { return "HVTableViewCell"; }

private:
    bool favorite_ = false;
};

// A row whose accessory is a count badge; the badge hides while the count text is empty.
class HVTableViewCountCell : public HVTableViewCell {
public:
    explicit HVTableViewCountCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                  std::string reuseIdentifier = {});
    std::shared_ptr<HVCountImageView> countImageView() const { return countImageView_; }
    ui::Label& countLabel() const;
    void setCount(unsigned long count);

    void layoutSubviews() override;
    std::string className() const override { return "HVTableViewCountCell"; }

private:
    std::shared_ptr<HVCountImageView> countImageView_;
};

// A row whose accessory is a switch; the screen that uses it reads and targets the switch.
class HVTableViewSwitchCell : public HVTableViewCell {
public:
    explicit HVTableViewSwitchCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                   std::string reuseIdentifier = {});
    std::shared_ptr<ui::Switch> switchButton() const { return switch_.lock(); }
    std::string className() const override { return "HVTableViewSwitchCell"; }

private:
    std::weak_ptr<ui::Switch> switch_;
};
