#include "Base/Model/HVEntity.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVComment.h"
#include "Base/Model/HVEntityCategory.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVEntitySortingMode.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldDescription.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/TextFolding.h"
#include "Platform/Foundation/Utf8.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Model.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

MapperOptionTable entityOptions(unsigned version) {
    return {{"_id", MapperOptions::renamed("id")},
            {"start", MapperOptions::transformer(transformers::date(version), "startDate")},
            {"end", MapperOptions::transformer(transformers::date(version), "endDate")},
            {"h", MapperOptions::renamed("highlighted")},
            {"h_img", MapperOptions::renamed("background")},
            // Entities have no kind of their own: "tp" goes to a key they lack, so it is not kept.
            {"tp", MapperOptions::renamed("type")}};
}

// Sets a slot to a text, or to nothing when `value` is null, unless it holds that already.
void setSortingSlot(HVEntity& entity, int index, const fnd::Value& value) {
    const fnd::Value& current = entity.attributeAt(index);
    if (current.isNull() && value.isNull())
        return;
    if (current.isText() && value.isText() && current.asText() == value.asText())
        return;
    entity.setPrimitiveAt(index, value);
}

// Whether two lists hold the same objects, each counted once.
template <class T>
bool sameMembers(const std::vector<std::shared_ptr<T>>& a, const std::vector<std::shared_ptr<T>>& b) {
    std::unordered_set<const T*> left, right;
    for (const auto& o : a)
        left.insert(o.get());
    for (const auto& o : b)
        right.insert(o.get());
    return left == right;
}

// The first character (code point) of a text.
std::string firstCharacter(const std::string& text) {
    if (text.empty())
        return {};
    std::size_t length = fnd::utf8SequenceLength(text, 0);
    return text.substr(0, length ? length : 1);
}

} // namespace

bool HVEntity::parseJSON(const fnd::Value& json, ImportOperation* parser,
                         const HVCategoriesDictionary& categories,
                         const HVDescriptionsDictionary& descriptions, unsigned version,
                         std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    static auto& tables = *new VersionedOptionTables(entityOptions);
    if (!mapJSON(json, *this, &tables.forVersion(version), version, error))
        return false;

    if (const auto& cats = json["cats"]; cats.isArray()) {
        std::string paths;
        std::vector<std::shared_ptr<HVEntityCategory>> listed;
        bool first = true;
        std::string written;
        for (const auto& identifier : cats.asArray()) {
            const std::string_view text =
                identifier.isText() ? identifier.asText() : std::string_view(written = identifier.toJSON());
            if (!first)
                paths += ',';
            first = false;
            paths += text;
            if (auto found = categories.find(std::string(text)); found != categories.end())
                listed.push_back(found->second);
        }
        // A stored entity listed again with its categories and paths as they are stays unchanged.
        auto current = this->categories();
        if (isInserted() || !sameMembers(current, listed)) {
            removeCategories(current);
            for (const auto& category : listed)
                addCategoriesObject(category);
        }
        if (isInserted() || !attributeValue("paths").isText() || this->paths() != paths)
            setPaths(fnd::Value(std::move(paths)));
    }

    if (const auto& fields = json["f"]; fields.isArray()) {
        // Replaced fields are only detached: the user's notes on a field's text still point at it.
        removeEntityFields(entityFields());
        for (const auto& element : fields.asArray()) {
            if (!element.isDictionary())
                continue;
            auto field = HVField::insertInManagedObjectContext(*context());
            addEntityFieldsObject(field);
            if (!field->parseJSON(element, parser, descriptions, version, error))
                return false;
        }
    }
    return true;
}

