// The indoor map module. Its own content arrives with its feature.
#pragma once

#include "Base/Model/_HVMapModule.h"

class HVMapModule : public HVPlainModule<_HVMapModule> {};
