/*
 * Picks a design's background address for an orientation and has it loaded into an image view.
 */
#include "Base/UI/HVScreenBackground.h"

#include "Base/Model/HVDesign.h"
#include "Base/UI/HVImageLoading.h"
#include "Platform/UI/ImageView.h"

#include <vector>

std::string HVScreenBackground::imageURLForDesign(const HVDesign* design, bool landscape) {
    if (!design)
        return {};
    const std::string& text = design->contentBgImage();
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        // Empty pieces are kept: "a,b" gives two parts, "a," gives "a" and an empty landscape
        // address, and an empty text gives one empty part.
        std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (parts.size() == 2)
        return landscape ? parts[1] : parts[0];
    if (parts.size() == 1)
        return parts[0];
    // Three parts or more, as in "a,b,c", count as no background.
    return {};
}

void HVScreenBackground::load(const std::string& url, const std::shared_ptr<ui::ImageView>& view,
                              std::function<void(gfx::ImagePtr)> loaded) {
    // Kept even without a view: it is the last address asked for, not the last one loaded.
    url_ = url;
    if (view)
        hv_setImageWithURL(view, url, view->image(), std::move(loaded));
}
