// The visit planner module. Its own content arrives with its feature.
#pragma once

#include "Base/Model/_HVVisitModule.h"

class HVVisitModule : public HVPlainModule<_HVVisitModule> {};
