/*
 * Draws a row of pictures as a cover flow, with the selected one flat in front and the others
 * turned aside and set at another depth. Only a window of covers around the selection exists:
 * onscreenCovers_ maps index to cover, and covers that leave it wait in offscreenCovers_ for
 * reuse. A tap or a pan calls setSelectedCover, which moves the window and the poses, while the
 * scroll offset and the delegate are handled by the caller. Pictures and highlights are kept by
 * index, so they outlive the covers that show them.
 */
#include "Modules/Catalogue/WyReelflowView.h"

#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/ImageOps.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace {

// The picture's height times 1.85, truncated and made even (276 for 150).
double coverHeight(gfx::Size picture) {
    return double(static_cast<long>(picture.height * 1.85) & ~1L);
}

} // namespace

// MARK: Cover

WyItemView::WyItemView(const gfx::Rect& frame) : ui::ImageView(frame) {
    setOpaque(true);
    setBackgroundColor(std::nullopt);
    setContentMode(ui::ContentMode::ScaleAspectFit);
}

void WyItemView::setHighlight(bool highlight) {
    if (highlight == highlight_)
        return;
    highlight_ = highlight;
    if (!highlight) {
        // The badge is held weakly, its superview being the owner, so it has to be locked before
        // it can be removed.
        if (auto badge = highlightView_.lock())
            badge->removeFromSuperview();
        highlightView_.reset();
        return;
    }
    auto badge = std::make_shared<ui::ImageView>(ui::imageNamed("highlight"));
    gfx::Size size = badge->image() ? badge->image()->size() : gfx::Size{};
    // Centres the badge on the cover's top right corner: a 20 by 20 badge on a cover 150 wide
    // starts at x 140 and y -10. The margins set below keep it at that corner when the cover is
    // resized.
    badge->setFrame({bounds().width() - std::floor(size.width / 2), -std::floor(size.height / 2), size.width,
                     size.height});
    badge->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleBottomMargin);
    addSubview(badge);
    highlightView_ = badge;
}

// MARK: Set-up

std::shared_ptr<WyReelflowView> WyReelflowView::make(const gfx::Rect& frame) {
    // Set-up takes weak references to the view, so it runs once a shared pointer owns the object
    // and not from the constructor. Views should be created here for that reason.
    auto view = std::make_shared<WyReelflowView>(frame);
    view->setUpInitialState();
    return view;
}

WyReelflowView::WyReelflowView(const gfx::Rect& frame) : ui::View(frame) {}

WyReelflowView::~WyReelflowView() {
    onscreenCovers_.clear();
    offscreenCovers_.clear();
}

void WyReelflowView::setUpInitialState() {
    imageSize_ = {150, 150};
    auto source = dataSource();
    // A view fresh from make has usually no data source yet; its owner then gives the default
    // picture through setDefaultImage.
    setDefaultImage(source ? source->defaultImage() : nullptr);
    coverImages_.clear();
    coverHighlights_.clear();
    offscreenCovers_.clear();
    onscreenCovers_.clear();

    scrollView_ = std::make_shared<ui::ScrollView>(bounds());
    // The scroll view takes no touches of its own. The pan recognizer on this view moves its
    // offset, so that scrolling and selection stay in step.
    scrollView_->setUserInteractionEnabled(false);
    scrollView_->setMultipleTouchEnabled(false);
    scrollView_->showsHorizontalScrollIndicator = false;
    scrollView_->showsVerticalScrollIndicator = false;
    scrollView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    addSubview(scrollView_);
    setMultipleTouchEnabled(false);
    setUserInteractionEnabled(true);
    setAutoresizesSubviews(true);

    // -1 stands for no window; the first call of setSelectedCover replaces both bounds.
    lowerVisibleCover_ = upperVisibleCover_ = -1;
    selectedCoverView_.reset();
    // The side poses mirror each other: the same depth, and the same angle about the vertical axis
    // in opposite directions.
    leftTransform_ = gfx::Transform3D::identity().translated(0, 0, SideDepth).rotated(SideAngle, 0, 1, 0);
    rightTransform_ = gfx::Transform3D::identity().translated(0, 0, SideDepth).rotated(SideAngle, 0, -1, 0);
    gfx::Transform3D perspective;
    perspective.m34 = Perspective;
    // Set on the parent's sublayers, the perspective is shared by the covers, which then recede
    // towards one common point.
    scrollView_->layer().setSublayerTransform(perspective);

    auto weak = fnd::weakSelf(this);
    // Both recognizers use this test, so a touch that starts beside the covers begins neither a
    // tap nor a pan.
    auto gate = [weak](ui::GestureRecognizer& recognizer) {
        auto view = weak.lock();
        return view && view->gestureRecognizerShouldBegin(recognizer);
    };
    auto pan = std::make_shared<ui::PanGestureRecognizer>();
    pan->addTarget(this, fnd::bindWeak(this, &WyReelflowView::panned));
    pan->shouldBegin = gate;
    ui::addGestureRecognizer(*this, pan);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget(this, fnd::bindWeak(this, &WyReelflowView::tapped));
    tap->shouldBegin = gate;
    ui::addGestureRecognizer(*this, tap);
    // Recording the size here lets layoutSubviews return early until the bounds really change.
    laidOutSize_ = bounds().size;
    halfScreenWidth_ = std::floor(bounds().width() / 2);
    halfScreenHeight_ = std::floor(bounds().height() / 2);
}

