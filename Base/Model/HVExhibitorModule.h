// The exhibitors module. Its own content arrives with its feature.
#pragma once

#include "Base/Model/_HVExhibitorModule.h"

class HVExhibitorModule : public HVPlainModule<_HVExhibitorModule> {};
