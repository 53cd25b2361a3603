// An item of a generic entity module: a few fixed attributes, typed fields, categories and comments, and the
// derived keys (section letter and day, colours, five sorting values) that the lists group and sort by.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/Model/EntityDictionaries.h"
#include "Base/Model/_HVEntity.h"

#include <optional>
#include <unordered_set>
#include <vector>

class ImportOperation;
class HVEntitySortingMode;

class HVEntity : public _HVEntity {
public:
    static constexpr int kSortingSlots = 5;

    // One behaviour for both versions; called on an entity that already belongs to its module.
    bool parseJSON(const fnd::Value& json, ImportOperation* parser, const HVCategoriesDictionary& categories,
                   const HVDescriptionsDictionary& descriptions, unsigned version,
                   std::optional<HVError>* error);
    // The social data: {"like": number, "comments": [...]}.
    bool parseCommentsJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error);

    // The module's sorting modes in slot order: by type, case-insensitive, then by identifier and name so
    // that the list screen numbers the "field" modes the same way.
    static std::vector<std::shared_ptr<HVEntitySortingMode>>
    orderedSortingModes(const HVEntityModule& module);
    // Slot 1..5 of each "field" mode with a description, in slot order.
    static std::vector<std::shared_ptr<HVEntitySortingMode>>
    slottedSortingModes(const HVEntityModule& module);

    void generateSortingValues();
    // The same with the module's slotted sorting modes already worked out (a module recomputing all its
    // entities works them out once).
    void generateSortingValues(const std::vector<std::shared_ptr<HVEntitySortingMode>>& slotted);
    // generateSortingValues(slotted) of every entity of a module at once.
    static void generateSortingValues(const std::vector<std::shared_ptr<HVEntity>>& entities,
                                      const std::vector<std::shared_ptr<HVEntitySortingMode>>& slotted);
    void clearSortingValues();
    // Writes slot 1..5 (quietly) when the text differs from the stored one.
    void updateSortingModeWithValue(const std::optional<std::string>& value, int slot);
    void generateColors();

    // The entity's categories and all their ancestors, each once.
    static std::vector<std::shared_ptr<HVEntityCategory>>
    categoriesWithParentsOfEntity(const HVEntity& entity);

    // The entry in the user's visit (the relationship "visit", which the visit feature adds to the model).
    // Every change of it in the entity's context keeps the categories' visit counters in step, whichever side
    // made it (this setter, the entry's "entityObject", the entry's deletion): they move only when the entity
    // goes from no entry to one or back, and never below zero.
    bool hasVisit() const;
    void setVisit(const store::ObjectPtr& visit);
    void visitDidChange(bool hadVisit, bool hasVisit);
    void prepareForDeletion() override;

    void willSave() override;

    // Where the save hooks find the attributes and relationships they read and write, found by name once:
    // the generated classes hold their attributes in fixed places, and the event model, built once, its
    // relationships (subentities inherit the same places).
    struct Places {
        explicit Places(const store::Model& model);
        int name, sectionName, startDate, sectionDay, colors, sortingValue[kSortingSlots];
        int categories, entityFields; // relationships
        int fieldDescription, fieldParent, fieldText, modeDescription, descriptionFields, categoryColor;
    };
    static const Places& places(const store::Model& model);

protected:
    void didChangeToOne(std::string_view key, bool hadTarget) override;
};
