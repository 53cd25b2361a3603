// The program that shares the stand-in's folder, for the layer check's tests: it may reach what the library
// may not.
#include "Base/Core/HVAppConfig.h"
#include "tools/standin/Stand.h"