void WyReelflowView::setDefaultImage(const gfx::ImagePtr& image) {
    // The reflection is added once, and the covers without a photo share the result. Null removes
    // the default picture.
    defaultImage_ = image ? gfx::addImageReflection(image, Reflection) : nullptr;
}

std::int64_t WyReelflowView::selectedIndex() const {
    return selectedCoverView_ ? selectedCoverView_->number() : -1;
}

// MARK: Geometry

void WyReelflowView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Layout can run without a change of size; going on regardless would restart the animations
    // and snap the offset back to the selected cover in the middle of a drag.
    if (bounds().size == laidOutSize_)
        return;
    laidOutSize_ = bounds().size;
    halfScreenWidth_ = std::floor(bounds().width() / 2);
    halfScreenHeight_ = std::floor(bounds().height() / 2);
    if (selectedCoverView_) {
        std::int64_t s = selectedCoverView_->number();
        // The range is cut at both ends of the list. With a window of 3, ten images and cover 8
        // selected, it runs from 5 to 9.
        layoutCovers(s, std::max<std::int64_t>(0, s - Window), std::min(numberOfImages_ - 1, s + Window));
    }
    centerOnSelectedCover(false);
}

void WyReelflowView::setNumberOfImages(std::int64_t count) {
    numberOfImages_ = std::max<std::int64_t>(0, count);
    // One view width is added to the spacing of the covers, so the offset can reach the last
    // cover, at (count - 1) * CoverSpacing, and bring it to the middle.
    scrollView_->setContentSize({double(numberOfImages_) * CoverSpacing + bounds().width(), bounds().height()});
    if (selectedCoverView_) {
        std::int64_t s = selectedCoverView_->number();
        layoutCovers(s, std::max<std::int64_t>(0, s - Window), std::min(numberOfImages_ - 1, s + Window));
    } else {
        // With no images the range is 0 to -1: no cover is made and the selection stays empty, so
        // a later call with a real count starts here again.
        setSelectedCover(0);
    }
    centerOnSelectedCover(false);
}

void WyReelflowView::centerOnSelectedCover(bool animated) {
    // Cover n has its centre at halfScreenWidth_ + n * CoverSpacing in the content, so an offset
    // of n * CoverSpacing puts it in the middle of the view.
    double x = selectedCoverView_ ? double(selectedCoverView_->number()) * CoverSpacing : 0;
    scrollView_->setContentOffset({x, 0}, animated);
}

// MARK: Covers

std::shared_ptr<WyItemView> WyReelflowView::dequeueReusableCover() {
    if (offscreenCovers_.empty())
        return nullptr;
    auto cover = offscreenCovers_.back();
    offscreenCovers_.pop_back();
    return cover;
}

