// The second web link module (an address opened in the browser). Its own content arrives with its feature.
#pragma once

#include "Base/Model/_HVWebLinkModule2.h"

class HVWebLinkModule2 : public HVPlainModule<_HVWebLinkModule2> {};
