/*
 * Draws one day of an agenda as a vertical hour grid, lays a box over it for each event and shades
 * the part of the day that has passed. yCoordForDate is the single mapping from time to height,
 * shared by the grid, the boxes and the current-time line, so they stay aligned at any zoom.
 * setDay fixes the span that mapping works in, setEvents rebuilds the boxes, and layoutSubviews
 * places them side by side where they overlap. setDay asks only for a redraw, so boxes follow a
 * new day at the next layout, such as the one setEvents requests.
 */
#include "Modules/Visit/HVMyAgendaView.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMyAgendaEvent.h"
#include "Base/UI/HVScreenServices.h"
#include "Modules/Visit/HVMyAgendaEventButton.h"
#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/Label.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const fnd::Calendar& fallbackCalendar() {
    // Made once, on first use, and serves whenever no event is running.
    static const fnd::Calendar calendar = fnd::Calendar::current();
    return calendar;
}

gfx::Font gridFont() {
    return gfx::Font::named("HelveticaNeue", 12).value_or(gfx::Font::system(12));
}

} // namespace

HVMyAgendaView::HVMyAgendaView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::white());
    // The grid is drawn again at each new height, as the agenda zooms.
    setContentMode(ui::ContentMode::Redraw);
    auto running = runningEvent();
    day_ = (running ? running->calendar() : fallbackCalendar()).date(fnd::DateComponents{}).value_or(fnd::Date());
    // Until setDay is called the day has no length, so yCoordForDate returns either the top or the
    // bottom of the grid.
    dayEnd_ = day_;

    auto overlay = std::make_shared<ui::View>();
    // The overlay and the line below lie over the event boxes, so both must let touches through.
    overlay->setUserInteractionEnabled(false);
    overlay->setBackgroundColor(gfx::Color::rgb(0.9, 0.9, 0.9, 0.3));
    addSubview(overlay);
    overlayView_ = overlay;
    auto now = std::make_shared<ui::View>();
    now->setUserInteractionEnabled(false);
    now->setBackgroundColor(gfx::Color::black());
    addSubview(now);
    nowView_ = now;
    auto label = std::make_shared<ui::Label>(ui::Rect{frame.x(), frame.y(), frame.width(), 44});
    label->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleBottomMargin);
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setBackgroundColor(gfx::Color::white());
    label->setTextColor(gfx::Color::black());
    addSubview(label);
    dateLabel_ = label;
}

std::shared_ptr<HVEvent> HVMyAgendaView::runningEvent() const {
    return HVScreenServices::shared()->event();
}

void HVMyAgendaView::setDay(fnd::Date day) {
    day_ = day;
    auto running = runningEvent();
    const fnd::Calendar& calendar = running ? running->calendar() : fallbackCalendar();
    // A calendar day is added instead of 24 hours, so a day with a clock change still ends at
    // midnight. The fixed 86400 seconds are only the fallback.
    dayEnd_ = calendar.dateByAdding(HVEventInfo::oneDayComponents(), day).value_or(day + 86400);
    if (auto label = dateLabel())
        label->setText(running ? running->dateFormatterDay().string(day) : std::string());
    setNeedsDisplay();
}

double HVMyAgendaView::yCoordForDate(fnd::Date date) const {
    const double height = bounds().height();
    // Dates outside the day are clamped to the grid's edges, so an event running past midnight
    // fills the day up to its edge.
    if (date.seconds <= day_.seconds)
        return gridTop;
    if (date.seconds >= dayEnd_.seconds)
        return height - gridBottomMargin;
    auto running = runningEvent();
    const fnd::Calendar& calendar = running ? running->calendar() : fallbackCalendar();
    auto parts = calendar.components(fnd::UnitHour | fnd::UnitMinute, date);
    // Uses the clock time, not the seconds elapsed, and ignores seconds: 18:45 gives 18.75, so
    // 18.75 / 24 = 0.78125 of the way down the grid.
    const double hours = parts.hour.value_or(0) + parts.minute.value_or(0) / 60.0;
    return gridTop + hours / 24.0 * (height - gridTop - gridBottomMargin);
}

