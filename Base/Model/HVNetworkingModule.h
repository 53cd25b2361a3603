// The networking module (me-cards). Its own content arrives with its feature.
#pragma once

#include "Base/Model/_HVNetworkingModule.h"

class HVNetworkingModule : public HVPlainModule<_HVNetworkingModule> {};
