// The photo browser of the application: the event's design on its bars, an optional share button that hands
// the picture shown to its owner, and a callback when it goes away. Beside it, the ready-made data sources
// that serve photos given as photo objects, file paths (note files), field files, thumbnail addresses or
// media items, and that share a picture through the share sheet.
#pragma once

#include "Platform/UI/PhotoBrowser.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVDesign;
class HVFieldFile;
class HVMedium;
class HVNoteFile;
namespace ui {
class ActivityViewController;
class ViewController;
} // namespace ui

class HVPhotoBrowser : public ui::PhotoBrowser {
public:
    // With an HVPhotoBrowserDelegate the grid is offered exactly when it serves more than one photo.
    explicit HVPhotoBrowser(std::weak_ptr<ui::PhotoBrowserDataSource> dataSource);
    ~HVPhotoBrowser() override;

    // Set before the browser is shown: with a share block the toolbar carries a share button.
    std::function<void(const gfx::ImagePtr&)> shareBlock;
    // Runs once, when the browser is destroyed.
    std::function<void()> didDisappearBlock;

    double panelWidth() const { return panelWidth_; }
    void setPanelWidth(double width) { panelWidth_ = width; }
    const std::shared_ptr<HVDesign>& design() const { return design_; }
    const ui::BarButtonItemPtr& shareItem() const { return shareItem_; }

    // The share button's action: the picture shown goes to the share block (address photos carry none).
    void share();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    std::shared_ptr<HVDesign> design_;
    double panelWidth_ = 1.0;
    ui::BarButtonItemPtr shareItem_;
};

// A data source over photos, or over picture files when it has no photos.
class HVPhotoBrowserDelegate : public ui::PhotoBrowserDataSource,
                               public std::enable_shared_from_this<HVPhotoBrowserDelegate> {
public:
    HVPhotoBrowserDelegate() = default;

    std::optional<std::vector<std::shared_ptr<ui::Photo>>> photos;
    std::vector<std::string> photoPaths;
    // Runs when the browser ends its modal presentation.
    std::function<void()> didFinish;

    std::size_t count() const;

    std::size_t numberOfPhotosInPhotoBrowser(ui::PhotoBrowser&) override { return count(); }
    std::shared_ptr<ui::Photo> photoAtIndex(ui::PhotoBrowser&, std::size_t index) override;
    void photoBrowserDidFinishModalPresentation(ui::PhotoBrowser&) override;
    // Shares the photo: its picture, or the one loaded from its address (nothing when that fails).
    void actionButtonPressedForPhotoAtIndex(ui::PhotoBrowser&, std::size_t index) override;
    // The share sheet over the application's navigation controller.
    virtual void shareImage(const gfx::ImagePtr& image);
};

class HVNoteBrowserDelegate : public HVPhotoBrowserDelegate {
public:
    explicit HVNoteBrowserDelegate(const std::vector<std::shared_ptr<HVNoteFile>>& files);
};

// Only the files typed exactly "image".
class HVFieldBrowserDelegate : public HVPhotoBrowserDelegate {
public:
    explicit HVFieldBrowserDelegate(const std::vector<std::shared_ptr<HVFieldFile>>& files);
};

// The full pictures of thumbnail addresses: the size suffix before the extension ("_140") taken off.
class HVThumbnailsPhotoBrowserDelegate : public HVPhotoBrowserDelegate {
public:
    explicit HVThumbnailsPhotoBrowserDelegate(const std::vector<std::string>& thumbnails);
    // "a/b_140.png" gives "a/b.png"; a text too short to hold a suffix is kept as it is.
    static std::string fullPictureAddress(const std::string& thumbnail);
};

// Media items by their addresses, captioned with their names.
class HVMediaBrowserDelegate : public HVPhotoBrowserDelegate {
public:
    explicit HVMediaBrowserDelegate(const std::vector<std::shared_ptr<HVMedium>>& media);
};

// The share sheet over a picture, whose Mail activity writes through the application's mail composer.
std::shared_ptr<ui::ActivityViewController> makeActivityViewController(const gfx::ImagePtr& image);
