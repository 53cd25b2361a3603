// The list rows that carry an add-to-visit button at their left edge, with the title and detail centred as
// one block beside it, and their three variants: an item icon, a count bubble or a to-do toggle in the
// accessory place. The cells only display; the list that configures a row wires its buttons to its own
// actions and picks the visit image.
#pragma once

#include "Base/UI/HVTableViewCell.h"
#include "Platform/Graphics/Color.h"

#include <memory>
#include <optional>
#include <string>

class HVCountImageView;
namespace gfx {
class Image;
} // namespace gfx
namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

class HVTableViewVisitCell : public HVTableViewCell {
public:
    explicit HVTableViewVisitCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Subtitle,
                                  std::string reuseIdentifier = {});

    // Owned by the content view.
    std::shared_ptr<ui::Button> visitButton() const { return visitButton_.lock(); }
    const std::optional<gfx::Color>& iconColor() const { return iconColor_; }
    virtual void setIconColor(std::optional<gfx::Color> color) { iconColor_ = std::move(color); }

    // The button shows "full", "half" or "empty" (tinted with the icon colour when there is one) and is
    // made visible again.
    void fillVisitButton();
    void halfVisitButton();
    void emptyVisitButton();
    // The name of the visit image shown last ("full", "half", "empty"), "" before any.
    const std::string& visitImageName() const { return visitImageName_; }

    void layoutSubviews() override;
    std::string className() const override { return "HVTableViewVisitCell"; }

private:
    void showVisitImage(const char* name);

    std::weak_ptr<ui::Button> visitButton_;
    std::optional<gfx::Color> iconColor_;
    std::string visitImageName_;
    // The visit image set last and the tint it was made with.
    std::shared_ptr<gfx::Image> shownImage_;
    std::optional<gfx::Color> shownTint_;
};

// A visit row with the item's icon as its accessory, square at four fifths of the row's height; without an
// image the row has no accessory.
class HVTableViewVisitIconCell : public HVTableViewVisitCell {
public:
    explicit HVTableViewVisitIconCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Subtitle,
                                      std::string reuseIdentifier = {});
    const std::shared_ptr<ui::ImageView>& iconView() const { return iconView_; }

    void layoutSubviews() override;
    std::string className() const override { return "HVTableViewVisitIconCell"; }

private:
    std::shared_ptr<ui::ImageView> iconView_;
};

// A visit row with a count bubble as its accessory; an empty count text hides the number and its bubble.
class HVTableViewVisitCountCell : public HVTableViewVisitCell {
public:
    explicit HVTableViewVisitCountCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Subtitle,
                                       std::string reuseIdentifier = {});
    const std::shared_ptr<HVCountImageView>& countImageView() const { return countImageView_; }
    ui::Label& countLabel() const;
    void setCount(unsigned long count);

    void layoutSubviews() override;
    std::string className() const override { return "HVTableViewVisitCountCell"; }

private:
    std::shared_ptr<HVCountImageView> countImageView_;
};

// A visit row with a to-do toggle as its accessory: "to-do" normally, "done" selected.
class HVVisitToDoCell : public HVTableViewVisitCell {
public:
    explicit HVVisitToDoCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Subtitle,
                             std::string reuseIdentifier = {});
    const std::shared_ptr<ui::Button>& toDoButton() const { return toDoButton_; }
    // Tints the to-do images too; the colour already held changes nothing.
    void setIconColor(std::optional<gfx::Color> color) override;
    void selectToDoButton();
    void deselectToDoButton();

    void layoutSubviews() override;
    std::string className() const override { return "HVVisitToDoCell"; }

    // The toggle these rows and the conference rows carry: its images, tinted or not, and shown selected
    // ("done") or not ("to-do").
    static std::shared_ptr<ui::Button> makeToDoButton();
    static void tintToDoButton(ui::Button& button, const std::optional<gfx::Color>& color);
    static void showToDoButton(ui::Button& button, bool selected);

private:
    std::shared_ptr<ui::Button> toDoButton_;
};
