// The photo booth: the live camera picture shows through the organiser's overlay pictures, one overlay a
// page of a horizontally paged view. The user pages to an overlay, taps to focus, switches camera and flash
// and takes a picture, which is composed with the overlay of the current page and shown in the photo
// browser; from there it is shared and, as the module says, uploaded once its terms are accepted.
#pragma once

#include "Base/UI/HVViewController.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/PhotoBrowser.h"
#include "Platform/UI/ScrollView.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVFocusLayer;
class HVPhotoBoothModule;
namespace device {
class CaptureDevice;
class StillCamera;
} // namespace device
namespace ui {
class Button;
class CameraPreviewView;
class ImageView;
class PageControl;
class Toolbar;
} // namespace ui

class HVPhotoBoothViewController : public HVViewController,
                                   public ui::PhotoBrowserDataSource,
                                   public ui::ScrollViewDelegate {
public:
    explicit HVPhotoBoothViewController(std::shared_ptr<HVPhotoBoothModule> module);
    ~HVPhotoBoothViewController() override;
    // Null without a module.
    static std::shared_ptr<HVPhotoBoothViewController>
    initWithModule(std::shared_ptr<HVPhotoBoothModule> module);

    static constexpr const char* IntroDefaultsKey = "HVPhotoBoothViewControllerDisplayedIntro";
    // The shipped picture that stands for the camera's on a machine without a camera.
    static constexpr const char* SamplePictureName = "photobooth-sample";

    const std::shared_ptr<HVPhotoBoothModule>& photoBoothModule() const { return photoBoothModule_; }
    const std::vector<std::string>& overlayStrings() const { return overlayStrings_; }
    // The overlay picture of each page; null until it arrived.
    const std::vector<gfx::ImagePtr>& overlays() const { return overlays_; }
    int orientation() const { return orientation_; }
    const std::shared_ptr<device::CaptureDevice>& captureDevice() const { return device_; }
    const std::shared_ptr<ui::CameraPreviewView>& previewLayer() const { return preview_; }
    std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_.lock(); }
    std::shared_ptr<ui::PageControl> pageControl() const { return pageControl_.lock(); }
    const std::shared_ptr<ui::Toolbar>& controlView() const { return controlView_; }
    const std::shared_ptr<ui::Button>& captureButton() const { return captureButton_; }
    const std::shared_ptr<ui::Button>& positionButton() const { return positionButton_; }
    const std::shared_ptr<ui::Button>& lightButton() const { return lightButton_; }
    std::shared_ptr<HVFocusLayer> focusLayer() const { return focusLayer_.lock(); }
    const std::shared_ptr<ui::Photo>& lastPhoto() const { return lastPhoto_; }
    bool areBarsHidden() const { return barsHidden_; }

    // The page that is at least half in view.
    int currentPage() const;
    // Where page i's overlay shows, in the preview's own (turned) coordinates.
    gfx::Rect newPathForMaskAtIndex(int index) const;
    // The rectangles of the preview's mask now, in order of their pages.
    const std::vector<gfx::Rect>& maskRectangles() const { return maskRects_; }
    void maskPreview();
    void adjustOrientation();

    // Actions.
    void capture();
    void toggleCamera();
    void toggleLight();
    void focusAtPoint(gfx::Point location);
    void pageChanged();
    void hideBars();
    void showBars();
    void previewImage(const gfx::ImagePtr& image);

    // Sharing and upload.
    void shareImage(const gfx::ImagePtr& image);
    void presentActivityViewControllerWithImage(const gfx::ImagePtr& image);
    // Stores the picture in the event's folder and queues its upload; the file written, empty on failure.
    std::string sendImage(const gfx::ImagePtr& image);
    std::map<std::string, std::string> uploadParametersWithVersion(unsigned version,
                                                                   const std::string& fileName) const;
    static std::map<std::string, std::string> uploadHeadersWithVersion(unsigned version);
    // Whether a completed activity of that type is a share to a social network or a message.
    static bool isSocialActivity(const std::string& activityType);

    // Life cycle.
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void willRotateToInterfaceOrientation(ui::Orientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(ui::Orientation from) override;

    // The photo browser's data source: the last picture.
    std::size_t numberOfPhotosInPhotoBrowser(ui::PhotoBrowser&) override { return 1; }
    std::shared_ptr<ui::Photo> photoAtIndex(ui::PhotoBrowser&, std::size_t index) override;
    void photoBrowserDidFinishModalPresentation(ui::PhotoBrowser&) override;

    // The overlay pages.
    void scrollViewDidScroll(ui::ScrollView&) override;
    void scrollViewWillBeginDragging(ui::ScrollView&) override;
    void scrollViewDidEndDecelerating(ui::ScrollView&) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override;

private:
    void buildControls(ui::View& content);
    void startSession();
    void showIntroIfNeeded();
    void overlayArrived(std::size_t index, gfx::ImagePtr image);
    void stillArrived(gfx::ImagePtr picture);
    void placeControlView();
    bool isOnControls(gfx::Point location) const;
    std::shared_ptr<HVPhotoBoothViewController> self();

    std::shared_ptr<HVPhotoBoothModule> photoBoothModule_;
    std::vector<std::string> overlayStrings_;
    std::vector<gfx::ImagePtr> overlays_;
    std::shared_ptr<device::CaptureDevice> device_;
    std::shared_ptr<device::StillCamera> camera_;
    std::shared_ptr<ui::CameraPreviewView> preview_;
    gfx::ImagePtr sample_;
    std::weak_ptr<ui::ScrollView> scrollView_;
    std::vector<std::shared_ptr<ui::ImageView>> pages_;
    std::weak_ptr<ui::PageControl> pageControl_;
    std::shared_ptr<ui::Toolbar> controlView_;
    std::shared_ptr<ui::Button> captureButton_, positionButton_, lightButton_;
    std::weak_ptr<HVFocusLayer> focusLayer_;
    std::shared_ptr<ui::Photo> lastPhoto_;
    std::vector<gfx::Rect> maskRects_;
    int orientation_ = 1;
    bool barsHidden_ = false;
};
