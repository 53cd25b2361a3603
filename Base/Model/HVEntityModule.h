// A generic entity module ("lns"): a content list whose shape comes from the server: field sections and
// actions, a category tree, filters, sorting modes and the entities themselves.
#pragma once

#include "Base/Model/EntityDictionaries.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/_HVEntityModule.h"

#include <string_view>

class HVEntityModule : public _HVEntityModule {
public:
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                   std::optional<HVError>* error) override;

    // Expands a "categoriesfl" filter into one "category" filter per top-level category and numbers the
    // filters from 0.
    void generateFilters();

    // Switches of the social bar's parameters ("like", "text", "commentLike", "commentReport").
    bool isSocialBarParameterEnabledWithType(std::string_view type) const;
    bool isLikeEnabled() const { return isSocialBarParameterEnabledWithType("like"); }
    bool isCommentEnabled() const { return isSocialBarParameterEnabledWithType("text"); }
    bool isCommentLikeEnabled() const { return isSocialBarParameterEnabledWithType("commentLike"); }
    bool isCommentReportEnabled() const { return isSocialBarParameterEnabledWithType("commentReport"); }

    // The working dictionaries of an import.
    static void fillDictionary(HVCategoriesDictionary& dictionary,
                               const std::shared_ptr<HVEntityCategory>& category);
    void fillDescriptionsDictionary(HVDescriptionsDictionary& dictionary) const;
    void fillSortingModesDictionary(HVSortingModesDictionary& dictionary) const;

    // Changed sorting modes change the sorting values of every entity in the same save.
    void willSave() override;

private:
    bool v3_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                      std::optional<HVError>* error);
    bool v4_parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                      std::optional<HVError>* error);

    bool parseStructure(const fnd::Value& data, ImportOperation* parser,
                        HVDescriptionsDictionary& descriptions, unsigned version,
                        std::optional<HVError>* error);
    bool parseFilters(const fnd::Value& filters, const HVDescriptionsDictionary& descriptions,
                      unsigned version, std::optional<HVError>* error);
    bool parseCategories(const fnd::Value& categories, ImportOperation* parser,
                         HVCategoriesDictionary& lookup, const HVDescriptionsDictionary& descriptions,
                         const HVSortingModesDictionary* sortingModes, unsigned version,
                         std::optional<HVError>* error);
    bool parseElements(const fnd::Value& elements, ImportOperation* parser,
                       const HVCategoriesDictionary& categories, const HVDescriptionsDictionary& descriptions,
                       unsigned version, std::optional<HVError>* error);
    HVCategoriesDictionary categoriesDictionary() const;
};
