// The photo picker: the pictures of the user's Pictures folder, or a still from the camera, shown under a
// crop frame of a given shape; "Use" hands over the picture and its part inside the frame, "Cancel" hands
// over nothing. It is a navigation controller presented modally by the screen that asks for a photo.
#pragma once

#include "Platform/UI/NavigationController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace device {
class StillCamera;
}

namespace ui {

class PhotoPickerController;

struct PickedPhoto {
    // The whole picture, and its part inside the crop frame.
    gfx::ImagePtr originalImage;
    gfx::ImagePtr editedImage;
};

class PhotoPickerController : public NavigationController {
public:
    // Null `photo`: cancelled. The picker stays shown: the callback dismisses it.
    using Completion = std::function<void(PhotoPickerController& picker, const PickedPhoto* photo)>;

    static std::shared_ptr<PhotoPickerController> make(Completion completion);
    explicit PhotoPickerController(Completion completion);
    ~PhotoPickerController() override;

    // The shape of the crop frame (its aspect ratio counts); a square unless set.
    Size cropSize() const { return cropSize_; }
    void setCropSize(Size size) { cropSize_ = size; }
    bool allowsEditing() const { return true; }
    // The folder the library shows (the user's Pictures folder unless set).
    const std::string& libraryFolder() const { return libraryFolder_; }
    void setLibraryFolder(std::string folder) { libraryFolder_ = std::move(folder); }

    // Presents the picker over `presenter`, from the rectangle (in its view) the request came from.
    void presentFromRect(const Rect& rect, ViewController& presenter, bool animated);
    const Rect& presentedFromRect() const { return fromRect_; }

    // The part of a picture of that size inside a centred frame of the crop shape, as large as fits.
    static Rect cropRect(Size picture, Size cropShape);

    // The steps, as the screens' buttons take them.
    void showCamera();
    void takePicture();
    void showCrop(gfx::ImagePtr picture);
    void usePicture();
    void cancel();
    const std::shared_ptr<device::StillCamera>& camera() const { return camera_; }

private:
    void finish(const PickedPhoto* photo);

    Completion completion_;
    Size cropSize_{1, 1};
    std::string libraryFolder_;
    Rect fromRect_;
    gfx::ImagePtr chosen_;
    std::shared_ptr<device::StillCamera> camera_;
    bool finished_ = false;
};

} // namespace ui
