// The screens of the generic entity modules, registered with the screen registry at start.
#pragma once

class HVScreenRegistry;

void registerEntitiesScreens(HVScreenRegistry& registry);
