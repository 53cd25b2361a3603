// Declarations of the device layer, for headers that only pass its types along.
#pragma once

namespace device {

class CrashReporter;
class FileKeychain;
class Keychain;
class LocalNotificationCenter;
class LocationManager;
class LocationManagerDelegate;
class SimulatedLocationSource;
class PushService;
class PushServiceDelegate;
class SecretServiceKeychain;
struct CrashReport;
struct LocalNotification;
struct Location;

} // namespace device
