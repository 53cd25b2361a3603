/*
 * Reads a design's colours and background image from JSON and makes the row backgrounds from four
 * of those colours. The row images are built after a successful import and again after a fetch,
 * both times by updateCellsBackgroundImages, which reads the colours as they are at that moment.
 */
#include "Base/Model/HVDesign.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Store/Model.h"

gfx::Color HVDesign::accentColor() const {
    auto background = headerBgColor();
    auto text = headerTxtColor();
    if (background.empty() || text.empty())
        return gfx::Color::clear();
    auto textColor = color(text);
    return textColor.isLight() ? colorMiddle(background) : textColor;
}

bool HVDesign::parseJSON(const fnd::Value& json, ImportOperation*, unsigned version,
                         std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entity().name(), json, error);
    // Cleared before mapping, so a design whose JSON lacks these two keys does not keep its
    // earlier background.
    setContentBgColor(nullptr);
    setContentBgImage(nullptr);
    const MapperOptionTable options{{"hbgColor", MapperOptions::renamed("headerBgColor")},
                                    {"htxtColor", MapperOptions::renamed("headerTxtColor")},
                                    {"cbgColor", MapperOptions::renamed("contentBgColor")},
                                    {"ctxtColor", MapperOptions::renamed("contentTxtColor")},
                                    {"cevenColor", MapperOptions::renamed("contentEvenColor")},
                                    {"coddColor", MapperOptions::renamed("contentOddColor")},
                                    {"chColor", MapperOptions::renamed("contentHighlightColor")},
                                    {"cselColor", MapperOptions::renamed("contentSelectionColor")},
                                    {"cbgImage", MapperOptions::image("contentBgImage")}};
    if (!mapJSON(json, *this, &options, version, error))
        return false;
    // Has to follow the mapping, since it builds the images from the colours just read.
    updateCellsBackgroundImages();
    return true;
}

HVDesign::ImagePtr HVDesign::imageForColor(const gfx::Color& color) {
    return placeholderWithsize({22, 26}, color);
}

void HVDesign::updateCellsBackgroundImages() {
    auto rowImage = [](const std::string& text) -> ImagePtr {
        auto tint = color(text);
        auto image = blendWithColorIgnoreAlpha(imageForColor(tint), tint);
        // A failed blend gives null, which then replaces the row's earlier image.
        if (!image)
            return nullptr;
        gfx::Size size = image->size();
        // A 22 x 26 image gives 22 * 0.5 - 1 = 10 and 26 * 0.5 - 1 = 12, just short of the centre
        // each way.
        return image->stretchable(int(size.width * 0.5 - 1), int(size.height * 0.5 - 1));
    };
    // Pairs each colour with the setter of its own image; a new row colour needs an entry here to
    // get a background.
    const std::pair<std::string, void (HVDesign::*)(ImagePtr)> rows[] = {
        {contentOddColor(), &HVDesign::setOddBgImage},
        {contentEvenColor(), &HVDesign::setEvenBgImage},
        {contentSelectionColor(), &HVDesign::setSelectionBgImage},
        {contentHighlightColor(), &HVDesign::setHighlightBgImage}};
    for (const auto& [text, set] : rows)
        if (!text.empty())
            (this->*set)(rowImage(text));
}

void HVDesign::awakeFromFetch() {
    _HVDesign::awakeFromFetch();
    // A fetched design has its colours but no row images yet, as those are held only in memory.
    updateCellsBackgroundImages();
}
