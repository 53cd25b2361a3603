// One link a beacon trigger runs, at its place in the trigger's list.
#pragma once

#include "Base/Model/_HVBeaconAction.h"

class HVBeaconAction : public _HVBeaconAction {};
