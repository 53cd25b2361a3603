// A speaker planned in the user's visit, with its done mark.
#pragma once

#include "Base/Model/HVVisitItem.h"
#include "Base/Model/_HVVisitSpeaker.h"

class HVVisitSpeaker : public HVVisitItem<_HVVisitSpeaker> {};
