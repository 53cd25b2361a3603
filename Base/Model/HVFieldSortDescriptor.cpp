/*
 * Compares entities by the text they hold for one field description. fieldText finds that text,
 * compareFolded compares two of them, and compareEntityNames settles ties and the cases where a
 * text or an entity is lacking. The ascending flag has no part in compareObject; it goes into the
 * store's descriptor, which works on the key instead of the field's text.
 */
#include "Base/Model/HVFieldSortDescriptor.h"

#include "Base/Model/HVEntity.h"
#include "Base/Model/HVField.h"
#include "Base/Model/HVFieldDescription.h"
#include "Platform/Foundation/TextFolding.h"
#include "Platform/Foundation/Value.h"

#include <optional>

namespace {

int sign(int value) {
    return (value > 0) - (value < 0);
}

// Both sides are folded before comparing, so "Émile" and "emile" give 0; other results are reduced
// to -1 or 1.
int compareFolded(const std::string& a, const std::string& b) {
    constexpr unsigned options = fnd::FoldCase | fnd::FoldDiacritics;
    return sign(fnd::fold(a, options).compare(fnd::fold(b, options)));
}

// A field matches only if it points to this very description object, not to one with an equal id.
// Fields with an empty or non-text value are passed over and the search goes on. A null
// description gives no text, which leaves the order to the names.
std::optional<std::string> fieldText(const HVEntity& entity, const HVFieldDescription* description) {
    if (!description)
        return std::nullopt;
    for (const auto& field : entity.entityFields()) {
        if (field->entityFieldDescription().get() != description)
            continue;
        auto text = field->attributeValue("stringVal");
        if (text.isText() && !text.asText().empty())
            return std::string(text.asText());
    }
    return std::nullopt;
}

} // namespace

int compareEntityNames(const store::ObjectPtr& a, const store::ObjectPtr& b) {
    auto* first = dynamic_cast<const HVEntity*>(a.get());
    auto* second = dynamic_cast<const HVEntity*>(b.get());
    // A null pointer fails the cast like a foreign object. An entity against a non-entity gives
    // -1, the reverse gives 1, and two non-entities give 0.
    if (!first || !second)
        return (first ? -1 : 0) + (second ? 1 : 0);
    return compareFolded(first->name(), second->name());
}

HVFieldSortDescriptor::HVFieldSortDescriptor(std::string key, bool ascending,
                                             std::shared_ptr<HVFieldDescription> fieldDescription)
    : key_(std::move(key)), ascending_(ascending), fieldDescription_(std::move(fieldDescription)) {}

HVFieldSortDescriptor::HVFieldSortDescriptor(std::string key, bool ascending, std::string selector,
                                             std::shared_ptr<HVFieldDescription> fieldDescription)
    : key_(std::move(key)), ascending_(ascending), selector_(std::move(selector)),
      fieldDescription_(std::move(fieldDescription)) {}

HVFieldSortDescriptor
HVFieldSortDescriptor::sortDescriptorWithKey(std::string key, bool ascending,
                                             std::shared_ptr<HVFieldDescription> fieldDescription) {
    return HVFieldSortDescriptor(std::move(key), ascending, std::move(fieldDescription));
}

void HVFieldSortDescriptor::setFieldDescription(std::shared_ptr<HVFieldDescription> fieldDescription) {
    fieldDescription_ = std::move(fieldDescription);
}

int HVFieldSortDescriptor::compareObject(const store::ObjectPtr& a, const store::ObjectPtr& b) const {
    auto* first = dynamic_cast<const HVEntity*>(a.get());
    auto* second = dynamic_cast<const HVEntity*>(b.get());
    if (!first || !second)
        return compareEntityNames(a, b);
    auto firstText = fieldText(*first, fieldDescription_.get());
    auto secondText = fieldText(*second, fieldDescription_.get());
    // Entities without the text go last, whichever side lacks it.
    if (firstText && secondText) {
        // Only a difference returns here; equal texts fall through to the names at the end.
        if (int c = compareFolded(*firstText, *secondText))
            return c;
    } else if (firstText || secondText) {
        return firstText ? -1 : 1;
    }
    return compareEntityNames(a, b);
}

store::SortDescriptor HVFieldSortDescriptor::storeSortDescriptor() const {
    return store::SortDescriptor::caseInsensitive(key_, ascending_);
}
