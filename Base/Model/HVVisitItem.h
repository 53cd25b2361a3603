// What every plan item of the visit shares: deleting it takes its content object out of the plan.
#pragma once

#include "Platform/Store/Object.h"

// Clears the "visit" of the item's content object through the object's own setter, so that the category
// visit counters follow; an object that is itself being deleted is left alone.
void clearContentVisit(store::Object& item);

template <class Machine> class HVVisitItem : public Machine {
public:
    void prepareForDeletion() override {
        Machine::prepareForDeletion();
        clearContentVisit(*this);
    }
};
