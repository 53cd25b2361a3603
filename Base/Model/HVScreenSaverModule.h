// The kiosk screen saver: the idle delay and the text that bounces across the idle screen.
#pragma once

#include "Base/Model/HVMappedModule.h"
#include "Base/Model/_HVScreenSaverModule.h"

class HVScreenSaverModule : public HVMappedModule<_HVScreenSaverModule> {};
