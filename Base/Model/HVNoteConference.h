// The user's note on a conference.
#pragma once

#include "Base/Model/_HVNoteConference.h"

class HVNoteConference : public _HVNoteConference {};
