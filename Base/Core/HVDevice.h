// The identity of the device that every request carries: identifier, model, system, screen, language,
// country.
#pragma once

#include "Base/Core/ScreenDescription.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Where HVDevice reads the device; each source can be replaced (tests, other platforms).
struct HVDeviceSources {
    // The vendor identifier in UUID text form: made once and kept beside the application's documents.
    std::function<std::string()> vendorIdentifier;
    // The DMI product name, else "Linux" and the machine.
    std::function<std::string()> model;
    // /etc/os-release VERSION_ID, else the kernel release.
    std::function<std::string()> systemVersion;
    // Most preferred first; may be empty.
    std::function<std::vector<std::string>()> preferredLanguages;
    // The current locale's region code; empty when it has none.
    std::function<std::string()> localeRegion;
    std::function<HVScreenDescription()> screen;

    static HVDeviceSources system();
};

class HVDevice {
public:
    explicit HVDevice(HVDeviceSources sources = HVDeviceSources::system());

    const std::string& identifier() const { return identifier_; }
    std::string model() const;
    std::string systemVersion() const;
    bool isSimulator() const;
    // "<width>x<height>" of the main screen in whole points.
    const std::string& screenSize() const { return screenSize_; }
    const std::string& language() const { return language_; }
    const std::string& country() const { return country_; }

    // The push token, once the platform delivers it.
    std::optional<std::vector<std::uint8_t>> token() const;
    void setToken(std::optional<std::vector<std::uint8_t>> token);

private:
    HVDeviceSources sources_;
    std::string identifier_;
    std::string screenSize_;
    std::string language_;
    std::string country_;
    mutable std::mutex tokenMutex_;
    std::optional<std::vector<std::uint8_t>> token_;
};
