// A row of stars showing a rating, the first ones lit; touching or dragging across the stars sets it.
#pragma once

#include "Platform/UI/View.h"

#include <memory>
#include <vector>

namespace ui {
class ImageView;
}

// Told of each rating the visitor sets by touch; never of ratings set by program.
class HVRatingViewDelegate {
public:
    virtual ~HVRatingViewDelegate() = default;
    virtual void ratingChanged(unsigned rating) = 0;
};

class HVNoteRatingView : public ui::View {
public:
    // A control with five dark stars, rating 0 and a gap of 10 points.
    static std::shared_ptr<HVNoteRatingView> make(const gfx::Rect& frame);
    explicit HVNoteRatingView(const gfx::Rect& frame);

    std::shared_ptr<HVRatingViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<HVRatingViewDelegate> delegate) { delegate_ = std::move(delegate); }

    unsigned ratingRange() const { return unsigned(stars_.size()); }
    // Replaces the stars by `count` new ones; the same count changes nothing.
    void setRatingRange(unsigned count);
    unsigned rating() const { return rating_; }
    // Lights the stars below the rating (all of them when it is larger than the range); tells no one.
    void setRating(unsigned rating);
    double hGap() const { return hGap_; }
    // Takes effect at the next layout.
    void setHGap(double gap) { hGap_ = gap; }
    const std::vector<std::shared_ptr<ui::ImageView>>& stars() const { return stars_; }
    void updateRating();

    // The rating a touch at x (in the view) sets, from the stars as laid out.
    unsigned ratingForTouchAt(double x) const;

    void layoutSubviews() override;
    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
    void touchesMoved(const ui::Touches& touches, const ui::Event& event) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::Touches& touches, const ui::Event& event) override;
    std::string className() const override { return "HVNoteRatingView"; }

private:
    void makeStars(unsigned count);
    void touched(const ui::Touches& touches, const ui::Event& event);

    std::weak_ptr<HVRatingViewDelegate> delegate_;
    std::vector<std::shared_ptr<ui::ImageView>> stars_;
    unsigned rating_ = 0;
    double hGap_ = 10;
};
