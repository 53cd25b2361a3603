// The photo browser: pictures from a data source shown one a page (swiped, zoomable), with captions, a
// counter title, a toolbar with the grid and action buttons, and a thumbnail grid.
#pragma once

#include "Platform/UI/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace net {
class Transfer;
}

namespace ui {

class ImageView;
class Label;
class PhotoBrowser;
class ScrollView;
class ScrollViewDelegate;

// A picture given as an image or as an address (http, https or file), with a caption.
class Photo {
public:
    static std::shared_ptr<Photo> withImage(gfx::ImagePtr image);
    static std::shared_ptr<Photo> withURL(std::string url);

    // The image the photo was made from (null for an address photo).
    gfx::ImagePtr image() const { return image_; }
    const std::string& url() const { return url_; }
    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) { caption_ = std::move(caption); }
    // What is shown: the image, or the one loaded from the address once it arrived.
    gfx::ImagePtr displayedImage() const { return image_ ? image_ : loaded_; }
    bool failed() const { return failed_; }

private:
    friend class PhotoBrowser;
    gfx::ImagePtr image_, loaded_;
    std::string url_, caption_;
    bool loading_ = false, failed_ = false;
};

class PhotoBrowserDataSource {
public:
    virtual ~PhotoBrowserDataSource() = default;
    virtual std::size_t numberOfPhotosInPhotoBrowser(PhotoBrowser&) = 0;
    // Null for an index past the end.
    virtual std::shared_ptr<Photo> photoAtIndex(PhotoBrowser&, std::size_t index) = 0;
    virtual void photoBrowserDidFinishModalPresentation(PhotoBrowser&) {}
    virtual void actionButtonPressedForPhotoAtIndex(PhotoBrowser&, std::size_t index) { (void)index; }
    virtual void didDisplayPhotoAtIndex(PhotoBrowser&, std::size_t index) { (void)index; }
};

class PhotoBrowser : public ViewController {
public:
    // The data source is held weakly: its owner keeps it while the browser is shown.
    explicit PhotoBrowser(std::weak_ptr<PhotoBrowserDataSource> dataSource);
    ~PhotoBrowser() override;

    std::shared_ptr<PhotoBrowserDataSource> dataSource() const { return dataSource_.lock(); }
    // Options, set before the browser is shown.
    bool enableGrid = true;
    bool startOnGrid = false;
    bool displayActionButton = true;
    // Bars stay shown (pads); otherwise a tap on a picture hides or shows them.
    bool alwaysShowControls = false;

    std::size_t currentIndex() const { return current_; }
    void setCurrentPhotoIndex(std::size_t index);
    std::size_t photoCount();
    // Asks the data source again (photos added or changed).
    void reloadData();
    bool isGridShown() const { return gridShown_; }
    void showGrid(bool animated);
    void hideGrid();
    bool areControlsHidden() const { return controlsHidden_; }
    void setControlsHidden(bool hidden, bool animated);

    // The toolbar items it sets (grid, action); owners may add theirs.
    const std::vector<BarButtonItemPtr>& browserToolbarItems() const { return browserItems_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    std::string pageCaption() const;

private:
    struct Page;
    std::shared_ptr<Photo> photo(std::size_t index);
    void layoutPages();
    void updatePages();
    void updateTitle();
    void load(const std::shared_ptr<Photo>& photo);
    void pageChanged();
    void buildGrid();
    void done();

    std::weak_ptr<PhotoBrowserDataSource> dataSource_;
    std::size_t current_ = 0;
    std::optional<std::size_t> count_;
    std::vector<std::shared_ptr<Photo>> photos_;
    std::shared_ptr<ScrollView> pager_;
    std::vector<std::unique_ptr<Page>> pages_;
    std::shared_ptr<Label> caption_;
    std::shared_ptr<ScrollView> grid_;
    std::shared_ptr<ScrollViewDelegate> pagerDelegate_;
    std::vector<BarButtonItemPtr> browserItems_;
    std::vector<std::shared_ptr<net::Transfer>> transfers_;
    bool gridShown_ = false, controlsHidden_ = false;
};

} // namespace ui
