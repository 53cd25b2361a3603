// The full-screen viewer of pictures: one zoomable picture a page, swiped sideways, with a caption that
// names the item and its place in the list. Only the page shown and its neighbours exist; pages that leave
// wait in a pool for reuse. A single tap hides or shows the bar and the caption together.
#pragma once

#include "Base/UI/HVViewController.h"
#include "Platform/UI/ScrollView.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class HVMedium;
class HVMediaImageScrollView;
namespace ui {
class Label;
}

// Where the pictures come from: addresses (a thumbnail, then the picture) or files on the device.
enum class HVMediaPicturesViewControllerType { Distant, Local };
// The names the two kinds go by in texts ("HVMediaPicturesViewControllerTypeDistant", ...).
std::string_view HVMediaPicturesViewControllerTypeName(HVMediaPicturesViewControllerType type);
// The larger thumbnail of a media item: every "_140" of its address becomes "_280".
std::string largerThumbnailURL(std::string_view thumb);

class HVMediaPicturesViewController : public HVViewController, public ui::ScrollViewDelegate {
public:
    HVMediaPicturesViewController();

    const std::vector<std::shared_ptr<HVMedium>>& media() const { return media_; }
    void setMedia(std::vector<std::shared_ptr<HVMedium>> media) { media_ = std::move(media); }
    std::size_t mediumIndex() const { return mediumIndex_; }
    void setMediumIndex(std::size_t index) { mediumIndex_ = index; }
    HVMediaPicturesViewControllerType type() const { return type_; }
    void setType(HVMediaPicturesViewControllerType type) { type_ = type; }
    std::shared_ptr<HVModule> mediaModule() const { return mediaModule_; }

    const std::vector<std::shared_ptr<HVMediaImageScrollView>>& visiblePages() const { return visiblePages_; }
    const std::vector<std::shared_ptr<HVMediaImageScrollView>>& recycledPages() const {
        return recycledPages_;
    }
    std::shared_ptr<ui::ScrollView> pagingScrollView() const { return pagingScrollView_.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }

    // Makes the pages from the one before the shown to the one after exist, and no other.
    void tilePages();
    std::shared_ptr<HVMediaImageScrollView> dequeueRecycledPage();
    bool isDisplayingPageForIndex(std::size_t index) const;
    void configurePage(HVMediaImageScrollView& page, std::size_t index);
    void updateTitleLabel();
    gfx::Rect frameForPagingScrollView() const;
    gfx::Rect frameForPageAtIndex(std::size_t index) const;
    gfx::Size contentSizeForPagingScrollView() const;
    // Hides or shows the navigation bar and the caption.
    void toggleChrome();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void willRotateToInterfaceOrientation(ui::Orientation orientation, double duration) override;
    void willAnimateRotationToInterfaceOrientation(ui::Orientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(ui::Orientation from) override;
    void viewDidLayoutSubviews() override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

private:
    void relayoutPagesIfResized();

    std::vector<std::shared_ptr<HVMedium>> media_;
    std::size_t mediumIndex_ = 0;
    HVMediaPicturesViewControllerType type_ = HVMediaPicturesViewControllerType::Distant;
    std::shared_ptr<HVModule> mediaModule_;
    std::vector<std::shared_ptr<HVMediaImageScrollView>> recycledPages_, visiblePages_;
    std::weak_ptr<ui::ScrollView> pagingScrollView_;
    std::weak_ptr<ui::Label> titleLabel_;
    std::int64_t firstVisiblePageIndexBeforeRotation_ = 0;
    // The pager's width the pages were laid out for; a rotation under way.
    double laidOutWidth_ = 0;
    bool rotating_ = false;
};