std::vector<HVMyAgendaView::HourLine> HVMyAgendaView::hourLines() const {
    auto running = runningEvent();
    const fnd::Calendar& calendar = running ? running->calendar() : fallbackCalendar();
    auto parts = calendar.components(fnd::UnitYear | fnd::UnitMonth | fnd::UnitDay, day_);
    std::vector<HourLine> lines;
    // Runs through 24 to give 25 lines. Hour 24 stands for the next midnight, which yCoordForDate
    // clamps to the bottom edge.
    for (int hour = 0; hour <= 24; ++hour) {
        parts.hour = hour;
        char text[16];
        // Pads to two digits: 7 becomes "07:00".
        std::snprintf(text, sizeof text, "%.2d:00", hour);
        lines.push_back({text, yCoordForDate(calendar.date(parts).value_or(day_))});
    }
    return lines;
}

void HVMyAgendaView::drawRect(gfx::Context& context, const ui::Rect&) {
    const double width = bounds().width();
    const gfx::Color grey = gfx::Color::rgb(0.8, 0.8, 0.8, 1);
    const gfx::Font font = gridFont();
    context.setLineWidth(1);
    context.setLineDash({});
    for (const auto& line : hourLines()) {
        context.setStrokeColor(grey);
        context.strokeLine({hourLineX, line.y}, {width, line.y});
        context.setFillColor(gfx::Color::black());
        context.drawText(line.label, {4, line.y + 4}, font);
    }
    auto running = runningEvent();
    const fnd::Calendar& calendar = running ? running->calendar() : fallbackCalendar();
    auto parts = calendar.components(fnd::UnitYear | fnd::UnitMonth | fnd::UnitDay, day_);
    parts.minute = 30;
    // Half-hour lines are dotted and start at their own x. The dash is reset after the loop so
    // that it does not carry over to later drawing.
    context.setLineDash({1, 1});
    context.setStrokeColor(grey);
    for (int hour = 0; hour < 24; ++hour) {
        parts.hour = hour;
        const double y = yCoordForDate(calendar.date(parts).value_or(day_));
        context.strokeLine({halfHourLineX, y}, {width - 8, y});
    }
    context.setLineDash({});
}

void HVMyAgendaView::setEvents(std::vector<std::shared_ptr<HVMyAgendaEvent>> events) {
    // The old boxes leave the view before the list is cleared, since afterwards nothing here could
    // find them.
    for (const auto& box : eventsButtons_)
        box->removeFromSuperview();
    eventsButtons_.clear();
    // Sorted by start because overlapColumns gives earlier boxes the first pick of columns. Equal
    // starts keep their given order, and an event without a start sorts by the default date.
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
        return a->startDate().value_or(fnd::Date()).seconds < b->startDate().value_or(fnd::Date()).seconds;
    });
    events_ = std::move(events);
    std::optional<gfx::Color> boxColor, textColor;
    if (design_ && !design_->headerBgColor().empty())
        boxColor = colorMiddle(design_->headerBgColor());
    if (design_ && !design_->headerTxtColor().empty())
        textColor = colorMiddle(design_->headerTxtColor());
    for (const auto& shown : events_) {
        auto box = HVMyAgendaEventButton::make();
        box->setEvent(shown);
        // The block is stored in the box itself, so a strong pointer here would make the box keep
        // itself alive.
        std::weak_ptr<HVMyAgendaEventButton> weakBox = box;
        box->onTouchBlock = fnd::bindWeak(this, [weakBox](HVMyAgendaView& page) {
            auto touched = weakBox.lock();
            if (touched && page.onEventButtonTouchedBlock)
                page.onEventButtonTouchedBlock(*touched);
        });
        box->setBoxColor(boxColor);
        if (textColor)
            box->setTextColor(textColor);
        box->layer().setCornerRadius(4);
        box->layer().setBorderColor(gfx::Color::black());
        box->layer().setBorderWidth(1);
        box->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight |
                                 ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin);
        addSubview(box);
        eventsButtons_.push_back(box);
    }
    setNeedsDisplay();
    // The boxes have no frame yet; layoutSubviews gives them one.
    setNeedsLayout();
}