bool HVEntity::parseCommentsJSON(const fnd::Value& json, unsigned version, std::optional<HVError>* error) {
    if (!json.isDictionary())
        return failParsing(entityName(), json, error);
    // The comments are read into new objects first: an answer with a comment that fails changes nothing.
    const auto& list = json["comments"];
    std::vector<std::shared_ptr<HVComment>> parsed;
    if (list.isArray()) {
        for (const auto& element : list.asArray()) {
            if (!element.isDictionary())
                continue;
            auto comment = HVComment::insertInManagedObjectContext(*context());
            parsed.push_back(comment);
            if (!comment->parseJSON(element, version, error)) {
                for (const auto& unused : parsed)
                    context()->deleteObject(unused);
                return false;
            }
        }
        removeComments(comments());
        addComments(parsed);
    }
    if (const auto& like = json["like"]; like.isNumber())
        setLikesValue(std::int32_t(like.asInt()));
    return true;
}

// ---- Derived keys

std::vector<std::shared_ptr<HVEntitySortingMode>>
HVEntity::orderedSortingModes(const HVEntityModule& module) {
    struct Keyed {
        std::string type;
        std::int32_t id;
        std::string name;
        std::shared_ptr<HVEntitySortingMode> mode;
    };
    std::vector<Keyed> keyed;
    for (auto& mode : module.sortingModes())
        keyed.push_back({fnd::fold(mode->type(), fnd::FoldCase), mode->idValue(), mode->name(), mode});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.type != b.type)
            return a.type < b.type;
        if (a.id != b.id)
            return a.id < b.id;
        return a.name < b.name;
    });
    std::vector<std::shared_ptr<HVEntitySortingMode>> out;
    out.reserve(keyed.size());
    for (auto& k : keyed)
        out.push_back(std::move(k.mode));
    return out;
}

std::vector<std::shared_ptr<HVEntitySortingMode>>
HVEntity::slottedSortingModes(const HVEntityModule& module) {
    std::vector<std::shared_ptr<HVEntitySortingMode>> out;
    for (auto& mode : orderedSortingModes(module)) {
        if (out.size() == kSortingSlots)
            break;
        if (mode->type() == "field" && mode->entityFieldDescription())
            out.push_back(std::move(mode));
    }
    return out;
}

void HVEntity::generateSortingValues() {
    auto module = this->module();
    if (!module || module->sortingModesSet().empty()) {
        clearSortingValues();
        return;
    }
    generateSortingValues(slottedSortingModes(*module));
}

void HVEntity::generateSortingValues(const std::vector<std::shared_ptr<HVEntitySortingMode>>& modes) {
    const Places& at = places(*entity().model());
    // Each slot takes the text of the first field, in the fields' order, that its mode's description names
    // (nothing when that field has no text).
    const std::size_t slots = std::min<std::size_t>(modes.size(), kSortingSlots);
    store::ObjectID wanted[kSortingSlots];
    const fnd::Value* found[kSortingSlots] = {};
    bool decided[kSortingSlots] = {};
    for (std::size_t slot = 0; slot < slots; ++slot)
        wanted[slot] = modes[slot]->toOneIDAt(at.modeDescription);
    std::size_t open = slots;
    // Modules sorted by no field (dates, names, highlights) read none of their entities' fields.
    const auto fields = open ? membersAt(at.entityFields, "entityFields") : std::vector<store::ObjectPtr>();
    for (const auto& field : fields) {
        if (!open)
            break;
        const store::ObjectID& description = field->toOneIDAt(at.fieldDescription);
        for (std::size_t slot = 0; slot < slots; ++slot) {
            if (decided[slot] || wanted[slot] != description)
                continue;
            decided[slot] = true;
            --open;
            if (const fnd::Value& text = field->attributeAt(at.fieldText); text.isText())
                found[slot] = &text;
        }
    }
    // Slots of modes that are gone keep nothing.
    for (int slot = 0; slot < kSortingSlots; ++slot)
        setSortingSlot(*this, at.sortingValue[slot], found[slot] ? *found[slot] : fnd::Value::null());
}

