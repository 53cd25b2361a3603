#include "Base/Model/HVDesign.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"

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
    return mapJSON(json, *this, &options, version, error);
}
