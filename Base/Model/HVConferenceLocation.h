// A place of a conference (its room) on a map.
#pragma once

#include "Base/Model/HVMapLocation.h"
#include "Base/Model/_HVConferenceLocation.h"

class HVConferenceLocation : public _HVConferenceLocation {};
