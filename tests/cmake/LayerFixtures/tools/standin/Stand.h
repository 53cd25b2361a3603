// A header of a tools/ folder for the layer check's tests: the stand-in's library reaches for product UI.
#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/UI/View.h"
