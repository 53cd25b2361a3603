/*
 * Adds the thumbnail to the base removal, each path checked separately.
 */
#include "Base/Model/HVNotePicture.h"

void HVNotePicture::removeFiles() {
    HVNoteFile::removeFiles();
    removeFileAtPath(thumbnail());
}
