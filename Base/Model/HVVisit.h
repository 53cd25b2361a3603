// The user's visit plan: its items and notes, and the choices of the visit report.
#pragma once

#include "Base/Model/_HVVisit.h"

class HVVisit : public _HVVisit {};
