// One page of the picture pager: a picture fitted into the page, zoomed by pinching or by a double tap
// around the tapped point; a single tap runs `onTap`.
#pragma once

#include "Base/UI/HVMediaImageView.h"
#include "Platform/UI/ScrollView.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace ui {
class TapGestureRecognizer;
}

class HVMediaImageScrollView : public ui::ScrollView,
                               public ui::ScrollViewDelegate,
                               public HVMediaImageViewDelegate {
public:
    // Pages are made through this (they are their own delegates and hold their recognisers).
    static std::shared_ptr<HVMediaImageScrollView> make();

    std::function<void()> onTap;
    std::size_t index() const { return index_; }
    void setIndex(std::size_t index) { index_ = index; }
    std::shared_ptr<HVMediaImageView> imageView() const { return imageView_.lock(); }

    // A picture file on the device; one that cannot be read leaves the page empty.
    void displayImage(const std::string& path);
    // The thumbnail at the first address, then the picture at the second.
    void displayThumb(const std::string& thumbURL, const std::string& imageURL);
    // Fits the picture: the minimum shows it whole, the maximum two device pixels a picture pixel (or the
    // minimum when fitting enlarges more). A page without a picture keeps its limits.
    void setMaxMinZoomScalesForCurrentBounds();

    void tapped();
    // Zooms to the maximum with the point (in the page's coordinates) in the middle, or back to the fit.
    void doubleTapped(gfx::Point location);

    void mediaImageViewDidLoad(HVMediaImageView& imageView) override;
    ui::ViewPtr viewForZoomingInScrollView(ui::ScrollView&) override { return imageView_.lock(); }
    void layoutSubviews() override;
    std::string className() const override { return "HVMediaImageScrollView"; }

private:
    HVMediaImageScrollView() = default;
    void setUp();
    void fitPicture(gfx::Size size);

    std::weak_ptr<HVMediaImageView> imageView_;
    std::shared_ptr<ui::TapGestureRecognizer> singleTap_, doubleTap_;
    std::size_t index_ = 0;
};
