/*
 * Shows one picture in a scroll view that acts as its own scroll delegate and as the delegate of
 * the image view inside it. A picture comes from a file at once or from addresses later; both ways
 * end in fitPicture, which derives the zoom limits from the picture and the page's bounds and goes
 * to the smallest scale. The limits are read back from the picture on show, so it has to be in the
 * image view before they are computed. Layout then centres a picture smaller than the page.
 */
#include "Base/UI/HVMediaImageScrollView.h"

#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"

#include <algorithm>

std::shared_ptr<HVMediaImageScrollView> HVMediaImageScrollView::make() {
    // setUp needs a shared pointer to the page itself, so an owner has to exist before it runs;
    // the constructor cannot do this work.
    auto page = std::shared_ptr<HVMediaImageScrollView>(new HVMediaImageScrollView());
    page->setUp();
    return page;
}

void HVMediaImageScrollView::setUp() {
    auto self = fnd::sharedSelf(this);
    showsVerticalScrollIndicator = false;
    showsHorizontalScrollIndicator = false;
    bouncesZoom = true;
    setDecelerationRate(ui::ScrollAxis::FastDeceleration);
    // This pointer shares the page's own count and merely points at another base; a fresh
    // shared_ptr made from `this` would start a second count and delete the page twice.
    setDelegate(std::shared_ptr<ui::ScrollViewDelegate>(self, static_cast<ui::ScrollViewDelegate*>(this)));

    auto image = std::make_shared<HVMediaImageView>();
    image->setContentMode(ui::ContentMode::ScaleAspectFit);
    image->setDelegate(
        std::shared_ptr<HVMediaImageViewDelegate>(self, static_cast<HVMediaImageViewDelegate*>(this)));
    addSubview(image);
    imageView_ = image;

    // The page owns the recognisers, so a strong pointer in their handlers would keep the page
    // alive for good.
    std::weak_ptr<HVMediaImageScrollView> weak = self;
    doubleTap_ = std::make_shared<ui::TapGestureRecognizer>();
    doubleTap_->numberOfTapsRequired = 2;
    doubleTap_->addTarget(this, [weak](ui::GestureRecognizer& recognizer) {
        if (auto page = weak.lock(); page && recognizer.state() == ui::GestureStateRecognized)
            page->doubleTapped(recognizer.location());
    });
    singleTap_ = std::make_shared<ui::TapGestureRecognizer>();
    // Without this wait, the first tap of a double tap would already run onTap.
    singleTap_->requireToFail(doubleTap_);
    singleTap_->addTarget(this, [weak](ui::GestureRecognizer& recognizer) {
        if (auto page = weak.lock(); page && recognizer.state() == ui::GestureStateRecognized)
            page->tapped();
    });
    ui::addGestureRecognizer(*this, doubleTap_);
    ui::addGestureRecognizer(*this, singleTap_);
}

void HVMediaImageScrollView::displayImage(const std::string& path) {
    auto view = imageView();
    auto picture = path.empty() ? nullptr : gfx::Image::fromFile(path);
    view->showImage(picture);
    if (picture)
        fitPicture(picture->size());
}

void HVMediaImageScrollView::displayThumb(const std::string& thumbURL, const std::string& imageURL) {
    // A reused page may still be zoomed for its former picture; the scale goes back to 1 before
    // the image view is cleared and gets new bounds.
    setZoomScale(1.0);
    imageView()->loadThumb(thumbURL, imageURL);
}

// Runs for the thumbnail and again for the full picture, so each arrival refits the page and drops
// a zoom made in between.
void HVMediaImageScrollView::mediaImageViewDidLoad(HVMediaImageView& view) {
    if (auto picture = view.image())
        fitPicture(picture->size());
}

// The limits come before the scale, because the scale set last is the minimum they yield.
void HVMediaImageScrollView::fitPicture(gfx::Size size) {
    setContentSize(size);
    setMaxMinZoomScalesForCurrentBounds();
    setZoomScale(minimumZoomScale());
}

void HVMediaImageScrollView::setMaxMinZoomScalesForCurrentBounds() {
    auto view = imageView();
    auto picture = view ? view->image() : nullptr;
    // Without a picture there is nothing to fit, and nothing to divide by.
    if (!picture || picture->size().width <= 0 || picture->size().height <= 0)
        return;
    // A 1600 x 1200 picture on a 400 x 600 page gives 0.25 and 0.5, so the minimum is 0.25; at a
    // screen scale of 2 the maximum is 1. A 100 x 100 picture gives 4 and 6, and both limits
    // become 4.
    gfx::Size size = picture->size();
    double sx = bounds().width() / size.width, sy = bounds().height() / size.height;
    double minimum = std::min(sx, sy);
    double screenScale = ui::Screen::main().scale();
    double maximum = std::max(minimum, 2.0 / (screenScale > 0 ? screenScale : 1.0));
    // The minimum first: raising it never leaves the maximum below it, and the maximum is then exact.
    setMinimumZoomScale(minimum);
    setMaximumZoomScale(maximum);
    if (zoomScale() < minimum || zoomScale() > maximum)
        setZoomScale(std::clamp(zoomScale(), minimum, maximum));
}

void HVMediaImageScrollView::tapped() {
    if (onTap)
        onTap();
}

void HVMediaImageScrollView::doubleTapped(gfx::Point location) {
    auto view = imageView();
    if (!view || !view->image())
        return;
    // Exact equality works because fitting sets this very value; at any other scale, even one
    // slightly above it, the double tap goes back to the fit.
    if (zoomScale() == minimumZoomScale()) {
        // Converted before the zoom changes, which gives the point in the picture's unzoomed
        // coordinates; times the new scale it is the place in the zoomed content.
        gfx::Point inImage = view->convertPointFrom(location, this);
        double maximum = maximumZoomScale();
        setZoomScale(maximum);
        gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
        // On a 400 x 600 page at scale 1, picture point (800, 600) asks for offset (600, 300). A
        // point near an edge would ask for an offset outside the content, hence the clamp below.
        gfx::Point wanted{inImage.x * maximum - bounds().width() / 2,
                          inImage.y * maximum - bounds().height() / 2};
        setContentOffset({std::clamp(wanted.x, lo.x, hi.x), std::clamp(wanted.y, lo.y, hi.y)});
    } else {
        setZoomScale(minimumZoomScale());
    }
}

void HVMediaImageScrollView::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
    auto view = imageView();
    if (!view)
        return;
    gfx::Size page = bounds().size;
    gfx::Rect frame = view->frame();
    // A 400 x 300 picture on a 400 x 600 page gets y = 150; along a side that fills the page the
    // origin is 0 and scrolling takes over.
    frame.origin.x = frame.width() < page.width ? (page.width - frame.width()) / 2 : 0;
    frame.origin.y = frame.height() < page.height ? (page.height - frame.height()) / 2 : 0;
    // The centre, not the frame: the frame is the zoomed one.
    view->setCenter(frame.center());
}
