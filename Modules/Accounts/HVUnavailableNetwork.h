// The failure of a network whose client this build does not have.
#pragma once

#include "Base/Core/HVError.h"

HVError unavailableNetworkError();
