// The user's note on one object: a star rating, a text and media files; the parent of the five note kinds.
#pragma once

#include "Base/Model/_HVNote.h"

class HVNote : public _HVNote {};
