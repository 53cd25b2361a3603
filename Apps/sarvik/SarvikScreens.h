// Installs the screens above the application core: every module library's screens into the screen registry
// (each through its one register<Name>Screens function) and the root navigation stack into the application
// delegate. The program, the launch benchmark and the tests share it.
#pragma once

class HVScreenRegistry;

namespace sarvik {

// Into the shared screen registry.
void installScreens();
void installScreens(HVScreenRegistry& registry);

} // namespace sarvik
