// The user's note on an exhibitor.
#pragma once

#include "Base/Model/_HVNoteExhibitor.h"

class HVNoteExhibitor : public _HVNoteExhibitor {};
