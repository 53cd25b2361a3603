// The badge module. Its own content arrives with its feature.
#pragma once

#include "Base/Model/_HVBadgeModule.h"

class HVBadgeModule : public HVPlainModule<_HVBadgeModule> {};
