// The background picture of a screen's main view: the design's address for the orientation, loaded into the
// main view's background image view. A part of every screen.
#pragma once

#include "Platform/Graphics/Image.h"

#include <functional>
#include <memory>
#include <string>

class HVDesign;
namespace ui {
class ImageView;
}

class HVScreenBackground {
public:
    // The design's content background for the orientation: "portrait,landscape", or one address for both;
    // empty for none.
    static std::string imageURLForDesign(const HVDesign* design, bool landscape);

    const std::string& urlString() const { return url_; }
    // Loads the address into the view, which keeps its image until the new one is there; `loaded` hears of
    // the image.
    void load(const std::string& url, const std::shared_ptr<ui::ImageView>& view,
              std::function<void(gfx::ImagePtr)> loaded);

private:
    std::string url_;
};
