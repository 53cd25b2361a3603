// The screens of the application core that the dispatch opens (the about screen), for the screen registry.
#pragma once

class HVScreenRegistry;

void registerAppScreens(HVScreenRegistry& registry);