// A reused cover still carries the picture, badge and pose of its former index. The caller has to
// update its image and lay it out, as enterCover and setSelectedCover do between them.
std::shared_ptr<WyItemView> WyReelflowView::coverForIndex(std::int64_t index) {
    auto cover = dequeueReusableCover();
    if (!cover)
        cover = std::make_shared<WyItemView>(gfx::Rect{0, 0, imageSize_.width, coverHeight(imageSize_)});
    cover->setNumber(index);
    return cover;
}

void WyReelflowView::updateCoverImage(WyItemView& cover) {
    auto found = coverImages_.find(cover.number());
    if (found != coverImages_.end()) {
        cover.setImage(found->second);
    } else {
        // The default goes in before the request, so that a data source answering at once through
        // setImage is not overwritten. Without a stored picture, the request is made again
        // whenever a cover takes this index.
        cover.setImage(defaultImage_);
        if (auto source = dataSource())
            source->requestImageForIndex(*this, cover.number());
    }
    // Read after the request, during which the data source may have called setHighlight for this
    // index.
    auto highlight = coverHighlights_.find(cover.number());
    cover.setHighlight(highlight != coverHighlights_.end() && highlight->second);
}

// Places one cover by its relation to the selection: to the left, to the right, or equal to it,
// which keeps the identity pose and depth 0. SideOffset widens the gap on both sides of the
// selected cover.
void WyReelflowView::layoutCover(WyItemView& cover, std::int64_t selected, bool animated) {
    const std::int64_t index = cover.number();
    double x = halfScreenWidth_ + double(index) * CoverSpacing;
    // The centre lies below the middle by half a picture's height, as the lower part of the cover
    // holds the reflection: in a view 400 high with pictures of 150 it is 200 + 75 = 275.
    const double y = halfScreenHeight_ + std::floor(imageSize_.height / 2);
    gfx::Transform3D pose;
    double z = 0;
    if (index < selected) {
        x -= SideOffset;
        pose = leftTransform_;
        z = SideDepth;
    } else if (index > selected) {
        x += SideOffset;
        pose = rightTransform_;
        z = SideDepth;
    }
    if (!animated) {
        ui::View::performWithoutAnimation([&] {
            // A finished depth animation stays attached and would go on hiding the depth set
            // below, so it is removed by its key first.
            cover.layer().removeAnimation("zPosition");
            cover.layer().setTransform3D(pose);
            cover.layer().setZPosition(z);
            cover.setCenter({x, y});
        });
        return;
    }
    ui::View::animate(AnimationDuration, 0,
                      ui::View::AnimationOptions::CurveEaseOut | ui::View::AnimationOptions::BeginFromCurrentState,
                      [&] {
                          cover.layer().setTransform3D(pose);
                          cover.setCenter({x, y});
                      });
    // The depth moves on its own curve; the model takes the new depth at once.
    const double shown = cover.presentation().zPosition;
    if (shown == z)
        return;
    ui::View::performWithoutAnimation([&] { cover.layer().setZPosition(z); });
    auto depth = std::make_shared<ui::BasicAnimation>("zPosition");
    depth->fromValue = shown;
    depth->toValue = z;
    depth->duration = AnimationDuration;
    depth->timingFunction = ui::TimingFunction::easeInEaseOut();
    depth->removedOnCompletion = false;
    depth->fillMode = ui::FillMode::Forwards;
    cover.layer().addAnimation(depth, "zPosition");
}

// Only covers in the window are moved; indices without a cover are passed over, and a range whose
// end lies before its start does nothing.
void WyReelflowView::layoutCovers(std::int64_t selected, std::int64_t first, std::int64_t last) {
    for (std::int64_t i = first; i <= last; ++i)
        if (auto found = onscreenCovers_.find(i); found != onscreenCovers_.end())
            layoutCover(*found->second, selected, true);
}

std::shared_ptr<WyItemView> WyReelflowView::enterCover(std::int64_t index) {
    auto cover = coverForIndex(index);
    // Registered before its picture is updated, because setImage and setHighlight look covers up
    // in this map and the data source may call them during the request.
    onscreenCovers_[index] = cover;
    updateCoverImage(*cover);
    // Added again when reused: it comes to the front.
    scrollView_->addSubview(cover);
    return cover;
}

