/*
 * Draws small bitmaps and redraws existing images at another size. The resize functions share one
 * plan: resizeToFit picks a size in the axes of the stored bitmap and resize does the drawing,
 * swapping the axes for a rotated image. There a null image, an empty size or an invalid bitmap
 * context gives a null result.
 */
#include "Base/UI/ImageExtensions.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/ImageView.h"

#include <cmath>
#include <utility>

gfx::ImagePtr verticalStripesWithColors(const std::vector<std::string>& colors) {
    if (colors.empty())
        return nullptr;
    gfx::BitmapContext context({1, static_cast<double>(colors.size())}, 1,
                               gfx::BitmapContext::Origin::BottomLeft);
    if (!context.isValid())
        return nullptr;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        context.setFillColor(color(colors[i]));
        context.fillRect({0, static_cast<double>(i), 1, 1});
    }
    return std::move(context).takeImage();
}

void loadVerticalStripesWithColors(const std::shared_ptr<ui::ImageView>& view,
                                   const std::vector<std::string>& colors) {
    // The job owns a copy of the colours but only a weak view; the view is touched back on the
    // main loop alone.
    std::weak_ptr<ui::ImageView> weak = view;
    fnd::DispatchQueue::global().async([weak, colors] {
        auto image = verticalStripesWithColors(colors);
        if (!image)
            return;
        fnd::RunLoop::main().post([weak, image] {
            if (auto target = weak.lock()) {
                target->setImage(image);
                target->setNeedsLayout();
            }
        });
    });
}

void blendImageViewWithColor(ui::ImageView& view, const std::optional<gfx::Color>& color) {
    if (view.image())
        view.setImage(blendWithColor(view.image(), color));
}

gfx::ImagePtr resize(const gfx::ImagePtr& image, gfx::Size size) {
    if (!image || size.isEmpty())
        return nullptr;
    double scale = image->scale();
    bool rotated = image->isRotated();
    double storedWidth = image->pixelWidth() / scale, storedHeight = image->pixelHeight() / scale;
    if (storedWidth == size.width && storedHeight == size.height)
        return image;
    // The result is upright, so its sides swap: a rotated image asked for 200 by 150 gets a canvas
    // 150 wide and 200 high.
    gfx::Size canvas = rotated ? gfx::Size{size.height, size.width} : size;
    gfx::BitmapContext context(canvas, scale);
    if (!context.isValid())
        return nullptr;
    context.drawImage(*image, {0, 0, canvas.width, canvas.height});
    return std::move(context).takeImage();
}

gfx::ImagePtr resizeToFit(const gfx::ImagePtr& image, gfx::Size bound) {
    if (!image)
        return nullptr;
    bool rotated = image->isRotated();
    // The bound in the stored bitmap's axes.
    double a = rotated ? bound.height : bound.width;
    double b = rotated ? bound.width : bound.height;
    double storedWidth = image->pixelWidth() / image->scale(),
           storedHeight = image->pixelHeight() / image->scale();
    if (storedWidth <= 0 || storedHeight <= 0)
        return nullptr;
    // The smaller factor wins. A stored 400 by 300 in a bound of 100 by 100 gives 0.25 and 0.33,
    // so 100 by 75; 40 by 30 is enlarged to the same size. The cast to float turns a product like
    // 74.9999999999 into 75 before floor would drop it to 74.
    double sx = a / storedWidth, sy = b / storedHeight;
    if (sx < sy)
        return resize(image, {a, std::floor(static_cast<float>(storedHeight * sx))});
    return resize(image, {std::floor(static_cast<float>(storedWidth * sy)), b});
}
