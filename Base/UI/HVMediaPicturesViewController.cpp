/*
 * Lays the media out side by side in a paging scroll view and keeps page views just for the range
 * around the visible part. Scrolling leads to tilePages, which moves pages outside that range to a
 * pool and fills the gaps from it, and to updateTitleLabel, which names the nearest page. The
 * width the pages were laid out for is the shared guard: scrolling is ignored until the first
 * appearance sets it and while the pager's width differs from it, and relayoutPagesIfResized then
 * brings both in line. The media and the starting index have to be set before the view appears.
 */
#include "Base/UI/HVMediaPicturesViewController.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMedium.h"
#include "Base/UI/HVMediaImageScrollView.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

std::string_view HVMediaPicturesViewControllerTypeName(HVMediaPicturesViewControllerType type) {
    return type == HVMediaPicturesViewControllerType::Local ? "HVMediaPicturesViewControllerTypeLocal"
                                                            : "HVMediaPicturesViewControllerTypeDistant";
}

std::string largerThumbnailURL(std::string_view thumb) {
    std::string out;
    for (std::size_t at = 0;;) {
        // "a_140_140.jpg" becomes "a_280_280.jpg": each search resumes right after the four
        // characters replaced, and the last round copies the rest, here ".jpg".
        std::size_t found = thumb.find("_140", at);
        out += thumb.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at);
        if (found == std::string_view::npos)
            return out;
        out += "_280";
        at = found + 4;
    }
}

HVMediaPicturesViewController::HVMediaPicturesViewController() {
    auto running = event();
    // Without a running event the module is none, and the screen is set up all the same.
    mediaModule_ = running ? running->moduleWithName("media") : nullptr;
    setModule(mediaModule_);
    setDoNotShowAds(true);
}

// MARK: Geometry

gfx::Rect HVMediaPicturesViewController::frameForPagingScrollView() const {
    auto content = mainView() ? mainView()->contentView() : nullptr;
    gfx::Rect frame = content ? content->bounds() : gfx::Rect{};
    // The pager sticks out 10 points on each side, so the 20 point gap between pictures lies off
    // screen when a page is at rest. Content 400 wide gives a pager at -10, 420 wide;
    // frameForPageAtIndex takes the same 20 off again, and the two have to change together.
    frame.origin.x -= 10;
    frame.size.width += 20;
    return frame;
}

gfx::Rect HVMediaPicturesViewController::frameForPageAtIndex(std::size_t index) const {
    gfx::Rect bounds = pagingScrollView()->bounds();
    // With a pager 420 wide, page 0 spans 10 to 410 and page 1 spans 430 to 830; page 0 then
    // starts at the content's left edge, as the pager itself begins at -10.
    return {static_cast<double>(index) * bounds.width() + 10, bounds.minY(), bounds.width() - 20,
            bounds.height()};
}

gfx::Size HVMediaPicturesViewController::contentSizeForPagingScrollView() const {
    gfx::Rect bounds = pagingScrollView()->bounds();
    return {bounds.width() * static_cast<double>(media_.size()), bounds.height()};
}

// MARK: View

void HVMediaPicturesViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    auto content = mainView()->contentView();
    auto self = fnd::sharedSelf(this);
    // Pictures are seen on black, where the light caption reads too.
    content->setBackgroundColor(gfx::Color::black());

    auto pager = std::make_shared<ui::ScrollView>(frameForPagingScrollView());
    pager->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    pager->setPagingEnabled(true);
    pager->setBackgroundColor(gfx::Color::clear());
    pager->showsVerticalScrollIndicator = false;
    pager->showsHorizontalScrollIndicator = false;
    pager->setDelegate(
        std::shared_ptr<ui::ScrollViewDelegate>(self, static_cast<ui::ScrollViewDelegate*>(this)));
    content->addSubview(pager);
    pagingScrollView_ = pager;

    gfx::Rect area = content->bounds();
    auto caption = std::make_shared<ui::Label>(gfx::Rect{0, area.height() - 25, area.width(), 25});
    caption->setTextAlignment(gfx::TextAlignment::Center);
    caption->setLineBreakMode(gfx::LineBreakMode::TruncatingMiddle);
    caption->setTextColor(gfx::Color::white());
    caption->setBackgroundColor(gfx::Color::rgb(1, 1, 1, 0.1));
    caption->setAlpha(0.9);
    caption->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    caption->setFont(gfx::Font::named("HelveticaNeue", 17).value_or(gfx::Font::system(17)));
    content->addSubview(caption);
    titleLabel_ = caption;

    recycledPages_.clear();
    visiblePages_.clear();
    updateTitleLabel();
}

