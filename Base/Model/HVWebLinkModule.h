// The web link module (an address opened inside the application). Its own content arrives with its feature.
#pragma once

#include "Base/Model/_HVWebLinkModule.h"

class HVWebLinkModule : public HVPlainModule<_HVWebLinkModule> {};
