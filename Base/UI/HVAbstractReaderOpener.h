// How the note screen reaches the abstract reader of a generic entity without including the module that owns
// it: the reader answers HVAbstractReader, and its module installs the maker in the screen registry's slot
// when it registers its screens.
#pragma once

#include "Base/UI/HVScreenRegistry.h"

#include <functional>
#include <memory>

class HVEntity;
class HVFieldNote;
class HVViewController;

// What a note screen asks of an abstract reader next to it in the navigation stack.
class HVAbstractReader {
public:
    virtual ~HVAbstractReader() = default;
    virtual std::shared_ptr<HVEntity> abstractEntity() const = 0;
    // The annotation the reader scrolls to when it next appears (none: its top).
    virtual std::shared_ptr<HVFieldNote> fieldNoteToFocus() const = 0;
    virtual void setFieldNoteToFocus(std::shared_ptr<HVFieldNote> note) = 0;
    // Scrolls the shown reader to the annotation.
    virtual void goToNote(const std::shared_ptr<HVFieldNote>& note) = 0;
};

// Makes a reader of the entity (an HVViewController that is an HVAbstractReader), not shown yet.
struct HVAbstractReaderSlot {
    using Opener = std::function<std::shared_ptr<HVViewController>(const std::shared_ptr<HVEntity>&)>;
    static constexpr const char* what = "the abstract reader";
};
