// A generic entity planned in the user's visit, with its done mark.
#pragma once

#include "Base/Model/HVVisitItem.h"
#include "Base/Model/_HVVisitEntity.h"

class HVVisitEntity : public HVVisitItem<_HVVisitEntity> {};
