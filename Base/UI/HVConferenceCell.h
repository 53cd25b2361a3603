// The rows of the programme: a conference row (a faint band with the time range and the time until the
// start, the visit button at the left, name and room in the middle, the icon or a to-do toggle at the right)
// and a day row of the programme's home (weekday, day number, month and a count bubble). The cells only lay
// out and show; the lists fill them and own every action.
#pragma once

#include "Base/UI/HVTableViewVisitCell.h"

#include <memory>
#include <string>

class HVConference;
class HVCountImageView;
class HVEventInfo;
namespace ui {
class Button;
class ImageView;
class Label;
class View;
} // namespace ui

class HVConferenceCell : public HVTableViewVisitCell {
public:
    explicit HVConferenceCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Subtitle,
                              std::string reuseIdentifier = {});

    // Owned by the content view; not interactive.
    std::shared_ptr<ui::Button> hourButton() const { return hourButton_.lock(); }
    std::shared_ptr<ui::Button> offsetButton() const { return offsetButton_.lock(); }
    // The band at the top, over the two buttons as a faint tint; the lists colour it.
    std::shared_ptr<ui::View> lineView() const { return lineView_.lock(); }
    // Out of the tree until they become the accessory: the to-do button when its tag is not 0, else the icon
    // when it has an image.
    const std::shared_ptr<ui::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<ui::Button>& toDoButton() const { return toDoButton_; }

    // Also tints the to-do images; the colour already held changes nothing.
    void setIconColor(std::optional<gfx::Color> color) override;
    // The band of a session: its time range beside the hour icon and the time until it starts (now, in the
    // event's calendar) beside the offset icon; with a tint, both titles and the band take it.
    void showTimes(const HVConference& conference, const HVEventInfo* event, const std::shared_ptr<gfx::Image>& iconHour,
                   const std::shared_ptr<gfx::Image>& iconOffset, const std::optional<gfx::Color>& tint);
    void selectToDoButton();
    void deselectToDoButton();

    void layoutSubviews() override;
    std::string className() const override { return "HVConferenceCell"; }

private:
    void layoutBand();

    std::weak_ptr<ui::Button> hourButton_, offsetButton_;
    std::weak_ptr<ui::View> lineView_;
    std::shared_ptr<ui::ImageView> iconView_;
    std::shared_ptr<ui::Button> toDoButton_;
};

class HVConferenceDayCell : public HVTableViewCell {
public:
    // The identifier the programme's home dequeues its day rows with.
    static constexpr const char* ReuseIdentifier = "HVConferenceDayCellIdentifier";

    explicit HVConferenceDayCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                 std::string reuseIdentifier = ReuseIdentifier);

    std::shared_ptr<ui::Label> dayNameLabel() const { return dayNameLabel_.lock(); }
    std::shared_ptr<ui::Label> dayNumberLabel() const { return dayNumberLabel_.lock(); }
    std::shared_ptr<ui::Label> monthLabel() const { return monthLabel_.lock(); }
    std::shared_ptr<HVCountImageView> countImageView() const { return countImageView_.lock(); }
    ui::Label& countLabel() const;
    // The count's decimal text ("0" included); the bubble stays hidden until a count is set.
    void setCount(unsigned long count);

    void layoutSubviews() override;
    std::string className() const override { return "HVConferenceDayCell"; }

private:
    std::weak_ptr<ui::Label> dayNameLabel_, dayNumberLabel_, monthLabel_;
    std::weak_ptr<HVCountImageView> countImageView_;
};