void HVMediaPicturesViewController::viewWillAppear(bool animated) {
    HVViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController())
        navigation->navigationBar().setTranslucent(true);
    auto pager = pagingScrollView();
    // On the first appearance the laid-out width is still 0, so scroll callbacks from these two
    // calls are ignored. Index 2 at width 420 gives offset 840. Each later appearance goes back to
    // mediumIndex_ too, whatever page was swiped to.
    pager->setContentSize(contentSizeForPagingScrollView());
    pager->setContentOffset(
        {pager->bounds().width() * static_cast<double>(mediumIndex_), pager->contentOffset().y});
    // Pages are made from here on, for the offset of the first page shown.
    laidOutWidth_ = pager->bounds().width();
    updateTitleLabel();
    tilePages();
}

// MARK: Pages

void HVMediaPicturesViewController::tilePages() {
    auto pager = pagingScrollView();
    if (!pager)
        return;
    gfx::Rect visible = pager->bounds();
    float width = static_cast<float>(visible.width());
    if (width <= 0)
        return;
    // At rest on page 1 with width 420 the bounds run from 420 to 840: first is 1, and last is
    // floor(839 / 420) = 1. Without the -1, last would be 2 and one page too many would be made.
    long first = static_cast<long>(std::floor(static_cast<float>(visible.minX()) / width));
    long last = static_cast<long>(std::floor(static_cast<float>(visible.maxX() - 1) / width));
    // One neighbour is added on each side and cut to the list, so page 1 at rest needs 0 to 2, and
    // halfway to page 2 it needs 0 to 3. The arithmetic is signed because an empty list makes
    // lastNeeded -1, which leaves the loop below without a turn.
    long firstNeeded = std::max(first - 1, 0L);
    long lastNeeded = std::min(last + 1, static_cast<long>(media_.size()) - 1);

    // Pages that left are pooled before new ones are needed, so that a swipe can reuse them at
    // once.
    std::vector<std::shared_ptr<HVMediaImageScrollView>> kept;
    for (auto& page : visiblePages_) {
        long index = static_cast<long>(page->index());
        if (index < firstNeeded || index > lastNeeded) {
            page->removeFromSuperview();
            recycledPages_.push_back(page);
        } else {
            kept.push_back(page);
        }
    }
    // Put back before the loop below, which looks in visiblePages_ for the indexes already served.
    visiblePages_ = std::move(kept);

    for (long index = firstNeeded; index <= lastNeeded; ++index) {
        if (isDisplayingPageForIndex(static_cast<std::size_t>(index)))
            continue;
        auto page = dequeueRecycledPage();
        if (!page) {
            // The mask and the tap handler are set just once, here; a page from the pool still has
            // them.
            page = HVMediaImageScrollView::make();
            page->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
            page->onTap = fnd::bindWeak(this, &HVMediaPicturesViewController::toggleChrome);
        }
        configurePage(*page, static_cast<std::size_t>(index));
        pager->addSubview(page);
        visiblePages_.push_back(page);
    }
}

std::shared_ptr<HVMediaImageScrollView> HVMediaPicturesViewController::dequeueRecycledPage() {
    if (recycledPages_.empty())
        return nullptr;
    // An arbitrary former page, still with its old index, frame and picture until configurePage
    // replaces them.
    auto page = recycledPages_.back();
    recycledPages_.pop_back();
    return page;
}

bool HVMediaPicturesViewController::isDisplayingPageForIndex(std::size_t index) const {
    return std::any_of(visiblePages_.begin(), visiblePages_.end(),
                       [index](const auto& page) { return page->index() == index; });
}

void HVMediaPicturesViewController::configurePage(HVMediaImageScrollView& page, std::size_t index) {
    page.setIndex(index);
    // The frame comes before the picture: a local file is fitted immediately, against the page's
    // bounds. The index has to lie within the media, or at() throws.
    page.setFrame(frameForPageAtIndex(index));
    const auto& item = media_.at(index);
    if (type_ == HVMediaPicturesViewControllerType::Distant)
        page.displayThumb(largerThumbnailURL(item->thumb()), item->path());
    else
        page.displayImage(item->path());
}

// MARK: Caption and chrome

void HVMediaPicturesViewController::updateTitleLabel() {
    auto pager = pagingScrollView();
    auto caption = titleLabel();
    if (!pager || !caption || pager->bounds().width() <= 0)
        return;
    // Adding 0.5 and truncating picks the nearest page: with width 420, offset 600 gives 1.93 and
    // so page 1, offset 640 gives 2.02 and so page 2. The caption thus changes halfway through a
    // swipe.
    double position = std::trunc(pager->bounds().minX() / pager->bounds().width() + 0.5);
    if (position < 0 || position >= static_cast<double>(media_.size()))
        return;
    auto index = static_cast<std::size_t>(position);
    fnd::Value name = media_[index]->attributeValue("name");
    // The second of five reads "name, 2 / 5", or "2 / 5" without a name. A single picture shows no
    // count, and without a name the caption is left as it is.
    if (media_.size() >= 2) {
        if (!name.isNull())
            caption->setText(fmt::format("{}, {} / {}", name.asText(), index + 1, media_.size()));
        else
            caption->setText(fmt::format("{} / {}", index + 1, media_.size()));
    } else if (!name.isNull()) {
        caption->setText(std::string(name.asText()));
    }
}

