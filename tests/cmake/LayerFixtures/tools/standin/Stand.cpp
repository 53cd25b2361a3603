// A file of the stand-in's library for the layer check's tests.
#include "tools/standin/Stand.h"
