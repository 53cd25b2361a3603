// The live pages module. Its own content arrives with its feature.
#pragma once

#include "Base/Model/_HVLiveModule.h"

class HVLiveModule : public HVPlainModule<_HVLiveModule> {};