void HVMediaPicturesViewController::toggleChrome() {
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(!navigation->isNavigationBarHidden(), false);
    // Bar and caption each flip their own state, so they stay together just as long as nothing
    // else hides one of them. Without a navigation controller the caption flips alone.
    if (auto caption = titleLabel())
        caption->setHidden(!caption->isHidden());
}

void HVMediaPicturesViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // Before the first layout, and while the size changes, the pages wait for the layout.
    if (laidOutWidth_ <= 0 || scrollView.bounds().width() != laidOutWidth_)
        return;
    updateTitleLabel();
    tilePages();
}

// MARK: Rotation and resizing

void HVMediaPicturesViewController::willRotateToInterfaceOrientation(ui::Orientation orientation,
                                                                     double duration) {
    HVViewController::willRotateToInterfaceOrientation(orientation, duration);
    auto pager = pagingScrollView();
    if (!pager)
        return;
    // Detached, so that the relayout does not tile pages for the old geometry.
    pager->setDelegate({});
    // Noted while the offset still belongs to the old width. A turn in mid-swipe takes the left
    // page (630 / 420 gives 1), and a bounce before the first page counts as 0.
    double width = pager->bounds().width();
    firstVisiblePageIndexBeforeRotation_ =
        width > 0 ? std::max<std::int64_t>(
                        0, static_cast<std::int64_t>(std::floor(pager->contentOffset().x / width)))
                  : 0;
    // Tells relayoutPagesIfResized to use the page noted here instead of working it out from an
    // offset that may have moved since.
    rotating_ = true;
}

void HVMediaPicturesViewController::willAnimateRotationToInterfaceOrientation(ui::Orientation orientation,
                                                                              double duration) {
    HVViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    // Does nothing if the pager has not been resized yet; the end of the rotation and each layout
    // pass try again, and the first to see the new width does the work.
    relayoutPagesIfResized();
}

void HVMediaPicturesViewController::didRotateFromInterfaceOrientation(ui::Orientation from) {
    HVViewController::didRotateFromInterfaceOrientation(from);
    relayoutPagesIfResized();
    // A turn that kept the width (upside down) resized nothing: the pager listens again all the same.
    if (auto pager = pagingScrollView(); pager && rotating_) {
        rotating_ = false;
        auto self = fnd::sharedSelf(this);
        pager->setDelegate(
            std::shared_ptr<ui::ScrollViewDelegate>(self, static_cast<ui::ScrollViewDelegate*>(this)));
    }
}

void HVMediaPicturesViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    relayoutPagesIfResized();
}

// The views may get their new size after the rotation callbacks, or without any (a presented screen): the
// pages are laid out again whenever the pager's width changed, on the page shown before.
void HVMediaPicturesViewController::relayoutPagesIfResized() {
    auto pager = pagingScrollView();
    if (!pager)
        return;
    double width = pager->bounds().width();
    // A laid-out width of 0 means the screen has not appeared yet, and viewWillAppear will do the
    // first layout. Outside a rotation, the page is found below by dividing the offset by the old
    // width, since the offset has not been adapted to the new one.
    if (laidOutWidth_ <= 0 || width == laidOutWidth_ || width <= 0)
        return;
    if (!rotating_)
        firstVisiblePageIndexBeforeRotation_ = std::max<std::int64_t>(
            0, static_cast<std::int64_t>(std::floor(pager->contentOffset().x / laidOutWidth_)));
    laidOutWidth_ = width;
    rotating_ = false;
    auto self = fnd::sharedSelf(this);
    // Detached so that no scroll callback tiles pages between the new content size and the new
    // offset.
    pager->setDelegate({});
    pager->setContentSize(contentSizeForPagingScrollView());
    // Page 2 stood at 840 with width 420; at width 660 it moves to 1320.
    pager->setContentOffset(
        {width * static_cast<double>(firstVisiblePageIndexBeforeRotation_), pager->contentOffset().y});
    for (auto& page : visiblePages_) {
        // Pooled pages are skipped here, since configurePage gives them a new frame when they are
        // used again.
        page->setFrame(frameForPageAtIndex(page->index()));
        page->setMaxMinZoomScalesForCurrentBounds();
        // The call above leaves a scale alone that still lies within the new limits, so the fit is
        // set explicitly; a zoom made before the resize is lost.
        page->setZoomScale(page->minimumZoomScale());
    }
    pager->setDelegate(
        std::shared_ptr<ui::ScrollViewDelegate>(self, static_cast<ui::ScrollViewDelegate*>(this)));
    // Called by hand, because the offset changed while no delegate was listening.
    updateTitleLabel();
    tilePages();
}
