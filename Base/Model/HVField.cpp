/*
 * Imports one typed value of an entity with its description and files, and keeps the entity's
 * sorting values in step when the text changes. parseJSON maps the plain values first; the later
 * steps build on them, since the array may rewrite the text and "dup" replaces it. Additional
 * fields and files are inserted in the field's own context.
 */
#include "Base/Model/HVField.h"

#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/HVFieldFile.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Model.h"

namespace {

// One table per version, because the date transformer depends on it; the other entries are the
// same in each.
MapperOptionTable fieldOptions(unsigned version) {
    return {{"b", MapperOptions::renamed("boolVal")},
            {"d", MapperOptions::transformer(transformers::date(version), "dateVal")},
            {"f", MapperOptions::renamed("floatVal")},
            {"i", MapperOptions::renamed("intVal")},
            {"s", MapperOptions::renamed("stringVal")}};
}

// Goes on searching behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, or the search would find a match forever.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

bool HVField::parseJSON(const fnd::Value& json, ImportOperation* parser,
                        const HVDescriptionsDictionary& descriptions, unsigned version,
                        std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    static auto& tables = *new VersionedOptionTables(fieldOptions);
    if (!mapJSON(json, *this, &tables.forVersion(version), version, error))
        return false;

    // An identifier that is missing or not in the dictionary leaves the present description in
    // place.
    if (const auto& fdid = json["fdid"]; fdid.isText())
        if (auto found = descriptions.find(std::string(fdid.asText())); found != descriptions.end())
            setEntityFieldDescription(found->second);

    const auto& manyFiles = json["foa"];
    const auto& oneFile = json["fo"];
    // The old files go only when the JSON brings new ones: without either key they stay, while an
    // empty "foa" removes them all. If both keys are usable, "foa" wins.
    if (manyFiles.isArray() || oneFile.isDictionary()) {
        removeFiles(files());
        if (manyFiles.isArray()) {
            // Priorities follow the order of the JSON from 1 on, so three files get 1, 2 and 3.
            std::int32_t priority = 1;
            for (const auto& element : manyFiles.asArray())
                if (!addFileWithJSON(element, priority++, parser, version, error))
                    return false;
        } else if (!addFileWithJSON(oneFile, 1, parser, version, error)) {
            return false;
        }
    }

    if (const auto& elements = json["sa"]; elements.isArray()) {
        std::string joined;
        // A flag rather than a test for an empty `joined`, so that an empty first element still
        // gets its separator and the later ones keep their positions: ["", "b"] becomes the
        // separator followed by "b".
        bool first = true;
        for (const auto& element : elements.asArray()) {
            if (!first)
                joined += kArraySeparator;
            first = false;
            joined += element.isText() ? element.asText() : element.toJSON();
        }
        setArrayVal(fnd::Value(std::move(joined)));
        // HTML links to the elements of the array through elements of this name; as plain links the entity
        // screen opens element N of a link whose address is N.
        if (auto text = stringVal(); !text.empty()) {
            replaceAll(text, "sarvikwebview", "a");
            if (text != stringVal())
                setStringVal(fnd::Value(std::move(text)));
        }
    }

    // The first identifier becomes this field's text, the others get fields of their own: with
    // ["a", "b", "c"] this field holds "a" and two new ones hold "b" and "c". It has to follow the
    // linking of the description, which duplicateWithIds copies from this field.
    if (const auto& dup = json["dup"]; dup.isArray() && !dup.asArray().empty()) {
        std::vector<std::string> identifiers;
        for (const auto& identifier : dup.asArray())
            identifiers.push_back(identifier.isText() ? std::string(identifier.asText())
                                                      : identifier.toJSON());
        setStringVal(fnd::Value(identifiers.front()));
        identifiers.erase(identifiers.begin());
        duplicateWithIds(identifiers);
    }
    return true;
}

// Reads the entity from parent(), so this field must already be attached to it; otherwise the new
// fields are left without an entity.
void HVField::duplicateWithIds(const std::vector<std::string>& identifiers) {
    auto entity = parent();
    auto description = entityFieldDescription();
    for (const auto& identifier : identifiers) {
        auto field = HVField::insertInManagedObjectContext(*context());
        if (entity)
            entity->addEntityFieldsObject(field);
        field->setStringVal(fnd::Value(identifier));
        field->setEntityFieldDescription(description);
    }
}

// The file is linked and numbered before it is parsed, so after a failure it is still attached to
// the field.
bool HVField::addFileWithJSON(const fnd::Value& json, std::int32_t priority, ImportOperation* parser,
                              unsigned version, std::optional<HVError>* error) {
    auto file = HVFieldFile::insertInManagedObjectContext(*context());
    file->setPrioValue(priority);
    addFilesObject(file);
    return file->parseJSON(json, parser, version, error);
}

void HVField::willSave() {
    _HVField::willSave();
    // Uses the entity() method, which the local variable `entity` hides further down.
    const HVEntity::Places& at = HVEntity::places(*entity().model());
    if (isDeleted() || !isChangedAt(at.fieldText))
        return;
    auto entity = parent();
    // An entity whose fields changed, or whose module's sorting modes changed, recomputes in this save
    // anyway, from the same current values.
    if (!entity || entity->isDeleted() || entity->isRelationshipChangedAt(at.entityFields))
        return;
    if (auto module = entity->module(); module && module->isChanged("sortingModes"))
        return;
    // Reached only when the text changed and nothing else in this save is going to recompute the
    // values.
    entity->generateSortingValues();
}
