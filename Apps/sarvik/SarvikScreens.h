// Installs the screens above the application core into the application delegate: the event's menu and the
// root navigation stack. The program and the launch benchmark share it.
#pragma once

namespace sarvik {

void installScreens();

} // namespace sarvik
