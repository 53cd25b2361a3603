// A file of Base/Core for the layer check's tests: the product includes a tool.
#pragma once

#include "Platform/Foundation/Value.h"
#include "tools/standin/Stand.h"
