// A conference planned in the user's visit, with its done mark.
#pragma once

#include "Base/Model/HVVisitItem.h"
#include "Base/Model/_HVVisitConference.h"

class HVVisitConference : public HVVisitItem<_HVVisitConference> {};
