// The products module. Its own content arrives with its feature.
#pragma once

#include "Base/Model/_HVProductModule.h"

class HVProductModule : public HVPlainModule<_HVProductModule> {};
