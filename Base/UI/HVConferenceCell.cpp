/*
 * Builds and lays out the programme's two row types. The conference row creates its band once in
 * the constructor, is filled through showTimes, and places everything again on each layout pass:
 * first the accessory is chosen, then the base class sizes the content view, then the band and the
 * texts are fitted to the width that is left. The views in the content view are held weakly, so
 * the code checks most of them before use. The day row sets its frames once, and its layout pass
 * only decides on the count bubble.
 */
#include "Base/UI/HVConferenceCell.h"

#include "Base/Model/HVConference.h"
#include "Base/Model/HVEventInfo.h"
#include "Base/UI/SmallControls.h"
#include "Base/UI/StringExtensions.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Graphics/Integral.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <fmt/format.h>

#include <cmath>

namespace {

// The band buttons are 15 high and start at y 2, so they end at 17 and a band of 19 leaves the
// same 2 points below them.
constexpr double VisitButtonX = 4, VisitButtonSide = 20, BandHeight = 19;

// A missing label counts as one without text, since a cell style may have no detail label.
bool hasText(const ui::Label* label) {
    return label && !label->text().empty();
}

// A button of the band: an icon and a small text, shown only.
std::shared_ptr<ui::Button> bandButton(gfx::Rect frame, unsigned autoresizing, ui::ContentHorizontalAlignment alignment,
                                       ui::EdgeInsets imageInsets) {
    auto button = ui::Button::make(ui::ButtonType::Custom);
    button->setFrame(gfx::integral(frame));
    button->setUserInteractionEnabled(false);
    button->setAutoresizingMask(autoresizing);
    button->setContentHorizontalAlignment(alignment);
    button->titleLabel().setFont(gfx::Font::namedOrSystem("HelveticaNeue-Medium", 11));
    button->titleLabel().setLineBreakMode(gfx::LineBreakMode::TruncatingTail);
    button->setTitleEdgeInsets({2, 7, 0, 0});
    button->setImageEdgeInsets(imageInsets);
    button->imageView().setContentMode(ui::ContentMode::ScaleAspectFit);
    return button;
}

// The label's height within the room.
double measuredHeight(const ui::Label& label, double width, double height) {
    return sizeConstrainedToSize(label, {width, height}).height;
}

} // namespace

HVConferenceCell::HVConferenceCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : HVTableViewVisitCell(style, std::move(reuseIdentifier)) {
    const double w = bounds().width(), h = bounds().height();
    // Only x and the size last: layoutSubviews reads them back from this frame and centres the
    // button again below the band.
    if (auto button = visitButton())
        button->setFrame(gfx::integral(
            gfx::Rect{VisitButtonX, (h - VisitButtonSide) / 2, VisitButtonSide, VisitButtonSide}));
    textLabel().setNumberOfLines(3);
    textLabel().setFont(gfx::Font::namedOrSystem("HelveticaNeue", 13));
    if (auto* detail = detailTextLabel())
        detail->setFont(gfx::Font::namedOrSystem("HelveticaNeue-Bold", 10));

    // The halves are cut from the cell's initial width: at 320 the hour runs from 2 to 160 and the
    // offset from 158 to 316. layoutBand repeats these numbers for the content view's width, so
    // change them in both places.
    auto hour = bandButton({2, 2, w / 2 - 2, 15},
                           ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleRightMargin |
                               ui::Autoresizing::FlexibleBottomMargin,
                           ui::ContentHorizontalAlignment::Left, {0, 2, 0, 0});
    hour->setAccessibilityLabel("hour");
    contentView().addSubview(hour);
    hourButton_ = hour;
    auto offset = bandButton({w / 2 - 2, 2, w / 2 - 2, 15},
                             ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleWidth |
                                 ui::Autoresizing::FlexibleBottomMargin,
                             ui::ContentHorizontalAlignment::Right, {0, 0, 0, 4});
    offset->setAccessibilityLabel("offset");
    contentView().addSubview(offset);
    offsetButton_ = offset;
    // Over the two buttons, as a faint tint.
    auto line = std::make_shared<ui::View>(gfx::integral(gfx::Rect{0, 0, w, BandHeight}));
    line->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleBottomMargin);
    line->setAlpha(0.05);
    line->setUserInteractionEnabled(false);
    contentView().addSubview(line);
    lineView_ = line;

    // Held strongly, unlike the band's views, because nothing else owns these two while they are
    // not the accessory.
    iconView_ = std::make_shared<ui::ImageView>();
    iconView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    toDoButton_ = HVVisitToDoCell::makeToDoButton();
}

