/*
 * Imports the exhibitor directory and answers which documentation means it offers. The import runs
 * in a fixed order: module settings, categories, then exhibitors, and the first failing step ends
 * it.
 */
#include "Base/Model/HVExhibitorModule.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/CatalogueImport.h"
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
    // A view into `means`, which must stay alive for the whole loop.
    std::string_view rest = means;
    for (;;) {
        auto comma = rest.find(',');
        // Compares whole pieces, without trimming spaces. For "SHEET,QRCODE" and the means
        // "QRCODE", the first piece "SHEET" differs, six characters are dropped, and the rest,
        // having no comma, is compared as a whole and matches.
        if (rest.substr(0, comma) == mean)
            return true;
        if (comma == std::string_view::npos)
            return false;
        rest.remove_prefix(comma + 1);
    }
}

bool HVExhibitorModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                  std::optional<HVError>* error) {
    if (!catalogue::beginModuleImport(*this, json, parser, version, error, true))
        return false;
    // Lives for this import only: parseCategories gets it first, then each exhibitor takes its
    // categories from it.
    catalogue::Dictionary<HVExhibitorCategory> categories;
    if (!catalogue::parseCategories(*this, json, parser, categories, version, error))
        return false;
    return catalogue::parseItems(
        *this, json, "exhibitors", exhibitors(),
        [this](const auto& exhibitor) { addExhibitorsObject(exhibitor); },
        [this](const auto& exhibitor) { removeExhibitorsObject(exhibitor); },
        [&](const auto& exhibitor, const fnd::Value& element, std::optional<HVError>* failure) {
            return exhibitor->parseJSON(element, parser, categories, version, failure);
        },
        {"headh", "sort", "ddedoc", "ddedoctxt"}, error);
}
