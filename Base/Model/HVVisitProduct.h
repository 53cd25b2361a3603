// A product planned in the user's visit, with its done mark.
#pragma once

#include "Base/Model/HVVisitItem.h"
#include "Base/Model/_HVVisitProduct.h"

class HVVisitProduct : public HVVisitItem<_HVVisitProduct> {};
