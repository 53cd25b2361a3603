// What the location managers tell the desktop backends (internal header; DesktopServices.h is the public
// one).
#pragma once

namespace device::desktop {

// Location: whether some manager updates its position now, and the finest accuracy asked for (metres,
// negative for the best). The GeoClue client starts with the first and stops with the last.
void setLocationWanted(bool wanted, double accuracy);
void resetLocation();

// Beacons: whether a Bluetooth adapter is there to range with (asked once, when first needed; the simulated
// beacon source is attached when it is), and the regions' change (the scan runs while any is watched).
bool beaconsAvailable();
void beaconRegionsChanged();
void resetBeacons();

} // namespace device::desktop
