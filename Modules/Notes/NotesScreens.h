// The notes module's one registration function: the note screen that cards and entity screens open.
#pragma once

class HVScreenRegistry;

void registerNotesScreens(HVScreenRegistry& registry);
