// The beacon module (triggers and actions). Its own content arrives with its feature.
#pragma once

#include "Base/Model/_HVBeaconModule.h"

class HVBeaconModule : public HVPlainModule<_HVBeaconModule> {};
