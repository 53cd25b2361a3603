/*
 * Fills catalogue objects from imported JSON and derives the section keys, sort keys and counters
 * that depend on their values. An import goes through beginModuleImport and mapAttributes, where
 * an adapter lets the mapper reach attributes but not relationships. deriveItemKeys works on the
 * attribute positions that an ItemKeys looked up beforehand, and its key groups share one reading
 * of "highlighted". A group is recomputed when a source changed, a key is empty or the caller
 * forces it; recomputeDerivedKeys relies on this by setting the sources again and saving. Visit
 * counts move by steps of one, while updateCounter counts anew.
 */
#include "Base/Model/CatalogueImport.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVConference.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Utf8.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Model.h"

#include <charconv>

namespace catalogue {

namespace {

// The attributes of a stored object as the mapper's properties; relationships are not among them.
class AttributeMapperTarget final : public MapperTarget {
public:
    explicit AttributeMapperTarget(store::Object& object) : inner_(object) {}
    std::string_view className() const override { return inner_.className(); }
    bool hasProperty(std::string_view key) const override { return inner_.hasAttribute(key); }
    bool setValueForKey(std::string_view key, const fnd::Value& value, std::string& failure) override {
        return inner_.setValueForKey(key, value, failure);
    }
    SetResult setValueIfProperty(std::string_view key, const fnd::Value& value, std::string& failure) override {
        return inner_.setAttributeIfPresent(key, value, failure);
    }

private:
    ObjectMapperTarget inner_;
};

} // namespace

// The qualified call runs HVModule's own parsing even where the module's class overrides
// parseJSON, so an override can call this function without ending up in itself again. With
// mapModuleObject false the attributes are not mapped and the two checks alone decide the result.
bool beginModuleImport(HVModule& module, const fnd::Value& json, ImportOperation* parser, unsigned version,
                       std::optional<HVError>* error, bool mapModuleObject) {
    if (!module.HVModule::parseJSON(json, parser, version, error))
        return false;
    if (!json.isDictionary())
        return failParsing(module.entity().name(), json, error);
    return !mapModuleObject || mapAttributes(json, module, nullptr, version, error);
}

bool mapAttributes(const fnd::Value& json, store::Object& object, const MapperOptionTable* options,
                   unsigned version, std::optional<HVError>* error) {
    AttributeMapperTarget target(object);
    return mapper::mapToObject(json, target, options, version, error);
}

// The elements 12, "a", null and 7 give "12,a,,7": a null keeps its place as an empty part. An
// empty array gives empty text, anything but an array no value, which lets setIdentifierLists tell
// an emptied list from an absent one.
std::optional<std::string> identifierList(const fnd::Value& array) {
    if (!array.isArray())
        return std::nullopt;
    std::string joined;
    // Testing joined for emptiness would not do: after a leading null it is still empty, and null
    // followed by 7 has to give ",7".
    bool first = true;
    for (const fnd::Value& element : array.asArray()) {
        if (!first)
            joined += ',';
        first = false;
        if (element.isText()) {
            joined += element.asText();
        } else if (element.isInteger() || element.isBool()) {
            char digits[24];
            joined.append(digits, std::to_chars(digits, digits + sizeof digits, element.asInt()).ptr);
        } else if (element.isReal()) {
            joined += fnd::Value(element.asReal()).toJSON();
        } else if (!element.isNull()) {
            joined += element.toJSON();
        }
    }
    return joined;
}

// An empty array sets the attribute to empty text, while anything but an array leaves it as it is.
// The attributes named must exist in the object's entity, as their index is used without a test.
void setIdentifierLists(
    store::Object& object, const fnd::Value& json,
    std::initializer_list<std::pair<std::string_view, std::string_view>> jsonKeyToAttribute) {
    for (const auto& [key, attribute] : jsonKeyToAttribute) {
        // Moved in: the list's storage gets no second owner to count atomically and let go of again.
        if (auto list = identifierList(json[key]))
            object.setAttributeAt(object.entity().attributeIndex(attribute), fnd::Value(std::move(*list)));
    }
}

// "headh" is taken from a number and stored as a boolean, the other keys are taken from text. An
// empty "sort" is ignored and the former value stays, while empty text for another key is stored.
void readListSettings(store::Object& module, const fnd::Value& collection,
                      std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        const fnd::Value& value = collection[key];
        if (key == "headh") {
            if (value.isNumber())
                module.setAttributeValue(key, fnd::Value(value.asBool()));
        } else if (value.isText() && (key != "sort" || !value.asText().empty())) {
            module.setAttributeValue(key, value);
        }
    }
}

