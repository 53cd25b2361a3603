// A file of Modules/Notes for the layer check's tests: a relative include that leaves its folder for another
// module's.
#pragma once

#include "../Map/HVMapViewController.h"
#include "Base/UI/HVViewController.h"
