#include "Modules/Notes/NotesScreens.h"

#include "Base/UI/HVScreenRegistry.h"
#include "Modules/Notes/HVNoteViewController.h"

void registerNotesScreens(HVScreenRegistry& registry) {
    (void)registry;
}