// Cuts after the first whole UTF-8 character, since the first byte of a two-byte letter such as
// "é" is not valid text by itself. When no sequence length is found, one byte is taken.
std::string sectionLetter(std::string_view standardized) {
    if (standardized.empty())
        return std::string(HVTerminator);
    std::size_t length = fnd::utf8SequenceLength(standardized, 0);
    return std::string(standardized.substr(0, length ? length : 1));
}

namespace {

// The save hooks of every catalogue item derive these keys: they read the values in place, by index, and
// find out once per item whether it is highlighted.
bool nonEmptyText(const fnd::Value& value) {
    return value.isText() && !value.asText().empty();
}

// Reads the flag when its value is first asked for and keeps the answer, so an instance serves one
// derivation and must not outlive it. An entity without the attribute (index -1) counts as not
// highlighted.
struct Highlight {
    const store::Object& object;
    int index;
    int value = -1; // not read yet

    Highlight(const store::Object& o, int i) : object(o), index(i) {}
    bool changed() const { return object.isChangedAt(index); }
    bool operator()() {
        if (value < 0)
            value = index >= 0 && object.attributeAt(index).asBool() ? 1 : 0;
        return value == 1;
    }
};

int indexOf(const store::Entity& entity, std::string_view key) {
    int index = entity.attributeIndex(key);
    if (index < 0)
        fnd::log("{} has no attribute {}", entity.name(), key);
    return index;
}

void setText(store::Object& object, int index, std::string_view text) {
    const fnd::Value& current = object.attributeAt(index);
    if (current.isText() && current.asText() == text)
        return;
    object.setPrimitiveAt(index, fnd::Value::sharedText(text));
}

// Does nothing unless the entity has all four attributes. The three keys are written together, so
// an empty sectionName is enough to tell that they were never computed. A standardized name "acme"
// gives the section "a" and the sort key "acme"; when highlighted, "*" and "*acme", while
// sectionName still gets "a".
void deriveNameKeys(store::Object& object, const ItemKeys& keys, Highlight& highlighted, bool force) {
    if (keys.name < 0 || keys.sectionName < 0 || keys.sectionNameHighlighted < 0 ||
        keys.sortNameHighlighted < 0)
        return;
    if (!force && !object.isChangedAt(keys.name) && !highlighted.changed() &&
        nonEmptyText(object.attributeAt(keys.sectionName)))
        return;
    const std::string standardized = standardize(object.attributeAt(keys.name).asText());
    const std::string letter = sectionLetter(standardized);
    if (highlighted()) {
        setText(object, keys.sectionNameHighlighted, "*");
        setText(object, keys.sortNameHighlighted, "*" + standardized);
    } else {
        setText(object, keys.sectionNameHighlighted, letter);
        setText(object, keys.sortNameHighlighted, standardized.empty() ? HVTerminator : standardized);
    }
    setText(object, keys.sectionName, letter);
}

// The source is filled before the key, because the key is standardized from it: an empty source
// becomes the terminator first. This happens for a highlighted item too, though its key is "*".
void deriveTextSectionKey(store::Object& object, int from, int to, Highlight& highlighted, bool force) {
    if (!force && !object.isChangedAt(from) && !highlighted.changed() &&
        nonEmptyText(object.attributeAt(from)) && nonEmptyText(object.attributeAt(to)))
        return;
    if (!nonEmptyText(object.attributeAt(from)))
        setText(object, from, HVTerminator);
    if (highlighted())
        setText(object, to, "*");
    else
        setText(object, to, standardize(object.attributeAt(from).asText()));
}

// Unlike a text section, leaves an empty source alone and puts the terminator into the key only.
// Such an item doesn't take the early return, so its key is derived at each call, and setText
// avoids writing the same text again.
void deriveExtraKey(store::Object& object, int source, int target, Highlight& highlighted, bool force) {
    if (!force && !object.isChangedAt(source) && !highlighted.changed() &&
        nonEmptyText(object.attributeAt(source)) && nonEmptyText(object.attributeAt(target)))
        return;
    if (highlighted()) {
        setText(object, target, "*");
        return;
    }
    const std::string key = standardize(object.attributeAt(source).asText());
    setText(object, target, key.empty() ? HVTerminator : key);
}

} // namespace

