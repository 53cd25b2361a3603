// The kiosk screen saver of a tablet event. Its own content arrives with its feature.
#pragma once

#include "Base/Model/_HVScreenSaverModule.h"

class HVScreenSaverModule : public HVPlainModule<_HVScreenSaverModule> {};