void WyReelflowView::sendOffscreen(std::int64_t index) {
    auto found = onscreenCovers_.find(index);
    if (found == onscreenCovers_.end())
        return;
    // It stays drawn where it is until it is reused.
    offscreenCovers_.push_back(found->second);
    onscreenCovers_.erase(found);
}

// Moves the selection in one of three ways: a first fill, a jump to a window that does not overlap
// the old one, or a shift that reuses covers. It does not check s against the number of images;
// panned clamps it, and a tap passes the number of an existing cover.
void WyReelflowView::setSelectedCover(std::int64_t s) {
    const std::int64_t lower = std::max<std::int64_t>(0, s - Window);
    const std::int64_t upper = std::min(numberOfImages_ - 1, s + Window);
    if (selectedCoverView_ && selectedCoverView_->number() == s)
        return;
    auto coverOf = [this](std::int64_t index) {
        auto found = onscreenCovers_.find(index);
        return found == onscreenCovers_.end() ? nullptr : found->second;
    };

    if (!selectedCoverView_) {
        for (std::int64_t i = lower; i <= upper; ++i)
            layoutCover(*enterCover(i), s, false);
        lowerVisibleCover_ = lower;
        upperVisibleCover_ = upper;
        selectedCoverView_ = coverOf(s);
        return;
    }

    // With a window of 3 and twenty images, going from 2 (covers 0 to 5) to 12 (covers 9 to 15)
    // has no overlap. The old covers are all retired first, so that the new window can take them
    // up again.
    if (upperVisibleCover_ < lower || upper < lowerVisibleCover_) {
        for (std::int64_t i = lowerVisibleCover_; i <= upperVisibleCover_; ++i)
            sendOffscreen(i);
        for (std::int64_t i = lower; i <= upper; ++i)
            enterCover(i);
        lowerVisibleCover_ = lower;
        upperVisibleCover_ = upper;
        selectedCoverView_ = coverOf(s);
        layoutCovers(s, lower, upper);
        return;
    }

    // Read before any cover is renumbered, since a long move can reuse the selected cover itself:
    // with a window of 3, going from 5 to 10 gives cover 5 the number 12.
    const std::int64_t old = selectedCoverView_->number();
    // A cover leaving one end of the window is reused at the other while the window grows there.
    auto reuse = [&](std::int64_t from, std::int64_t to) {
        auto found = onscreenCovers_.find(from);
        if (found == onscreenCovers_.end())
            return;
        auto cover = found->second;
        onscreenCovers_.erase(found);
        cover->setNumber(to);
        onscreenCovers_[to] = cover;
        updateCoverImage(*cover);
        scrollView_->addSubview(cover);
        // Placed without animation, or the cover would be seen flying across from the other end.
        layoutCover(*cover, s, false);
    };
    if (old < s) {
        // With a window of 3, going from 5 (covers 2 to 8) to 7 (covers 4 to 10) turns cover 2
        // into 9 and 3 into 10. At the end of the list the window cannot grow, and the covers that
        // leave are retired instead.
        for (std::int64_t k = lowerVisibleCover_; k < lower; ++k) {
            if (upperVisibleCover_ < upper)
                reuse(k, ++upperVisibleCover_);
            else
                sendOffscreen(k);
        }
        lowerVisibleCover_ = lower;
        // Needed when more covers enter than leave, as near the start: with a window of 3, going
        // from 0 to 1 frees no cover, yet cover 4 has to appear.
        for (std::int64_t i = upperVisibleCover_ + 1; i <= upper; ++i)
            layoutCover(*enterCover(i), s, false);
        upperVisibleCover_ = upper;
        // Only the covers from the old selection to the new one change side, so only these are
        // animated.
        layoutCovers(s, old, s);
    } else {
        // The mirror of the case above, running downwards: with a window of 3, going from 7 to 5
        // turns cover 10 into 3 and 9 into 2.
        for (std::int64_t k = upperVisibleCover_; k > upper; --k) {
            if (lowerVisibleCover_ > lower)
                reuse(k, --lowerVisibleCover_);
            else
                sendOffscreen(k);
        }
        upperVisibleCover_ = upper;
        for (std::int64_t i = lowerVisibleCover_ - 1; i >= lower; --i)
            layoutCover(*enterCover(i), s, false);
        lowerVisibleCover_ = lower;
        layoutCovers(s, s, old);
    }
    // Changed last, so selectedIndex() still reports the former selection to a data source that is
    // called during the move.
    selectedCoverView_ = coverOf(s);
}