void HVEntity::generateSortingValues(const std::vector<std::shared_ptr<HVEntity>>& entities,
                                     const std::vector<std::shared_ptr<HVEntitySortingMode>>& modes) {
    if (entities.empty())
        return;
    const Places& at = places(*entities.front()->entity().model());
    const std::size_t slots = std::min<std::size_t>(modes.size(), kSortingSlots);
    // The same choice as each entity's, made from the side of the slots' descriptions, which list their
    // fields across the module: only the fields of a slot's description are looked up, where an entity goes
    // through its fields until all its slots are decided (most of a module's fields fill no slot).
    struct Slots {
        const fnd::Value* found[kSortingSlots] = {};
        bool decided[kSortingSlots] = {};
    };
    std::vector<Slots> chosen(entities.size());
    std::unordered_map<store::ObjectID, std::size_t> byID;
    byID.reserve(entities.size());
    for (std::size_t i = 0; i < entities.size(); ++i)
        byID.emplace(entities[i]->objectID(), i);
    // Held until the texts they hold are written.
    std::vector<std::vector<store::ObjectPtr>> fieldsOfSlot(slots);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        const auto description = modes[slot]->entityFieldDescription();
        if (!description)
            continue;
        fieldsOfSlot[slot] = description->membersAt(at.descriptionFields, "entityFields");
        // In identifier order, as an entity reads its fields: the first of an entity's decides its slot.
        for (const auto& field : fieldsOfSlot[slot]) {
            const auto found = byID.find(field->toOneIDAt(at.fieldParent));
            if (found == byID.end() || chosen[found->second].decided[slot])
                continue;
            Slots& entity = chosen[found->second];
            entity.decided[slot] = true;
            if (const fnd::Value& text = field->attributeAt(at.fieldText); text.isText())
                entity.found[slot] = &text;
        }
    }
    for (std::size_t i = 0; i < entities.size(); ++i) {
        HVEntity& entity = *entities[i];
        // A deleted entity reads the fields it still holds, which the descriptions may no longer list.
        if (entity.isDeleted()) {
            entity.generateSortingValues(modes);
            continue;
        }
        for (int slot = 0; slot < kSortingSlots; ++slot) {
            const fnd::Value* text = chosen[i].found[slot];
            setSortingSlot(entity, at.sortingValue[slot], text ? *text : fnd::Value::null());
        }
    }
}

void HVEntity::clearSortingValues() {
    const Places& at = places(*entity().model());
    for (int slot = 0; slot < kSortingSlots; ++slot)
        setSortingSlot(*this, at.sortingValue[slot], fnd::Value::null());
}

void HVEntity::updateSortingModeWithValue(const std::optional<std::string>& value, int slot) {
    if (slot < 1 || slot > kSortingSlots)
        return;
    setSortingSlot(*this, places(*entity().model()).sortingValue[slot - 1],
                   value ? fnd::Value(*value) : fnd::Value());
}

void HVEntity::generateColors() {
    const Places& at = places(*entity().model());
    const auto categories = membersAt(at.categories, "categories");
    // Each colour once, in order, joined with ",".
    std::vector<std::string_view> colours;
    colours.reserve(categories.size());
    for (const auto& category : categories)
        if (const std::string_view colour = category->attributeAt(at.categoryColor).asText(); !colour.empty())
            colours.push_back(colour);
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    std::string joined;
    for (const auto& colour : colours) {
        if (!joined.empty())
            joined += ',';
        joined += colour;
    }
    const fnd::Value& stored = attributeAt(at.colors);
    if (stored.asText() != joined || stored.isNull())
        setPrimitiveAt(at.colors, fnd::Value(std::move(joined)));
}

std::vector<std::shared_ptr<HVEntityCategory>>
HVEntity::categoriesWithParentsOfEntity(const HVEntity& entity) {
    std::vector<std::shared_ptr<HVEntityCategory>> out;
    std::unordered_set<const HVEntityCategory*> seen;
    for (auto category : entity.categories()) {
        // Each walk stops at a category already reached, so a damaged tree with a cycle ends too.
        while (category && seen.insert(category.get()).second) {
            out.push_back(category);
            category = category->parent();
        }
    }
    return out;
}

void HVEntity::visitDidChange(bool hadVisit, bool hasVisit) {
    if (hadVisit == hasVisit)
        return;
    for (const auto& category : categoriesWithParentsOfEntity(*this)) {
        std::int32_t count = category->visitCountValue();
        if (hasVisit)
            category->setVisitCountValue(count + 1);
        else if (count > 0)
            category->setVisitCountValue(count - 1);
    }
}

