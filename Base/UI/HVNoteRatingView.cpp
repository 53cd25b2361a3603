/*
 * Turns touches on a row of image views into a rating and lights the stars to match. Each touch
 * goes through ratingForTouchAt, which reads the star frames set by layoutSubviews, so a rating by
 * touch needs a layout first. setRating then stores the value and updateRating lights the stars;
 * the delegate hears of it only on the touch path.
 */
#include "Base/UI/HVNoteRatingView.h"

#include "Base/Core/ImageHelpers.h"
#include "Platform/UI/ImageView.h"

#include <cmath>

HVNoteRatingView::HVNoteRatingView(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::clear());
    setAccessibilityLabel("rating");
}

std::shared_ptr<HVNoteRatingView> HVNoteRatingView::make(const gfx::Rect& frame) {
    auto view = std::make_shared<HVNoteRatingView>(frame);
    // The stars are added once the view is owned, so that they know their superview.
    view->makeStars(5);
    return view;
}

// Replaces the whole row but keeps rating_: with a rating of 5 and a new range of 3, all three
// stars light and rating() still answers 5.
void HVNoteRatingView::makeStars(unsigned count) {
    for (auto& star : stars_)
        star->removeFromSuperview();
    stars_.clear();
    auto off = imageNamed("starOff");
    auto on = imageNamed("starOn");
    for (unsigned i = 0; i < count; ++i) {
        auto star = std::make_shared<ui::ImageView>(off);
        star->setHighlightedImage(on);
        star->setContentMode(ui::ContentMode::ScaleAspectFit);
        // The stars take no touches themselves, so these reach the row, which measures across all
        // of them.
        star->setUserInteractionEnabled(false);
        addSubview(star);
        stars_.push_back(std::move(star));
    }
    updateRating();
    setNeedsLayout();
}

void HVNoteRatingView::setRatingRange(unsigned count) {
    if (count != stars_.size())
        makeStars(count);
}

void HVNoteRatingView::setRating(unsigned rating) {
    if (rating == rating_)
        return;
    rating_ = rating;
    updateRating();
}

void HVNoteRatingView::updateRating() {
    for (std::size_t i = 0; i < stars_.size(); ++i)
        stars_[i]->setHighlighted(i < rating_);
}

void HVNoteRatingView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (stars_.empty())
        return;
    // Centres the row, with stars three quarters of the height. Five stars with gap 10 in 300 x 40
    // points get side 30, x0 = (300 - 150 - 40) / 2 = 55 and top 5, so they span 55 to 245.
    double n = double(stars_.size());
    gfx::Rect b = bounds();
    double side = 0.75 * b.height();
    double x0 = (b.width() - n * side - (n - 1) * hGap_) / 2;
    double top = (b.height() - side) / 2;
    for (std::size_t i = 0; i < stars_.size(); ++i)
        stars_[i]->setFrame({x0 + double(i) * (side + hGap_), top, side, side});
}

unsigned HVNoteRatingView::ratingForTouchAt(double x) const {
    if (stars_.empty())
        return rating_;
    gfx::Rect first = stars_.front()->frame(), last = stars_.back()->frame();
    double left = first.minX(), right = last.maxX(), width = last.width();
    // The span ends one star beyond the last star's right edge, so that the last star needs a firm touch.
    double span = right + width - left;
    double fraction = span > 0 ? (x - left) / span : 0;
    if (fraction <= 0)
        return 0;
    if (fraction >= 1)
        return unsigned(stars_.size());
    // Here the fraction lies strictly between 0 and 1, so the result runs from 1 to the star
    // count. With five stars of side 30 from 55 to 245 the span is 220: x = 60 gives 1, x = 215,
    // the last star's left edge, still gives 4, and 5 starts at about 231.
    return unsigned(std::floor(fraction * double(stars_.size()) + 1));
}

void HVNoteRatingView::touched(const ui::Touches& touches, const ui::Event& event) {
    // Two fingers on the stars say nothing about a rating.
    if (event.allTouches.size() != 1 || touches.empty() || stars_.empty())
        return;
    unsigned rating = ratingForTouchAt(touches.front()->locationInView(this).x);
    // A drag reports many positions within one star; only a changed rating goes further.
    if (rating == rating_)
        return;
    // Stored before the delegate is told, so that a delegate reading rating() gets the new value.
    setRating(rating);
    if (auto delegate = delegate_.lock())
        delegate->ratingChanged(rating);
}

void HVNoteRatingView::touchesBegan(const ui::Touches& touches, const ui::Event& event) {
    touched(touches, event);
}

void HVNoteRatingView::touchesMoved(const ui::Touches& touches, const ui::Event& event) {
    touched(touches, event);
}

// The rating is set while the finger moves; lifting it changes nothing.
void HVNoteRatingView::touchesEnded(const ui::Touches&, const ui::Event&) {}

void HVNoteRatingView::touchesCancelled(const ui::Touches&, const ui::Event&) {}
