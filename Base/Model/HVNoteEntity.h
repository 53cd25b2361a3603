// The user's note on a generic entity, with the highlights and annotations on the texts of its fields.
#pragma once

#include "Base/Model/_HVNoteEntity.h"

class HVNoteEntity : public _HVNoteEntity {};
