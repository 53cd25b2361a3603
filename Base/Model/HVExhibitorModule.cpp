#include "Base/Model/HVExhibitorModule.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVExhibitorCategory.h"

void HVExhibitorModule::fillDictionary(catalogue::Dictionary<HVExhibitorCategory>& dictionary,
                                       const std::shared_ptr<HVExhibitorCategory>& category) {
    catalogue::fillDictionary(dictionary, category);
}

bool HVExhibitorModule::isDocumentationEnabledForMean(std::string_view mean) const {
    const std::string means = ddedoc();
    if (!isNotEmpty(means))
        return false;
    std::string_view rest = means;
    for (;;) {
        auto comma = rest.find(',');
        if (rest.substr(0, comma) == mean)
            return true;
        if (comma == std::string_view::npos)
            return false;
        rest.remove_prefix(comma + 1);
    }
}

bool HVExhibitorModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                  std::optional<HVError>* error) {
    if (!HVModule::parseJSON(json, parser, version, error))
        return false;
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    if (!catalogue::mapAttributes(json, *this, nullptr, version, error))
        return false;

    catalogue::Dictionary<HVExhibitorCategory> categories;
    for (const auto& category : this->categories())
        fillDictionary(categories, category);
    if (!catalogue::parseCategoryDelta(*this, json, parser, categories, version, error))
        return false;

    const fnd::Value& list = json["exhibitors"];
    if (!list.isDictionary())
        return true;
    auto exhibitors = catalogue::dictionaryOf(this->exhibitors());
    bool parsed = catalogue::applyItemDelta<HVExhibitor>(
        list, *context(), exhibitors, [this](const auto& exhibitor) { addExhibitorsObject(exhibitor); },
        [this](const auto& exhibitor) { removeExhibitorsObject(exhibitor); },
        [&](const auto& exhibitor, const fnd::Value& element, std::optional<HVError>* failure) {
            return exhibitor->parseJSON(element, parser, categories, version, failure);
        },
        error);
    if (!parsed)
        return false;
    catalogue::readListSettings(*this, list, {"headh", "sort", "ddedoc", "ddedoctxt"});
    return true;
}
