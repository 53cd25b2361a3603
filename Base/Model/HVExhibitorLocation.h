// A place of an exhibitor on a map.
#pragma once

#include "Base/Model/HVMapLocation.h"
#include "Base/Model/_HVExhibitorLocation.h"

class HVExhibitorLocation : public _HVExhibitorLocation {};
