// A sound recording of a note, with its length as the recorder shows it ("mm:ss").
#pragma once

#include "Base/Model/HVNoteFile.h"
#include "Base/Model/_HVNoteSound.h"

#include <string>

class HVNoteSound : public _HVNoteSound {
public:
    // "%02li:%02li" of the minutes within the hour and the seconds: an hour or more shows no hours, as the
    // recorder shows it.
    static std::string durationText(long seconds);
};
