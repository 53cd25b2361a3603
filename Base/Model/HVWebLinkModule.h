// The web link module ("weblink"): one address opened in a web screen from the menu.
#pragma once

#include "Base/Model/HVMappedModule.h"
#include "Base/Model/_HVWebLinkModule.h"

class HVWebLinkModule : public HVMappedModule<_HVWebLinkModule> {};
