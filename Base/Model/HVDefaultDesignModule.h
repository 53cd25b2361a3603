// The event's default design of module screens.
#pragma once

#include "Base/Model/_HVDefaultDesignModule.h"

class HVDefaultDesignModule : public _HVDefaultDesignModule {};
