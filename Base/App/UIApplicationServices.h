// The running application's services for the sync and statistics layers, on the platform's application:
// its background tasks and its background and foreground notices.
#pragma once

#include "Base/Network/HVApplicationServices.h"

HVApplicationServices uiApplicationServices();
