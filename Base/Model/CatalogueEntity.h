// What the catalogue entities (exhibitors, products, conferences, speakers, media and their categories)
// declare: the dictionaries their import files them in, their derived keys and visit counters. The import
// itself is in CatalogueImport.h.
#pragma once

#include "Platform/Store/Forward.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace catalogue {

// Identifier to category or item, as one import of a module keeps it.
template <class Object> using Dictionary = std::unordered_map<std::int64_t, std::shared_ptr<Object>>;

// Section and sort keys by name ("sectionName", "sectionNameHighlighted", "sortNameHighlighted"), when "name"
// or "highlighted" changed, when they were never computed, or always when forced.
void deriveNameKeys(store::Object& object, bool force = false);
// "sectionExtra1" to "sectionExtra3" from "extra1" to "extra3", each when its source or "highlighted" changed
// or either value is missing, or always when forced.
void deriveExtraKeys(store::Object& object, bool force = false);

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