void WyReelflowView::setImage(const gfx::ImagePtr& image, std::int64_t index) {
    if (!image)
        return;
    // Stored even when no cover shows this index; updateCoverImage finds it when one does.
    coverImages_[index] = gfx::addImageReflection(image, Reflection);
    if (auto found = onscreenCovers_.find(index); found != onscreenCovers_.end()) {
        found->second->setImage(coverImages_[index]);
        layoutCover(*found->second, selectedIndex(), false);
    }
}

void WyReelflowView::setHighlight(bool highlight, std::int64_t index) {
    // Kept for covers that take this index later, and applied at once if one is on screen.
    coverHighlights_[index] = highlight;
    if (auto found = onscreenCovers_.find(index); found != onscreenCovers_.end())
        found->second->setHighlight(highlight);
}

// MARK: Touches

std::shared_ptr<WyItemView> WyReelflowView::findCoverOnscreen(const ui::View* layer) const {
    // The pointer is only compared and never followed, so a layer that is not a cover simply gives
    // null.
    for (const auto& [index, cover] : onscreenCovers_)
        if (cover.get() == layer)
            return cover;
    return nullptr;
}

std::shared_ptr<WyItemView> WyReelflowView::coverAtPoint(gfx::Point point) const {
    // The scroll view's layer, hit as layers are: by depth, whatever the views' interaction.
    gfx::Point inScroll = scrollView_->convertPointFrom(point, this);
    auto order = scrollView_->subviewsInDrawingOrder();
    // Goes from front to back, and the first layer hit decides. A retired cover that is still
    // drawn there gives null, as it is no longer in onscreenCovers_.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (ui::View* hit = (*it)->layer().hitTest(inScroll))
            return findCoverOnscreen(hit);
    return nullptr;
}

bool WyReelflowView::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) const {
    return coverAtPoint(recognizer.location()) != nullptr;
}

void WyReelflowView::tapped(ui::GestureRecognizer& recognizer) {
    if (recognizer.state() != ui::GestureStateRecognized)
        return;
    auto cover = coverAtPoint(recognizer.location());
    if (!cover)
        return;
    auto delegate = viewDelegate();
    // A tap on the selected cover opens it and changes nothing else; a tap on another cover only
    // selects that one.
    if (cover == selectedCoverView_) {
        if (delegate)
            delegate->imageSelected(*this, cover->number());
        return;
    }
    // The selection comes first because both the centring and the index passed to the delegate are
    // read from it.
    setSelectedCover(cover->number());
    centerOnSelectedCover(true);
    if (delegate)
        delegate->selectionDidChange(*this, selectedIndex());
}

void WyReelflowView::panned(ui::GestureRecognizer& recognizer) {
    const double finger = recognizer.location().x;
    switch (recognizer.state()) {
    case ui::GestureState::Ended:
        // Releasing the finger slides the offset to the exact place of the cover selected during
        // the drag.
        centerOnSelectedCover(true);
        return;
    case ui::GestureState::Began:
        // Chosen so that the offset computed below equals the present one when the drag begins.
        // From then on, a finger moving d to the left adds d / DragDivisor to it.
        startPosition_ = finger / DragDivisor + scrollView_->contentOffset().x;
        break;
    default:
        break;
    }
    const double offset = startPosition_ - finger / DragDivisor;
    scrollView_->setContentOffset({offset, 0}, false);
    // The cast drops the fraction: an offset of 2.9 spacings gives index 2. Beyond either end of
    // the list raw can leave the valid range, hence the clamp below.
    const auto raw = static_cast<std::int64_t>(offset / CoverSpacing);
    // The test for no images also protects the clamp, whose upper bound would be -1 and thus below
    // its lower one.
    if (raw == selectedIndex() || numberOfImages_ == 0)
        return;
    setSelectedCover(std::clamp<std::int64_t>(raw, 0, numberOfImages_ - 1));
    if (auto delegate = viewDelegate())
        delegate->selectionDidChange(*this, selectedIndex());
}
