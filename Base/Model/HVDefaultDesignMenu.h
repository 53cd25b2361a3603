// The event's default design of its menu.
#pragma once

#include "Base/Model/_HVDefaultDesignMenu.h"

class HVDefaultDesignMenu : public _HVDefaultDesignMenu {};
