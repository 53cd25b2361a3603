#include "Platform/UI/PhotoPickerController.h"
#include "Platform/Foundation/Weak.h"

#include "Platform/Device/CaptureDevice.h"
#include "Platform/Device/StillCamera.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Graphics/ImageOps.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/CameraPreviewView.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/MediaLibraryGrid.h"

#include <algorithm>
#include <filesystem>

namespace ui {

namespace {

constexpr std::size_t MostPictures = 200;

std::shared_ptr<Button> textButton(const std::string& title, Rect frame) {
    auto button = Button::make(ButtonType::Custom);
    button->setTitle(title);
    button->setTitleColor(Color::white());
    button->setBackgroundColor(Color::rgb(0.2, 0.2, 0.2, 0.8));
    button->setFrame(frame);
    button->setAccessibilityLabel(title);
    return button;
}

// Dims what lies outside the crop frame and outlines it.
class CropOverlay : public View {
public:
    CropOverlay(const Rect& frame, Size shape) : View(frame), shape_(shape) {
        setUserInteractionEnabled(false);
        for (auto& band : bands_) {
            band = std::make_shared<View>();
            band->setBackgroundColor(Color::rgb(0, 0, 0, 0.55));
            addSubview(band);
        }
        outline_ = std::make_shared<View>();
        outline_->layer().setBorderColor(Color::white());
        outline_->layer().setBorderWidth(1);
        outline_->setAccessibilityLabel("crop-frame");
        addSubview(outline_);
    }
    void layoutSubviews() override {
        Rect b = bounds();
        Rect crop = PhotoPickerController::cropRect(b.size, shape_);
        bands_[0]->setFrame({0, 0, b.width(), crop.y()});
        bands_[1]->setFrame({0, crop.maxY(), b.width(), b.height() - crop.maxY()});
        bands_[2]->setFrame({0, crop.y(), crop.x(), crop.height()});
        bands_[3]->setFrame({crop.maxX(), crop.y(), b.width() - crop.maxX(), crop.height()});
        outline_->setFrame(crop);
    }

private:
    Size shape_;
    std::shared_ptr<View> bands_[4];
    std::shared_ptr<View> outline_;
};

// The pictures of the library folder in a grid; a tap chooses one.
class LibraryScreen : public ViewController {
public:
    explicit LibraryScreen(std::weak_ptr<PhotoPickerController> picker) : picker_(std::move(picker)) {}

    void viewDidLoad() override {
        auto picker = picker_.lock();
        view()->setBackgroundColor(Color::white());
        auto files = mediaFilesIn(picker->libraryFolder(), {".png", ".jpg", ".jpeg"}, MostPictures);
        std::weak_ptr<PhotoPickerController> weak = picker_;
        fillMediaGrid(*this, files, {.tile = 75, .gap = 4, .caption = 0, .emptyText = "No Photos"},
                      [weak](const std::filesystem::path& file) -> std::optional<MediaGridTile> {
                          auto picture = gfx::Image::fromFile(file.string());
                          if (!picture)
                              return std::nullopt;
                          return MediaGridTile{picture, {}, [weak, picture] {
                                                   if (auto picker = weak.lock())
                                                       picker->showCrop(picture);
                                               }};
                      });
    }

private:
    std::weak_ptr<PhotoPickerController> picker_;
};

// The camera's live picture under the crop frame, with the shutter button.
class CameraScreen : public ViewController {
public:
    CameraScreen(std::weak_ptr<PhotoPickerController> picker, Size shape)
        : picker_(std::move(picker)), shape_(shape) {}

    std::shared_ptr<CameraPreviewView> preview;

    void viewDidLoad() override {
        auto root = view();
        root->setBackgroundColor(Color::black());
        preview = std::make_shared<CameraPreviewView>(root->bounds());
        preview->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        root->addSubview(preview);
        auto overlay = std::make_shared<CropOverlay>(root->bounds(), shape_);
        overlay->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        root->addSubview(overlay);
        Rect b = root->bounds();
        auto take = textButton("Take", {b.width() / 2 - 50, b.height() - 60, 100, 44});
        take->setAutoresizingMask(Autoresizing::FlexibleTopMargin | Autoresizing::FlexibleLeftMargin |
                                  Autoresizing::FlexibleRightMargin);
        std::weak_ptr<PhotoPickerController> weak = picker_;
        take->addTarget(this, [weak](Control&) {
            if (auto picker = weak.lock())
                picker->takePicture();
        }, ControlEventTouchUpInside);
        root->addSubview(take);
    }

private:
    std::weak_ptr<PhotoPickerController> picker_;
    Size shape_;
};

// The chosen picture under the crop frame, with "Use".
class CropScreen : public ViewController {
public:
    CropScreen(std::weak_ptr<PhotoPickerController> picker, gfx::ImagePtr picture, Size shape)
        : picker_(std::move(picker)), picture_(std::move(picture)), shape_(shape) {}

