// How a screen makes the note screen of an item without including the notes module: the module installs the
// maker in the screen registry's slot when it registers its screens; the screen pushes what it makes.
#pragma once

#include "Base/UI/HVScreenRegistry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class HVEntity;
class HVModule;
class HVViewController;
namespace store {
class Object;
}

struct HVNoteRequest {
    // The module of the screen that asks.
    std::shared_ptr<HVModule> module;
    // The item's note record, already in the event's main context.
    std::shared_ptr<store::Object> note;
    // The item's name and id.
    std::string noteName;
    std::optional<std::int64_t> noteId;
    // A generic entity's id, which is a text; used when there is no number.
    std::string noteIdText;
};

// The note screen, not shown yet.
struct HVNoteScreenSlot {
    using Opener = std::function<std::shared_ptr<HVViewController>(const HVNoteRequest& request)>;
    static constexpr const char* what = "the note screen";
};

// The note screen of a generic entity as the entity screens and the visit notes list open it: the entity's
// note (an HVNoteEntity in the visit plan, inserted when the entity has none), titled with the entity's name,
// after the statistic "NOTE" with the module's name and the entity's id. Null when no note screen is installed
// or no event is running.
std::shared_ptr<HVViewController> noteViewControllerForEntity(HVViewController& caller,
                                                              const std::shared_ptr<HVEntity>& entity);
