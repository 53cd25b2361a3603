// The identity of the device that every request carries: identifier, model, system, screen, language,
// country.
#pragma once

#include "Base/Core/Screen.h"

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

    const std::string& identifier() const { return m_identifier; }
    std::string model() const;
    std::string systemVersion() const;
    bool isSimulator() const;
    // "<width>x<height>" of the main screen in whole points.
    const std::string& screenSize() const { return m_screenSize; }
    const std::string& language() const { return m_language; }
    const std::string& country() const { return m_country; }

    // The push token, once the platform delivers it.
    std::optional<std::vector<std::uint8_t>> token() const;
    void setToken(std::optional<std::vector<std::uint8_t>> token);

private:
    HVDeviceSources m_sources;
    std::string m_identifier;
    std::string m_screenSize;
    std::string m_language;
    std::string m_country;
    mutable std::mutex m_tokenMutex;
    std::optional<std::vector<std::uint8_t>> m_token;
};
