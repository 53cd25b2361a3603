// The second web link module ("wwwlink"): one address opened in a web screen from the menu.
#pragma once

#include "Base/Model/HVMappedModule.h"
#include "Base/Model/_HVWebLinkModule2.h"

class HVWebLinkModule2 : public HVMappedModule<_HVWebLinkModule2> {};