void HVConferenceCell::setIconColor(std::optional<gfx::Color> color) {
    if (color == iconColor())
        return;
    HVTableViewVisitCell::setIconColor(color);
    // Without a colour the base class still records the change, but the to-do images keep their
    // last tint.
    if (color)
        HVVisitToDoCell::tintToDoButton(*toDoButton_, color);
}

void HVConferenceCell::selectToDoButton() {
    HVVisitToDoCell::showToDoButton(*toDoButton_, true);
}

void HVConferenceCell::deselectToDoButton() {
    HVVisitToDoCell::showToDoButton(*toDoButton_, false);
}

void HVConferenceCell::layoutSubviews() {
    // The accessory is a square of four fifths of the row's height: 64 points in a row of 80.
    const double side = 0.8 * bounds().height();
    // A tag other than 0 puts the to-do button ahead of the icon even when the icon has an image.
    // The accessory is replaced only when it differs, so repeated passes leave it alone.
    if (toDoButton_->tag() != 0) {
        toDoButton_->setFrame({0, 0, side, side});
        if (accessoryView() != toDoButton_)
            setAccessoryView(toDoButton_);
    } else if (iconView_->image()) {
        iconView_->setFrame({0, 0, side, side});
        if (accessoryView() != iconView_)
            setAccessoryView(iconView_);
    } else if (accessoryView()) {
        setAccessoryView(nullptr);
    }
    // The plain cell's layout: the texts are placed here, under the band, not as the visit rows place them.
    HVTableViewCell::layoutSubviews();
    // Has to follow the base layout, which gives the content view the width that the band's halves
    // are computed from.
    layoutBand();

    auto button = visitButton();
    auto line = lineView();
    if (!button || !line)
        return;
    // Leaves the same gap on both sides of the visit button: with x 4 and width 20 the texts start
    // at 28.
    const double x = 2 * button->frame().x() + button->frame().width();
    // The texts' area starts one point under the band, at 20 for a band of 19; in a content view
    // 80 high, H is then 60.
    const double t = line->frame().maxY() + 1;
    const double contentHeight = contentView().bounds().height();
    const double W = contentView().bounds().width() - x, H = contentHeight - t;
    // Only y changes, to the middle of the area under the band: (20 + 80) / 2 - 10 = 40. Since x
    // and the width stay, the next pass computes the same text inset.
    gfx::Rect visit = button->frame();
    button->setFrame(gfx::integral(
        gfx::Rect{visit.x(), (t + contentHeight) / 2 - visit.height() / 2, visit.width(), visit.height()}));

    ui::Label& title = textLabel();
    ui::Label* detail = detailTextLabel();
    const bool withTitle = hasText(&title), withDetail = hasText(detail);
    // The title is measured first and the detail gets what is left, so a long title can squeeze
    // the detail out. With H 60, e 32 and d 12, o is 8: the title goes to y 28 and the detail to
    // 60, centred as one block.
    if (withTitle && withDetail) {
        double e = measuredHeight(title, W, H);
        double d = measuredHeight(*detail, W, H - e);
        double o = std::floor((H - e - d) / 2);
        title.setFrame(gfx::integral(gfx::Rect{x, t + o, W, e}));
        detail->setFrame(gfx::integral(gfx::Rect{x, t + o + e, W, d}));
        // Set on each pass in both directions, so a label hidden for an earlier, shorter content
        // shows again when the row is reused.
        title.setHidden(e == 0);
        detail->setHidden(d == 0);
    } else if (withTitle) {
        // A lone text is centred in the whole area, and the other label is hidden so that its old
        // frame cannot show through.
        double e = measuredHeight(title, W, H);
        title.setFrame(gfx::integral(gfx::Rect{x, t + std::floor((H - e) / 2), W, e}));
        title.setHidden(e == 0);
        if (detail)
            detail->setHidden(true);
    } else if (withDetail) {
        double d = measuredHeight(*detail, W, H);
        detail->setFrame(gfx::integral(gfx::Rect{x, t + std::floor((H - d) / 2), W, d}));
        detail->setHidden(d == 0);
        title.setHidden(true);
    }
}

