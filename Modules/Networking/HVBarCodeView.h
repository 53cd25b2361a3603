// A text shown as a barcode image (QR Code or Code 39): the largest code of the symbology's proportions that
// fits between the owning screen's two optional labels, inside an 8-point margin, centred, one pixel of the
// code a point. The labels belong to the screen; the view only reads their text and frame.
#pragma once

#include "Platform/Device/BarcodeDecoder.h"
#include "Platform/UI/View.h"

#include <memory>
#include <mutex>
#include <string>

namespace ui {
class ImageView;
class Label;
} // namespace ui

class HVBarCodeView : public ui::View {
public:
    explicit HVBarCodeView(const ui::Rect& frame = {});

    // Text and image may be set from any thread; layout and drawing happen on the main thread.
    std::string text() const override;
    // A text that is not equal to the current one is kept and asks for a new layout.
    void setText(const std::string& text);
    device::BarcodeSymbology format() const { return format_; }
    void setFormat(device::BarcodeSymbology format);
    gfx::ImagePtr image() const;
    void setImage(gfx::ImagePtr image);

    // Labels of the owner above and below the code: one that is given counts, whatever its text (a label
    // here always has a text, the empty one included); the owner lays out again after changing them.
    std::shared_ptr<ui::Label> topLabel() const { return topLabel_.lock(); }
    void setTopLabel(const std::shared_ptr<ui::Label>& label) { topLabel_ = label; }
    std::shared_ptr<ui::Label> bottomLabel() const { return bottomLabel_.lock(); }
    void setBottomLabel(const std::shared_ptr<ui::Label>& label) { bottomLabel_ = label; }
    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }

    // The code's place for the view's size and labels.
    ui::Rect barcodeFrame() const;
    void layoutSubviews() override;
    // Draws the image again from the text, the format and the image view's size; an empty text or one the
    // format cannot hold gives none (the second with a log line).
    void updateImage();
    std::string className() const override { return "HVBarCodeView"; }

private:
    mutable std::mutex lock_;
    std::string text_;
    gfx::ImagePtr image_;
    device::BarcodeSymbology format_ = device::BarcodeSymbology::QRCode;
    std::weak_ptr<ui::Label> topLabel_, bottomLabel_;
    std::weak_ptr<ui::ImageView> imageView_;
};
