// A exhibitor planned in the user's visit, with its done mark.
#pragma once

#include "Base/Model/HVVisitItem.h"
#include "Base/Model/_HVVisitExhibitor.h"

class HVVisitExhibitor : public HVVisitItem<_HVVisitExhibitor> {};
