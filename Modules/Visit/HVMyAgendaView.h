// One page of the personal agenda's day strip: a calendar day as a 24-hour grid (a line and a label per hour,
// a dashed line per half hour), the day's events as boxes placed by their times and set side by side where
// they overlap, a translucent cover over the part of the day already past, a black line at the current time,
// and the date across the top.
#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/UI/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class HVDesign;
class HVEvent;
class HVMyAgendaEvent;
class HVMyAgendaEventButton;
namespace ui {
class Label;
}

class HVMyAgendaView : public ui::View {
public:
    // Where the grid lies on a page: its midnight line, the space under the next midnight line, the left
    // edges of the hour lines, the half-hour lines and the boxes.
    static constexpr double gridTop = 52, gridBottomMargin = 8, hourLineX = 40, halfHourLineX = 48, boxX = 44;

    explicit HVMyAgendaView(const ui::Rect& frame = {});

    std::size_t index() const { return index_; }
    void setIndex(std::size_t index) { index_ = index; }
    fnd::Date day() const { return day_; }
    fnd::Date dayEnd() const { return dayEnd_; }
    // The day shown (a midnight of the event's calendar): its end, the date label and the grid follow.
    void setDay(fnd::Date day);
    const std::vector<std::shared_ptr<HVMyAgendaEvent>>& events() const { return events_; }
    // The boxes of these events, by start date; an empty list leaves the page without boxes.
    void setEvents(std::vector<std::shared_ptr<HVMyAgendaEvent>> events);
    const std::vector<std::shared_ptr<HVMyAgendaEventButton>>& eventsButtons() const { return eventsButtons_; }
    const std::shared_ptr<HVDesign>& design() const { return design_; }
    void setDesign(std::shared_ptr<HVDesign> design) { design_ = std::move(design); }
    std::shared_ptr<ui::Label> dateLabel() const { return dateLabel_.lock(); }
    std::shared_ptr<ui::View> overlayView() const { return overlayView_.lock(); }
    std::shared_ptr<ui::View> nowView() const { return nowView_.lock(); }

    // Called with the tapped box.
    std::function<void(HVMyAgendaEventButton&)> onEventButtonTouchedBlock;

    // The y of a moment on this page's grid: the top for a moment not after the day's start, the bottom for
    // one at or after its end.
    double yCoordForDate(fnd::Date date) const;

    // The hour lines of the grid, from "00:00" to "24:00", each with its y.
    struct HourLine {
        std::string label;
        double y;
    };
    std::vector<HourLine> hourLines() const;

    void drawRect(gfx::Context& context, const ui::Rect& rect) override;
    void layoutSubviews() override;
    std::string className() const override { return "HVMyAgendaView"; }

    // The x and width of each box set side by side where they overlap, boxes given as (top, bottom) in their
    // order, on a page `width` wide.
    struct Column {
        double x, width;
    };
    static std::vector<Column> overlapColumns(const std::vector<std::pair<double, double>>& boxes, double width);

private:
    std::shared_ptr<HVEvent> runningEvent() const;

    std::size_t index_ = 0;
    fnd::Date day_, dayEnd_;
    std::vector<std::shared_ptr<HVMyAgendaEvent>> events_;
    std::vector<std::shared_ptr<HVMyAgendaEventButton>> eventsButtons_;
    std::shared_ptr<HVDesign> design_;
    std::weak_ptr<ui::Label> dateLabel_;
    std::weak_ptr<ui::View> overlayView_, nowView_;
};
