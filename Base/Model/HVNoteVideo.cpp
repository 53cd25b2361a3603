/*
 * Deliberately skips the base removal, which would act on path().
 */
#include "Base/Model/HVNoteVideo.h"

void HVNoteVideo::removeFiles() {
    removeFileAtPath(thumbnail());
}
