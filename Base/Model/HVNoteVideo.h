// A video of a note: a library reference (no file of ours) and the still image of its first frame.
#pragma once

#include "Base/Model/HVNoteFile.h"
#include "Base/Model/_HVNoteVideo.h"

class HVNoteVideo : public _HVNoteVideo {
public:
    // Only the still image is ours; the path is the library's reference.
    void removeFiles() override;
};
