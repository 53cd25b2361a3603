// A photo of a note (JPEG) and its square thumbnail.
#pragma once

#include "Base/Model/HVNoteFile.h"
#include "Base/Model/_HVNotePicture.h"

class HVNotePicture : public _HVNotePicture {
public:
    void removeFiles() override;
};