ItemKeys::ItemKeys(const store::Entity& entity, bool withExtras,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> sections)
    : highlighted(entity.attributeIndex("highlighted")), name(indexOf(entity, "name")),
      sectionName(indexOf(entity, "sectionName")),
      sectionNameHighlighted(indexOf(entity, "sectionNameHighlighted")),
      sortNameHighlighted(indexOf(entity, "sortNameHighlighted")) {
    // A pair with a missing attribute is left out, so the derive functions can use the indexes of
    // the remaining ones untested.
    auto pair = [&](std::string_view source, std::string_view section) {
        const int from = indexOf(entity, source), to = indexOf(entity, section);
        return from < 0 || to < 0 ? std::optional<std::pair<int, int>>() : std::pair(from, to);
    };
    for (const auto& [source, section] : sections)
        if (auto found = pair(source, section))
            textSections.push_back(*found);
    if (!withExtras)
        return;
    static constexpr std::pair<std::string_view, std::string_view> sources[] = {
        {"extra1", "sectionExtra1"}, {"extra2", "sectionExtra2"}, {"extra3", "sectionExtra3"}};
    for (const auto& [source, section] : sources)
        if (auto found = pair(source, section))
            extras.push_back(*found);
}

// The keys must come from the object's own entity, since they are bare attribute positions.
void deriveItemKeys(store::Object& object, const ItemKeys& keys, bool force) {
    Highlight highlighted(object, keys.highlighted);
    deriveNameKeys(object, keys, highlighted, force);
    for (const auto& [from, to] : keys.textSections)
        deriveTextSectionKey(object, from, to, highlighted, force);
    for (const auto& [source, target] : keys.extras)
        deriveExtraKey(object, source, target, highlighted, force);
}

store::ObjectPtr visitOf(const store::Object& item) {
    if (!item.entity().relationship("visit"))
        return nullptr;
    return item.toOne("visit");
}

namespace {

void addToVisitCounts(store::Object& item, int delta) {
    for (const auto& category : item.toMany("categories")) {
        std::int64_t count = category->attributeValue("visitCount").asInt() + delta;
        category->setAttributeValue("visitCount", fnd::Value(count < 0 ? 0 : count));
    }
}

} // namespace

void visitDidChange(store::Object& item, bool hadVisit) {
    const bool has = visitOf(item) != nullptr;
    if (has != hadVisit)
        addToVisitCounts(item, has ? 1 : -1);
}

// Needs the visit entry and the categories still linked, so it has to run before the deletion
// takes those links away.
void removeFromVisitCounters(store::Object& item) {
    if (visitOf(item))
        addToVisitCounts(item, -1);
}

// Counts the relationship anew instead of adjusting the old number, so a wrong earlier value is
// replaced at the next change.
void updateCounter(store::Object& category, std::string_view relationship, std::string_view counter) {
    if (!category.isChanged(relationship))
        return;
    category.setPrimitiveValue(counter,
                               fnd::Value(static_cast<std::int64_t>(category.toManyCount(relationship))));
}

void recomputeDerivedKeys(store::Context& context) {
    for (const char* entity : {"HVExhibitor", "HVProduct", "HVSpeaker", "HVConference"}) {
        std::string error;
        auto objects = context.fetch(store::FetchRequest(entity), &error);
        for (const auto& object : objects) {
            if (auto* conference = dynamic_cast<HVConference*>(object.get())) {
                conference->recomputeSectionKeys();
                continue;
            }
            // Setting the sources again makes the next save compute every key group anew.
            object->setAttributeValue("name", object->attributeValue("name"));
            // A changed "highlighted" makes the text section and extra keys due as well; the name
            // alone would renew only the name keys.
            if (object->entity().attribute("highlighted"))
                object->setAttributeValue("highlighted", object->attributeValue("highlighted"));
        }
    }
    std::string error;
    // One save for all four entities, which also makes the save hooks derive the keys. A failure
    // is logged, not reported to the caller.
    if (!context.save(&error))
        fnd::log("Recomputing the section keys: the save failed: {}", error);
}

} // namespace catalogue
