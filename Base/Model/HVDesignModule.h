// A module's own design.
#pragma once

#include "Base/Model/_HVDesignModule.h"

class HVDesignModule : public _HVDesignModule {};
