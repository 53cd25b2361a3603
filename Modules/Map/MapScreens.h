// The map module's one registration function: the screens it provides, in the screen registry.
#pragma once

class HVScreenRegistry;

void registerMapScreens(HVScreenRegistry& registry);
