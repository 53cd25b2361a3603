/*
 * Builds the note screen of an entity in one pass: it checks the caller, counts the request as a
 * statistic, finds or inserts the note record, and hands both to the maker registered under
 * HVNoteScreenSlot. Pushing the screen is left to the caller.
 */
#include "Base/UI/HVNoteOpener.h"

#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/HVNoteEntity.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Store/Context.h"

std::shared_ptr<HVViewController> noteViewControllerForEntity(HVViewController& caller,
                                                              const std::shared_ptr<HVEntity>& entity) {
    auto context = caller.services()->managedObjectContext();
    auto running = caller.event();
    if (!entity || !context || !running)
        return nullptr;
    std::string moduleName = caller.module() ? caller.module()->name() : std::string();
    // Counted before the screen is made, so a request that ends with a null screen counts too.
    caller.addStatCode("NOTE", moduleName + '\x1e' + entity->id());
    auto note = entity->note();
    if (!note) {
        note = HVNoteEntity::insertInManagedObjectContext(*context);
        note->setEntityObject(entity);
        // Without a "visit" module of this class in the event, the new note keeps no visit.
        if (auto visit = std::dynamic_pointer_cast<HVVisitModule>(running->moduleWithName("visit")))
            note->setVisit(visit->visit());
    }
    HVNoteRequest request;
    request.module = caller.module();
    request.note = note;
    request.noteName = entity->name();
    request.noteIdText = entity->id();
    auto screen = HVScreenRegistry::shared()->make<HVNoteScreenSlot>(request);
    if (screen)
        screen->setTitle(entity->name());
    return screen;
}
