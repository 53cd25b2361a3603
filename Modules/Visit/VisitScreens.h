// The visit module's one registration function: the screens it provides, in the screen registry, and the
// documentation request that cards open.
#pragma once

class HVScreenRegistry;

void registerVisitScreens(HVScreenRegistry& registry);
