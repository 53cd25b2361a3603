/*
 * Turns a kept text into a barcode bitmap sized for the room between two optional labels. A
 * changed text or format only asks for a layout; layoutSubviews then places the image view and
 * calls updateImage, which encodes for that view's size and passes the outcome to setImage. The
 * lock covers the text and the image, while the format, the labels and the image view are used
 * without it.
 */
#include "Modules/Networking/HVBarCodeView.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/Color.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <algorithm>
#include <cmath>

HVBarCodeView::HVBarCodeView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::white());
    auto imageView = std::make_shared<ui::ImageView>(bounds());
    // Drawn at its own size from the corner, never scaled: one pixel of the code a point.
    imageView->setContentMode(ui::ContentMode::TopLeft);
    addSubview(imageView);
    imageView_ = imageView;
}

std::string HVBarCodeView::text() const {
    std::lock_guard guard(lock_);
    return text_;
}

void HVBarCodeView::setText(const std::string& text) {
    {
        // The inner block releases the lock before the layout request: the mutex is not recursive,
        // and drawing takes it again through text().
        std::lock_guard guard(lock_);
        if (text == text_)
            return;
        text_ = text;
    }
    setNeedsLayout();
}

void HVBarCodeView::setFormat(device::BarcodeSymbology format) {
    if (format == format_)
        return;
    format_ = format;
    setNeedsLayout();
}

gfx::ImagePtr HVBarCodeView::image() const {
    std::lock_guard guard(lock_);
    return image_;
}

void HVBarCodeView::setImage(gfx::ImagePtr image) {
    {
        std::lock_guard guard(lock_);
        if (image == image_)
            return;
        image_ = image;
    }
    if (auto view = imageView())
        view->setImage(std::move(image));
}

ui::Rect HVBarCodeView::barcodeFrame() const {
    double bottom = bounds().size.height, top = 0;
    if (auto label = topLabel())
        top = label->frame().maxY();
    if (auto label = bottomLabel())
        bottom = label->frame().origin.y;
    // A 320 by 480 view without labels leaves 304 by 464. A QR code is then 304 square at (8, 88),
    // a linear code 304 by about 101.3.
    double freeWidth = frame().size.width - 16, freeHeight = bottom - top - 16;
    double width, height;
    if (format_ == device::BarcodeSymbology::QRCode) {
        width = height = std::min(freeWidth, freeHeight);
    } else if (freeHeight < freeWidth / 3) {
        // A linear code is three times as wide as high.
        height = freeHeight;
        width = 3 * freeHeight;
    } else {
        height = freeWidth / 3;
        width = freeWidth;
    }
    return {8 + (freeWidth - width) / 2, 8 + top + (freeHeight - height) / 2, width, height};
}

void HVBarCodeView::layoutSubviews() {
    // The frame has to be set first, because updateImage takes the bitmap's size from this view.
    if (auto view = imageView())
        view->setFrame(barcodeFrame());
    updateImage();
}

void HVBarCodeView::updateImage() {
    std::string content = text();
    auto view = imageView();
    if (content.empty() || !view) {
        setImage(nullptr);
        return;
    }
    auto size = view->bounds().size;
    // Fractions are cut off, so 101.3 becomes 101. Labels less than 16 points apart give a
    // negative height, which becomes 0 here.
    int width = std::max(0, static_cast<int>(size.width)), height = std::max(0, static_cast<int>(size.height));
    std::string error;
    auto bitmap = device::encodeBarcode(content, format_, width, height, &error);
    if (!bitmap) {
        fnd::log("The barcode could not be drawn: {}", error);
        // Clearing the image keeps the code of an earlier text from staying on screen.
        setImage(nullptr);
        return;
    }
    setImage(device::imageWithBarcodeBitmap(*bitmap));
}
