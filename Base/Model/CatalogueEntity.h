// What the catalogue entities (exhibitors, products, conferences, speakers, media and their categories)
// declare: the dictionaries their import files them in, their derived keys and visit counters. The import
// itself is in CatalogueImport.h.
#pragma once

#include "Platform/Store/Forward.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace catalogue {

// Identifier to category or item, as one import of a module keeps it.
template <class Object> using Dictionary = std::unordered_map<std::int64_t, std::shared_ptr<Object>>;

// Where an item's derived keys and their sources sit among its entity's attributes, found by name once (-1
// where the entity lacks one: that key is left alone). Each item class keeps one for its entity: the
// generated classes hold their attributes in fixed places.
struct ItemKeys {
    // The name keys, with `extras` those of "extra1" to "extra3", and a section key for each text that
    // serves as a section itself (source, section: "country", "sectionCountry").
    ItemKeys(const store::Entity& entity, bool extras,
             std::initializer_list<std::pair<std::string_view, std::string_view>> textSections = {});
    int highlighted = -1;
    int name = -1, sectionName = -1, sectionNameHighlighted = -1, sortNameHighlighted = -1;
    std::vector<std::pair<int, int>> textSections, extras; // source, section key
};

// The section and sort keys of an item, in this order, each group when its source or "highlighted" changed,
// when a key was never computed, or always when forced:
// - by name ("sectionName", "sectionNameHighlighted", "sortNameHighlighted");
// - each text section: the source becomes the terminator when empty, its key the standardized text, or "*"
//   for a highlighted item;
// - "sectionExtra1" to "sectionExtra3" from "extra1" to "extra3".
// A key that already holds its text is not set again.
void deriveItemKeys(store::Object& object, const ItemKeys& keys, bool force = false);

// Sets a category counter to the number of objects of a to-many relationship when that changed.
void updateCounter(store::Object& category, std::string_view relationship, std::string_view counter);

// The item's visit entry, or none (also when the model has no visit entries for the item's entity).
store::ObjectPtr visitOf(const store::Object& item);
// After the item's visit entry was set: the "visitCount" of each of its categories follows a change between
// no entry and an entry (not one entry replacing another), and never drops below zero.
void visitDidChange(store::Object& item, bool hadVisit);
// Before the item is deleted: takes it out of its categories' visit counts when it has a visit entry.
void removeFromVisitCounters(store::Object& item);

// An item whose categories count how many of their items are in the visit plan: the counts follow every
// change of the item's visit entry in its context, whether the item's own setter made it or the entry's item
// relationship (the inverse side), and the deletion of the item.
template <class Machine> class VisitCounting : public Machine {
public:
    // Typed when the model links the item's entity to its visit entries.
    auto visit() const {
        if constexpr (requires(const Machine& machine) { machine.visit(); })
            return Machine::visit();
        else
            return visitOf(*this);
    }
    void setVisit(const store::ObjectPtr& visit) { this->setToOne("visit", visit); }
    void prepareForDeletion() override {
        Machine::prepareForDeletion();
        removeFromVisitCounters(*this);
    }

protected:
    void didChangeToOne(std::string_view key, bool hadTarget) override {
        Machine::didChangeToOne(key, hadTarget);
        if (key == "visit")
            visitDidChange(*this, hadTarget);
    }
};

} // namespace catalogue
