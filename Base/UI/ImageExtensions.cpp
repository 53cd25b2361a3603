#include "Base/UI/ImageExtensions.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/ImageView.h"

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
    return context.makeImage();
}

void loadVerticalStripesWithColors(const std::shared_ptr<ui::ImageView>& view,
                                   const std::vector<std::string>& colors) {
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
