#include "Modules/Notes/NotesScreens.h"

#include "Base/Model/HVNote.h"
#include "Base/UI/HVNoteOpener.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Modules/Notes/HVNoteViewController.h"

// The note screen has no operation of its own: cards and entity screens make it through the note opener.
void registerNotesScreens(HVScreenRegistry& registry) {
    (void)registry;
    registry.install<HVNoteScreenSlot>([](const HVNoteRequest& request) -> std::shared_ptr<HVViewController> {
        auto note = std::dynamic_pointer_cast<HVNote>(request.note);
        if (!note)
            return nullptr;
        return noteViewControllerWithNote(request.module, note, request.noteName,
                                          request.noteId ? std::to_string(*request.noteId) : request.noteIdText);
    });
}