    void viewDidLoad() override {
        auto root = view();
        root->setBackgroundColor(Color::black());
        Rect b = root->bounds();
        // The picture fills the crop frame: what lies inside the frame is what is used.
        Rect frame = PhotoPickerController::cropRect(b.size, shape_);
        Rect shown = contentRect(ContentMode::ScaleAspectFill, picture_->size(), frame);
        auto image = std::make_shared<ImageView>(shown);
        image->setImage(picture_);
        image->setAccessibilityLabel("picked-photo");
        root->addSubview(image);
        auto overlay = std::make_shared<CropOverlay>(b, shape_);
        overlay->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        root->addSubview(overlay);
        auto use = textButton("Use", {b.width() / 2 - 50, b.height() - 60, 100, 44});
        use->setAutoresizingMask(Autoresizing::FlexibleTopMargin | Autoresizing::FlexibleLeftMargin |
                                 Autoresizing::FlexibleRightMargin);
        std::weak_ptr<PhotoPickerController> weak = picker_;
        use->addTarget(this, [weak](Control&) {
            if (auto picker = weak.lock())
                picker->usePicture();
        }, ControlEventTouchUpInside);
        root->addSubview(use);
    }

private:
    std::weak_ptr<PhotoPickerController> picker_;
    gfx::ImagePtr picture_;
    Size shape_;
};

BarButtonItemPtr cancelItem(std::weak_ptr<PhotoPickerController> weak) {
    return BarButtonItem::make(BarButtonSystemItem::Cancel, [weak](BarButtonItem&) {
        if (auto picker = weak.lock())
            picker->cancel();
    });
}

} // namespace

PhotoPickerController::PhotoPickerController(Completion completion)
    : completion_(std::move(completion)), libraryFolder_(fnd::picturesDirectory()) {}

PhotoPickerController::~PhotoPickerController() {
    if (camera_)
        camera_->stop();
}

std::shared_ptr<PhotoPickerController> PhotoPickerController::make(Completion completion) {
    auto picker = std::make_shared<PhotoPickerController>(std::move(completion));
    auto library = std::make_shared<LibraryScreen>(picker);
    library->setTitle("Photos");
    library->navigationItem().setLeftBarButtonItem(cancelItem(picker));
    if (device::CaptureDevices::isCameraAvailable()) {
        std::weak_ptr<PhotoPickerController> weak = picker;
        library->navigationItem().setRightBarButtonItem(
            BarButtonItem::make("Camera", BarButtonItemStyle::Bordered, [weak](BarButtonItem&) {
                if (auto self = weak.lock())
                    self->showCamera();
            }));
    }
    picker->setViewControllers({library}, false);
    return picker;
}

Rect PhotoPickerController::cropRect(Size picture, Size cropShape) {
    double aspect = cropShape.width > 0 && cropShape.height > 0 ? cropShape.width / cropShape.height : 1;
    double width = picture.width, height = width / aspect;
    if (height > picture.height) {
        height = picture.height;
        width = height * aspect;
    }
    return {(picture.width - width) / 2, (picture.height - height) / 2, width, height};
}

void PhotoPickerController::presentFromRect(const Rect& rect, ViewController& presenter, bool animated) {
    fromRect_ = rect;
    presenter.presentViewController(fnd::sharedSelf(this), animated);
}

void PhotoPickerController::showCamera() {
    auto device = device::CaptureDevices::defaultDevice(device::CapturePosition::Back);
    if (!device)
        return;
    auto weak = fnd::weakSelf(this);
    auto screen = std::make_shared<CameraScreen>(weak, cropSize_);
    screen->setTitle("Camera");
    screen->navigationItem().setRightBarButtonItem(cancelItem(weak));
    screen->loadViewIfNeeded();
    if (camera_)
        camera_->stop();
    camera_ = std::make_shared<device::StillCamera>(device);
    std::weak_ptr<CameraScreen> weakScreen = screen;
    std::string error;
    camera_->start([weakScreen](const device::CameraFramePtr& frame) {
        if (auto shown = weakScreen.lock(); shown && shown->preview)
            shown->preview->setImage(frame->image());
    }, &error);
    pushViewController(screen, true);
}

void PhotoPickerController::takePicture() {
    if (!camera_)
        return;
    auto weak = fnd::weakSelf(this);
    camera_->captureStillImage([weak](std::shared_ptr<gfx::Image> picture) {
        auto picker = weak.lock();
        if (!picker || !picture)
            return;
        picker->camera_->stop();
        picker->showCrop(std::move(picture));
    });
}

void PhotoPickerController::showCrop(gfx::ImagePtr picture) {
    if (!picture)
        return;
    chosen_ = picture;
    auto weak = fnd::weakSelf(this);
    auto screen = std::make_shared<CropScreen>(weak, picture, cropSize_);
    screen->setTitle("Choose");
    screen->navigationItem().setRightBarButtonItem(cancelItem(weak));
    pushViewController(screen, true);
}

void PhotoPickerController::usePicture() {
    if (!chosen_)
        return;
    PickedPhoto photo;
    photo.originalImage = chosen_;
    photo.editedImage = gfx::croppedImage(chosen_, cropRect(chosen_->size(), cropSize_));
    finish(&photo);
}

void PhotoPickerController::cancel() {
    finish(nullptr);
}

void PhotoPickerController::finish(const PickedPhoto* photo) {
    if (finished_)
        return;
    finished_ = true;
    if (camera_)
        camera_->stop();
    auto keep = shared_from_this();
    if (completion_)
        completion_(*this, photo);
    else
        dismissViewController(true);
}

} // namespace ui
