/*
 * Slides a table row sideways with a pan and reports the state it was let go in. The slide offset
 * is the shared value: the pan handler sets it, stateForOffset turns it into a state,
 * updateBackdrop picks colour and text from that state, and layoutSubviews shifts the row's
 * content by it. On release, finish animates the offset to zero or to a full row width, and the
 * delegate is told when that animation completes.
 */
#include "Platform/UI/SwipeTableViewCell.h"

#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/Label.h"

#include <cmath>

namespace ui {

namespace {
constexpr double SpringDuration = 0.25;
constexpr double TextMargin = 15;
} // namespace

SwipeTableViewCell::SwipeTableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    backdrop_ = View::make(bounds());
    backdrop_->setUserInteractionEnabled(false);
    backdrop_->setHidden(true);
    stateLabel_ = std::make_shared<Label>();
    stateLabel_->setTextColor(Color::white());
    stateLabel_->setFont(gfx::Font::boldSystem(15));
    backdrop_->addSubview(stateLabel_);
    // Index 0 puts the backdrop behind the row's other subviews, which uncover it as they slide.
    insertSubview(backdrop_, 0);
}

SwipeTableViewCell::~SwipeTableViewCell() = default;

void SwipeTableViewCell::setSwipeState(int state, std::string text, std::optional<Color> color,
                                       SwipeCellMode mode) {
    if (state < 1 || state > 4)
        return;
    // Slot 0 is never written, so StateNone can index the array and finds a setting that is off.
    settings_[state] = {std::move(text), color, mode};
    updateBackdrop();
}

bool SwipeTableViewCell::anyStateOn(bool right) const {
    return right ? settings_[1].isOn() || settings_[2].isOn() : settings_[3].isOn() || settings_[4].isOn();
}

// With a width of 320 and triggers at 0.25 and 0.75, an offset of 100 (0.31) gives state 1, 250
// (0.78) gives state 2, and -100 gives state 3.
int SwipeTableViewCell::stateForOffset(double offset) const {
    double width = bounds().width();
    if (width <= 0 || offset == 0)
        return StateNone;
    int first = offset > 0 ? 1 : 3;
    double reached = std::abs(offset) / width;
    // The farther trigger is tested first; if its state is off, the slide falls through to the
    // nearer one.
    if (reached >= secondTrigger && settings_[first + 1].isOn())
        return first + 1;
    if (reached >= firstTrigger && settings_[first].isOn())
        return first;
    return StateNone;
}

std::string SwipeTableViewCell::shownStateText() const {
    return backdrop_->isHidden() ? std::string() : stateLabel_->text();
}

void SwipeTableViewCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    swiping_ = false;
    // Clears the slide at once, without animation, so a reused row does not start out displaced.
    setSlide(0);
}

void SwipeTableViewCell::setSlide(double offset) {
    slide_ = offset;
    updateBackdrop();
    setNeedsLayout();
    // Laying out right away keeps the row under the finger for each pan event.
    layoutIfNeeded();
}

void SwipeTableViewCell::layoutSubviews() {
    // The base layout must come first, because the slide is added to the frames as they stand; a
    // frame not set afresh would drift further with each pass.
    TableViewCell::layoutSubviews();
    Rect b = bounds();
    backdrop_->setFrame(b);
    // Everything but the backdrop slides with the finger.
    if (slide_ != 0)
        for (const auto& v : subviews())
            if (v != backdrop_)
                v->setFrame(v->frame().offsetBy(slide_, 0));
    Size text = stateLabel_->sizeThatFits({b.width(), b.height()});
    // The text sits on the uncovered side: x is 15 for a slide to the right, and 245 for a slide
    // to the left with a row 320 wide and a text 60 wide.
    double x = slide_ >= 0 ? TextMargin : b.width() - TextMargin - text.width;
    stateLabel_->setFrame({x, std::round((b.height() - text.height) / 2), text.width, text.height});
}

void SwipeTableViewCell::updateBackdrop() {
    backdrop_->setHidden(slide_ == 0);
    int state = stateForOffset(slide_);
    const Setting& setting = settings_[state];
    backdrop_->setBackgroundColor(state != StateNone && setting.color ? *setting.color : defaultColor);
    // The text of the side being revealed shows from the start, on the default colour until reached.
    const Setting& shown = state != StateNone ? setting : settings_[slide_ >= 0 ? 1 : 3];
    stateLabel_->setText(shown.text);
}

void SwipeTableViewCell::didMoveToWindow() {
    TableViewCell::didMoveToWindow();
    // The cell can enter a window many times; the recognizer is made only the first time.
    if (!window() || pan_)
        return;
    pan_ = std::make_shared<PanGestureRecognizer>();
    pan_->setName("swipeCellRecognizer");
    // Takes only drags that are more horizontal than vertical and head for a side with a state:
    // (10, 4) may begin, (4, 10) may not.
    pan_->shouldBegin = [this](GestureRecognizer& g) {
        Point t = static_cast<PanGestureRecognizer&>(g).translation();
        return !isEditing() && std::abs(t.x) > std::abs(t.y) && anyStateOn(t.x > 0);
    };
    pan_->addTarget(this, [this](GestureRecognizer&) { handlePan(); });
    addGestureRecognizer(*this, pan_);
}

void SwipeTableViewCell::handlePan() {
    switch (pan_->state()) {
    case GestureState::Began:
        swiping_ = true;
        if (auto d = delegate_.lock())
            d->didStartSwiping(*this);
        [[fallthrough]];
    case GestureState::Changed: {
        double offset = pan_->translation().x;
        // A side with no state does not move.
        if (!anyStateOn(offset > 0))
            offset = 0;
        setSlide(std::clamp(offset, -bounds().width(), bounds().width()));
        break;
    }
    case GestureState::Ended:
        // Judges by the clamped slide on screen, not by the raw translation.
        finish(stateForOffset(slide_));
        break;
    case GestureState::Cancelled:
    case GestureState::Failed:
        // The row springs back and didEndSwiping is not sent, as with a release short of a
        // trigger, so didStartSwiping may have no matching end.
        finish(StateNone);
        break;
    default:
        break;
    }
}

void SwipeTableViewCell::finish(int state) {
    swiping_ = false;
    SwipeCellMode mode = settings_[state].mode;
    bool exits = state != StateNone && mode == SwipeCellMode::Exit;
    double target = exits ? (slide_ > 0 ? bounds().width() : -bounds().width()) : 0;
    std::weak_ptr<View> weak = weak_from_this();
    // The backdrop keeps the reached state's look while the row moves.
    View::animate(
        SpringDuration,
        [this, target] {
            slide_ = target;
            setNeedsLayout();
            layoutIfNeeded();
        },
        [weak, state, mode](bool) {
            // The cell may be gone when the animation ends, hence the weak pointer. State and mode
            // are captured at release, since the final offset can map to another state: a row
            // sprung back to 0 gives StateNone.
            auto self = std::static_pointer_cast<SwipeTableViewCell>(weak.lock());
            if (!self)
                return;
            self->updateBackdrop();
            if (state != StateNone)
                if (auto d = self->delegate_.lock())
                    d->didEndSwiping(*self, state, mode);
        });
}

} // namespace ui