// Takes the top and bottom of each box and returns its left edge and width, in the same order. A
// box with no neighbour keeps the full width.
std::vector<HVMyAgendaView::Column> HVMyAgendaView::overlapColumns(const std::vector<std::pair<double, double>>& boxes,
                                                                  double width) {
    const double fullWidth = width - 48;
    std::vector<Column> columns(boxes.size(), Column{boxX, fullWidth});
    auto overlap = [&](std::size_t a, std::size_t b) {
        // Strict comparisons: a box ending at 100 and one starting at 100 do not overlap and can
        // both stay wide.
        return boxes[a].first < boxes[b].second && boxes[b].first < boxes[a].second;
    };
    std::vector<std::size_t> list;
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        list.clear();
        for (std::size_t j = 0; j < boxes.size(); ++j)
            if (overlap(j, b))
                list.push_back(j);
        // The list includes the box itself if it has any height, so a single entry means there is
        // nothing to share with.
        if (list.size() < 2)
            continue;
        // Two columns to begin with, plus, for the neighbour with the most, the later neighbours
        // that also overlap it. With three boxes all overlapping, one neighbour finds one more, so
        // 2 + 1 = 3.
        std::size_t columnsNeeded = 2;
        for (std::size_t m = 0; m < list.size(); ++m) {
            if (list[m] == b)
                continue;
            std::size_t after = 0;
            for (std::size_t n = m + 1; n < list.size(); ++n)
                if (list[n] != b && overlap(list[m], list[n]))
                    ++after;
            columnsNeeded = std::max(columnsNeeded, 2 + after);
        }
        // At least a point wide, so that the walk below always moves on, however many boxes overlap.
        const double columnWidth =
            std::max(1.0, static_cast<double>(std::floor(static_cast<float>(columns[b].width / double(columnsNeeded)))));
        double candidate = boxX;
        bool placed = false;
        // Walks right one column at a time to the first left edge no earlier neighbour holds. With
        // those three boxes, the first takes boxX, the second boxX + 90 and the third boxX + 180.
        while (candidate < width - 4) {
            bool taken = false;
            for (std::size_t j : list) {
                // The list is in ascending order, so everything from here on is not placed yet and
                // will have to give way in its turn.
                if (j == b)
                    break;
                if (columns[j].x == candidate) {
                    taken = true;
                    break;
                }
            }
            if (!taken) {
                placed = true;
                break;
            }
            candidate += columnWidth;
        }
        // If no column was free before the right edge, the box goes back to the first one.
        columns[b] = {placed ? candidate : boxX, columnWidth};
    }
    return columns;
}

void HVMyAgendaView::layoutSubviews() {
    const double width = bounds().width(), height = bounds().height();
    std::vector<std::pair<double, double>> spans;
    for (const auto& box : eventsButtons_) {
        const auto& shown = box->event();
        // A missing start or end counts as the start of the day, at the top of the grid.
        const double top = yCoordForDate(shown->startDate().value_or(day_));
        const double bottom = yCoordForDate(shown->endDate().value_or(day_));
        spans.emplace_back(top, bottom);
    }
    const auto columns = overlapColumns(spans, width);
    // Spans, columns and boxes share one index, so the boxes must not be reordered between these
    // loops.
    for (std::size_t i = 0; i < eventsButtons_.size(); ++i)
        eventsButtons_[i]->setFrame({columns[i].x, spans[i].first, columns[i].width, spans[i].second - spans[i].first});

    auto overlay = overlayView();
    auto line = nowView();
    const fnd::Date now = fnd::Clock::current()->date();
    if (overlay && line) {
        // Three cases: a day still to come has no shade and no line, the current day is shaded
        // down to now with the line there, and a past day is shaded in full.
        if (now.seconds < day_.seconds) {
            overlay->setFrame({});
            line->setHidden(true);
        } else if (now.seconds <= dayEnd_.seconds) {
            const double y = yCoordForDate(now);
            overlay->setFrame({hourLineX, gridTop, width - hourLineX, y - gridTop});
            line->setHidden(false);
            line->setFrame({hourLineX, y, width - hourLineX, 2});
        } else {
            overlay->setFrame({hourLineX, gridTop, width - hourLineX, height - gridTop - gridBottomMargin});
            line->setHidden(true);
        }
        // Boxes are added after these views and would cover them. The order of the calls sets the
        // stacking: shade, then line, then the date label on top.
        bringSubviewToFront(overlay.get());
        bringSubviewToFront(line.get());
    }
    if (auto label = dateLabel())
        bringSubviewToFront(label.get());
}
