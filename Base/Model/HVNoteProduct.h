// The user's note on a product.
#pragma once

#include "Base/Model/_HVNoteProduct.h"

class HVNoteProduct : public _HVNoteProduct {};
