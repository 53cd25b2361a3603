// One entry of the event catalogue, in the catalogue's store.
#pragma once

#include "Base/Model/_HVEventBrief.h"

class HVEventBrief : public _HVEventBrief {};
