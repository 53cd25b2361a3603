// One usage statistic kept in the event store until both server versions have accepted it.
#pragma once

#include "Base/Model/_HVStat.h"

class HVStat : public _HVStat {};