// The band's halves as built, at the content view's width; then the time range takes from the time to the start
// the room it lacks, as far as that one's own text allows: once an accessory narrows the row, a half cut
// "10:30 AM - 11:15 AM" short while "in 20min" left most of the other half empty.
void HVConferenceCell::layoutBand() {
    auto hour = hourButton();
    auto offset = offsetButton();
    if (!hour || !offset)
        return;
    const double w = contentView().bounds().width();
    // Starts from the even split on each pass rather than from the current frames, so room moved
    // for earlier texts does not add up.
    gfx::Rect hourFrame = gfx::integral(gfx::Rect{2, 2, w / 2 - 2, 15});
    gfx::Rect offsetFrame = gfx::integral(gfx::Rect{w / 2 - 2, 2, w / 2 - 2, 15});
    // A button's fitted width leaves out its title's insets, which take room beside the title.
    auto needed = [](const ui::Button& button) {
        ui::EdgeInsets title = button.titleEdgeInsets();
        return std::ceil(button.sizeThatFits({}).width + title.left + title.right);
    };
    const double lacking = needed(*hour) - hourFrame.width();
    const double spare = offsetFrame.width() - needed(*offset);
    // At a width of 280 both halves are 138 wide. If the hour needs 150 and the offset 80, 12 is
    // lacking and 58 is spare, so 12 points move: the hour ends at 152 and the offset runs from
    // 150 to 276, its right edge unchanged. With nothing spare the split stays even and the time
    // range is truncated.
    if (lacking > 0 && spare > 0) {
        const double moved = std::min(lacking, spare);
        hourFrame = {hourFrame.x(), hourFrame.y(), hourFrame.width() + moved, hourFrame.height()};
        offsetFrame = {offsetFrame.x() + moved, offsetFrame.y(), offsetFrame.width() - moved, offsetFrame.height()};
    }
    hour->setFrame(hourFrame);
    offset->setFrame(offsetFrame);
}

// MARK: Day cell

HVConferenceDayCell::HVConferenceDayCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : HVTableViewCell(style, std::move(reuseIdentifier)) {
    // The content view takes ownership inside the lambda, before the caller stores its weak
    // reference; without that the label would be gone at once.
    auto label = [this](gfx::Rect frame, const char* fontName, double size, const char* accessibility) {
        auto made = std::make_shared<ui::Label>(frame);
        made->setFont(gfx::Font::namedOrSystem(fontName, size));
        made->setBackgroundColor(gfx::Color::clear());
        made->setAccessibilityLabel(accessibility);
        contentView().addSubview(made);
        return made;
    };
    auto number = label({12, 4, 52, 36}, "HelveticaNeue-Bold", 30, "dayNumber");
    number->setTextAlignment(gfx::TextAlignment::Right);
    dayNumberLabel_ = number;
    dayNameLabel_ = label({74, 6, 180, 20}, "HelveticaNeue-Medium", 16, "dayName");
    monthLabel_ = label({74, 24, 180, 18}, "HelveticaNeue-Light", 14, "month");
    // At its own size, against the right edge.
    auto count = std::make_shared<HVCountImageView>();
    gfx::Rect own = count->frame();
    // Keeps 15 points free at the right; the flexible left margin holds that distance when the
    // row's width changes.
    count->setFrame({contentView().bounds().width() - own.width() - 15, 0, own.width(), own.height()});
    count->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    contentView().addSubview(count);
    countImageView_ = count;
}

ui::Label& HVConferenceDayCell::countLabel() const {
    return *countImageView()->countLabel();
}

// Asks for a layout pass because layoutSubviews, not this method, is what makes the bubble show.
void HVConferenceDayCell::setCount(unsigned long count) {
    countImageView()->setCount(count);
    setNeedsLayout();
}

void HVConferenceDayCell::layoutSubviews() {
    HVTableViewCell::layoutSubviews();
    if (auto count = countImageView())
        count->showCountWhenNotEmpty();
}

// Fills a row that may have held another session, so titles and images are written even when
// empty. Without an event the range is empty; with an event but no end date it keeps its dash, as
// in "10:30 AM - ". A missing tint leaves the colours from the last call.
void HVConferenceCell::showTimes(const HVConference& conference, const HVEventInfo* event,
                                 const std::shared_ptr<gfx::Image>& iconHour,
                                 const std::shared_ptr<gfx::Image>& iconOffset, const std::optional<gfx::Color>& tint) {
    auto start = conference.startDate();
    auto end = conference.endDate();
    if (auto hour = hourButton()) {
        hour->setImage(iconHour);
        std::string range;
        if (event) {
            const auto& formatter = event->dateFormatterTime();
            range = fmt::format("{} - {}", start ? formatter.string(*start) : std::string(),
                                end ? formatter.string(*end) : std::string());
        }
        hour->setTitle(range);
        if (tint)
            hour->setTitleColor(tint);
    }
    if (auto offset = offsetButton()) {
        offset->setImage(iconOffset);
        std::optional<std::string> until;
        // Needs the event for its calendar as well as a start date; otherwise the title becomes
        // empty and clears the previous session's text.
        if (event && start)
            until = stringTimeIntervalSinceNowInCalendar(*start, event->calendar(), true, fnd::Clock::current()->date());
        offset->setTitle(until.value_or(std::string()));
        if (tint)
            offset->setTitleColor(tint);
    }
    if (auto line = lineView(); line && tint)
        line->setBackgroundColor(*tint);
}
