// The desktop's own location service (GeoClue) and Bluetooth LE beacons (BlueZ), both on the system bus, as
// backends of the location managers beside the simulated sources. They stay off until the program turns them
// on (the window does; headless runs and tests keep to the simulated sources), and even then nothing reaches
// the bus before a screen asks for the device's position or the configuration enables beacons. A service
// that does not answer leaves the managers in their "not available" states, without a word.
#pragma once

#include <cstddef>
#include <string>

namespace device::desktop {

void setEnabled(bool enabled);
bool isEnabled();

// Tests: a private bus in place of the system bus, and a fresh start (clients, scans and beacons forgotten).
void useBus(std::string address);
// Tests: waits until the bus thread has done what it was asked so far (not for what the services may still
// send), and counts the beacon advertisements the ranging has taken in.
void waitForBus();
std::size_t beaconAdvertisementsHeard();

} // namespace device::desktop
