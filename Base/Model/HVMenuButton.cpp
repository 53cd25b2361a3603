/*
 * Maps one menu button from JSON and supplies a fallback icon name chosen by the module it opens.
 */
#include "Base/Model/HVMenuButton.h"

#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Value.h"

// Compares the module name exactly with a small table: "qrcode" gives "barcode", while a name not
// listed gives the empty string.
std::string HVMenuButton::defaultImageName() const {
    static constexpr std::pair<std::string_view, std::string_view> defaults[] = {{"search", "search"},
                                                                                 {"qrcode", "barcode"},
                                                                                 {"badge", "id-badge"},
                                                                                 {"confi", "presentation"},
                                                                                 {"notifcenter", "envelope"}};
    auto name = module();
    for (const auto& [moduleName, image] : defaults)
        if (name == moduleName)
            return std::string(image);
    return {};
}

bool HVMenuButton::parseJSON(const fnd::Value& json, ImportOperation*, unsigned version,
                             std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    // "prio" is stored as index, the same attribute the menu may set from the button's position
    // before this parse runs.
    const MapperOptionTable options{{"icon", MapperOptions::image()},
                                    {"prio", MapperOptions::renamed("index")}};
    return mapJSON(json, *this, &options, version, error);
}
