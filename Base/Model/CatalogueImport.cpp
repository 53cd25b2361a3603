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

std::optional<std::string> identifierList(const fnd::Value& array) {
    if (!array.isArray())
        return std::nullopt;
    std::string joined;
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

void setIdentifierLists(
    store::Object& object, const fnd::Value& json,
    std::initializer_list<std::pair<std::string_view, std::string_view>> jsonKeyToAttribute) {
    for (const auto& [key, attribute] : jsonKeyToAttribute) {
        if (auto list = identifierList(json[key]))
            object.setAttributeValue(attribute, list->empty() ? fnd::Value() : fnd::Value(std::move(*list)));
    }
}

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

struct Highlight {
    const store::Object& object;
    int index;
    int value = -1; // not read yet

    explicit Highlight(const store::Object& o) : object(o), index(o.entity().attributeIndex("highlighted")) {}
    bool changed() const { return object.isChangedAt(index); }
    bool operator()() {
        if (value < 0)
            value = index >= 0 && object.attributeAt(index).asBool() ? 1 : 0;
        return value == 1;
    }
};

int indexOf(const store::Object& object, std::string_view key) {
    int index = object.entity().attributeIndex(key);
    if (index < 0)
        fnd::log("{} has no attribute {}", object.entity().name(), key);
    return index;
}

void setText(store::Object& object, int index, std::string text) {
    object.setPrimitiveAt(index, fnd::Value(std::move(text)));
}

} // namespace

void deriveNameKeys(store::Object& object, bool force) {
    const int name = indexOf(object, "name"), sectionName = indexOf(object, "sectionName");
    const int sectionNameHighlighted = indexOf(object, "sectionNameHighlighted");
    const int sortNameHighlighted = indexOf(object, "sortNameHighlighted");
    if (name < 0 || sectionName < 0 || sectionNameHighlighted < 0 || sortNameHighlighted < 0)
        return;
    Highlight highlighted(object);
    if (!force && !object.isChangedAt(name) && !highlighted.changed() &&
        nonEmptyText(object.attributeAt(sectionName)))
        return;
    const std::string standardized = standardize(object.attributeAt(name).asText());
    std::string letter = sectionLetter(standardized);
    if (highlighted()) {
        setText(object, sectionNameHighlighted, "*");
        setText(object, sortNameHighlighted, "*" + standardized);
    } else {
        setText(object, sectionNameHighlighted, letter);
        setText(object, sortNameHighlighted, standardized.empty() ? std::string(HVTerminator) : standardized);
    }
    setText(object, sectionName, std::move(letter));
}

void deriveExtraKeys(store::Object& object, bool force) {
    static constexpr std::pair<std::string_view, std::string_view> pairs[] = {
        {"extra1", "sectionExtra1"}, {"extra2", "sectionExtra2"}, {"extra3", "sectionExtra3"}};
    Highlight highlighted(object);
    for (const auto& [extra, section] : pairs) {
        const int source = indexOf(object, extra), target = indexOf(object, section);
        if (source < 0 || target < 0)
            continue;
        if (!force && !object.isChangedAt(source) && !highlighted.changed() &&
            nonEmptyText(object.attributeAt(source)) && nonEmptyText(object.attributeAt(target)))
            continue;
        std::string key = highlighted() ? "*" : standardize(object.attributeAt(source).asText());
        setText(object, target, key.empty() ? std::string(HVTerminator) : std::move(key));
    }
}

void deriveTextSectionKey(store::Object& object, std::string_view source, std::string_view section,
                          bool force) {
    const int from = indexOf(object, source), to = indexOf(object, section);
    if (from < 0 || to < 0)
        return;
    Highlight highlighted(object);
    if (!force && !object.isChangedAt(from) && !highlighted.changed() &&
        nonEmptyText(object.attributeAt(from)) && nonEmptyText(object.attributeAt(to)))
        return;
    if (!nonEmptyText(object.attributeAt(from)))
        setText(object, from, std::string(HVTerminator));
    setText(object, to, highlighted() ? std::string("*") : standardize(object.attributeAt(from).asText()));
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

void removeFromVisitCounters(store::Object& item) {
    if (visitOf(item))
        addToVisitCounts(item, -1);
}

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
            if (object->entity().attribute("highlighted"))
                object->setAttributeValue("highlighted", object->attributeValue("highlighted"));
        }
    }
    std::string error;
    if (!context.save(&error))
        fnd::log("Recomputing the section keys: the save failed: {}", error);
}

} // namespace catalogue
