/*
 * Keeps the settings common to all capture devices and finds the devices themselves. A setter
 * takes effect only while the configuration lock is held and the device supports the value. The
 * lookup functions all go through devices(), which reads the mutex-guarded registry and returns
 * either the simulated cameras or the result of a fresh V4L2 scan.
 */
#include "Platform/Device/CaptureDevice.h"

#include "Platform/Device/SimulatedCamera.h"
#include "Platform/Device/V4L2Camera.h"

#include <algorithm>

namespace device {

namespace {

// Both fields are read and written under CaptureDevices::mutex(); registry() itself takes no lock.
struct Registry {
    std::shared_ptr<SimulatedCamera> simulated;
    std::string directory = "/dev";
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

bool CaptureDevice::lockForConfiguration(std::string* error) {
    (void)error;
    // A plain flag, not a count: one unlock ends the configuration however often it was locked.
    locked_ = true;
    return true;
}

void CaptureDevice::unlockForConfiguration() {
    locked_ = false;
}

bool CaptureDevice::setFlashMode(FlashMode mode) {
    // With the lock held, Off is accepted even by a device without a flash.
    if (!locked_ || !isFlashModeSupported(mode))
        return false;
    flashMode_ = mode;
    return true;
}

bool CaptureDevice::setFocusMode(FocusMode mode) {
    if (!locked_ || !isFocusModeSupported(mode))
        return false;
    focusMode_ = mode;
    applyFocusMode(mode);
    return true;
}

bool CaptureDevice::setFocusPointOfInterest(FocusPoint point) {
    if (!locked_ || !isFocusPointOfInterestSupported())
        return false;
    // Points outside the picture move to its edge: (1.2, -0.1) becomes (1, 0).
    focusPoint_ = {std::clamp(point.x, 0.0, 1.0), std::clamp(point.y, 0.0, 1.0)};
    return true;
}

std::mutex& CaptureDevices::mutex() {
    static std::mutex instance;
    return instance;
}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevices::devices() {
    std::shared_ptr<SimulatedCamera> simulated;
    std::string directory;
    {
        // Only the copies are made under the lock, so the directory scan below does not hold up
        // the setters.
        std::lock_guard lock(mutex());
        simulated = registry().simulated;
        directory = registry().directory;
    }
    // A simulated camera stands for the machine's: tests and scripts see nothing else.
    if (simulated) {
        std::vector<std::shared_ptr<CaptureDevice>> devices{simulated};
        if (auto other = simulated->otherCamera())
            devices.push_back(std::move(other));
        return devices;
    }
    std::vector<std::shared_ptr<CaptureDevice>> devices;
    for (auto& camera : V4L2Camera::devicesInDirectory(directory))
        devices.push_back(std::move(camera));
    return devices;
}

std::shared_ptr<CaptureDevice> CaptureDevices::defaultDevice(CapturePosition position) {
    auto all = devices();
    for (const auto& device : all)
        if (device->position() == position)
            return device;
    // Reached when no device faces the wanted way; the first in the list then serves.
    return all.empty() ? nullptr : all.front();
}

bool CaptureDevices::isCameraAvailable() {
    return !devices().empty();
}

void CaptureDevices::setSimulatedCamera(std::shared_ptr<SimulatedCamera> camera) {
    std::lock_guard lock(mutex());
    registry().simulated = std::move(camera);
}

std::shared_ptr<SimulatedCamera> CaptureDevices::simulatedCamera() {
    std::lock_guard lock(mutex());
    return registry().simulated;
}

void CaptureDevices::setDeviceDirectory(std::string directory) {
    std::lock_guard lock(mutex());
    registry().directory = std::move(directory);
}

} // namespace device
