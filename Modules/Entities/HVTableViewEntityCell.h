// The row of an entity list, for entities and categories alike: at the left the visit button over the
// colours of the row's categories, then the title and detail, at the right the icon with a count bubble or,
// in the list of the visit filter, a to-do checkbox. The list fills it; the cell lays it out and owns the
// pictures of its buttons.
#pragma once

#include "Base/UI/HVTableViewCell.h"
#include "Platform/Graphics/Color.h"

#include <memory>
#include <optional>
#include <string>

class HVCountImageView;
class HVVisitColorsView;
namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

class HVTableViewEntityCell : public HVTableViewCell {
public:
    explicit HVTableViewEntityCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Subtitle,
                                   std::string reuseIdentifier = {});

    const std::shared_ptr<HVVisitColorsView>& visitColorsView() const { return visitColorsView_; }
    const std::shared_ptr<HVCountImageView>& countImageView() const { return countImageView_; }
    std::shared_ptr<ui::Button> visitButton() const;
    std::shared_ptr<ui::ImageView> iconView() const;
    std::shared_ptr<ui::Label> countLabel() const;
    const std::shared_ptr<ui::Button>& checkboxButton() const { return checkboxButton_; }

    // The visit button shows "full", "half" or "empty", tinted with the icon colour when there is one.
    void fillVisitButton();
    void halfVisitButton();
    void emptyVisitButton();
    // The name of the visit picture shown last, "" before any.
    const std::string& visitImageName() const { return visitImageName_; }

    const std::optional<gfx::Color>& iconColor() const { return iconColor_; }
    // A different colour re-tints an existing checkbox.
    void setIconColor(std::optional<gfx::Color> color);
    void setCount(unsigned long count);

    bool isCheckboxDisplayed() const { return checkboxDisplayed_; }
    // The checkbox in the accessory place, or the icon and count again.
    void setCheckboxDisplayed(bool displayed);
    void check();
    void uncheck();

    void layoutSubviews() override;
    std::string className() const override { return "HVTableViewEntityCell"; }

private:
    void showVisitImage(const char* name);
    void tintCheckbox();

    std::shared_ptr<HVVisitColorsView> visitColorsView_;
    std::shared_ptr<HVCountImageView> countImageView_;
    std::shared_ptr<ui::Button> checkboxButton_;
    std::optional<gfx::Color> iconColor_;
    std::string visitImageName_;
    bool checkboxDisplayed_ = false;
};