bool HVEntity::hasVisit() const {
    return entity().relationship("visit") && toOne("visit");
}

void HVEntity::setVisit(const store::ObjectPtr& visit) {
    if (!entity().relationship("visit"))
        return;
    // The counters follow in didChangeToOne, as they do when the entry's "entityObject" links the entity.
    setToOne("visit", visit);
}

void HVEntity::didChangeToOne(std::string_view key, bool hadTarget) {
    _HVEntity::didChangeToOne(key, hadTarget);
    if (key == "visit")
        visitDidChange(hadTarget, hasVisit());
}

void HVEntity::prepareForDeletion() {
    _HVEntity::prepareForDeletion();
    visitDidChange(hasVisit(), false);
}

HVEntity::Places::Places(const store::Model& model) {
    const store::Entity& entity = *model.entityNamed(entityName());
    auto attribute = [](const store::Entity* in, std::string_view key) {
        return in ? in->attributeIndex(key) : -1;
    };
    auto relationship = [](const store::Entity* in, std::string_view key) {
        return in ? in->relationshipIndex(key) : -1;
    };
    name = attribute(&entity, "name");
    sectionName = attribute(&entity, "sectionName");
    startDate = attribute(&entity, "startDate");
    sectionDay = attribute(&entity, "sectionDay");
    colors = attribute(&entity, "colors");
    for (int slot = 0; slot < kSortingSlots; ++slot)
        sortingValue[slot] = attribute(&entity, "sortingValue" + std::to_string(slot + 1));
    categories = relationship(&entity, "categories");
    entityFields = relationship(&entity, "entityFields");
    const store::Entity* field = model.entityNamed(_HVField::entityName());
    fieldDescription = relationship(field, "entityFieldDescription");
    fieldParent = relationship(field, "parent");
    descriptionFields = relationship(model.entityNamed(_HVFieldDescription::entityName()), "entityFields");
    fieldText = attribute(field, "stringVal");
    modeDescription =
        relationship(model.entityNamed(_HVEntitySortingMode::entityName()), "entityFieldDescription");
    categoryColor = attribute(model.entityNamed(_HVEntityCategory::entityName()), "color");
}

const HVEntity::Places& HVEntity::places(const store::Model& model) {
    static const Places found(model);
    return found;
}

void HVEntity::willSave() {
    _HVEntity::willSave();
    if (isDeleted())
        return;
    const Places& at = places(*entity().model());
    // A new entity without a name or categories gets its section letter and colours too.
    if (isChangedAt(at.name) || attributeAt(at.sectionName).isNull()) {
        const fnd::Value& name = attributeAt(at.name);
        std::string letter = name.isText() ? firstCharacter(standardize(name.asText())) : std::string();
        setPrimitiveAt(at.sectionName,
                       fnd::Value::sharedText(letter.empty() ? std::string_view(HVTerminator) : letter));
    }
    if (isChangedAt(at.startDate)) {
        fnd::Value day;
        if (auto start = startDate()) {
            auto module = this->module();
            auto event = module ? module->event() : nullptr;
            if (event) {
                day = fnd::Value::sharedText(event->dateFormatterDayUS().string(*start));
            } else {
                thread_local fnd::DateFormatter formatter("yyyy-MM-dd");
                day = fnd::Value::sharedText(formatter.string(*start));
            }
        }
        const fnd::Value& stored = attributeAt(at.sectionDay);
        if (!(stored.isNull() && day.isNull()) &&
            !(stored.isText() && day.isText() && stored.asText() == day.asText()))
            setSectionDay(day);
    }
    if (isRelationshipChangedAt(at.categories) || attributeAt(at.colors).isNull())
        generateColors();
    if (isRelationshipChangedAt(at.entityFields)) {
        auto module = this->module();
        // The module recomputes all its entities in this save when its sorting modes changed.
        if (!module || !module->isChanged("sortingModes"))
            generateSortingValues();
    }
}
