// A sound recording of a note, with its length as the recorder shows it ("mm:ss").
#pragma once

#include "Base/Model/HVNoteFile.h"
#include "Base/Model/_HVNoteSound.h"

#include <string>

class HVNoteSound : public _HVNoteSound {
public:
    // "%02li:%02li" of whole minutes and seconds.
    static std::string durationText(long seconds);
};
