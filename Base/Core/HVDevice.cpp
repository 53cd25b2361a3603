/*
 * Gathers the facts that identify this device from replaceable source functions; the system ones
 * read files, uname, ICU and the platform layer. The constructor calls the identifier, screen,
 * language and region sources once and keeps the results, so these stay fixed for the object's
 * life. Model and system version are asked of their sources again on each call. The token can be
 * set later, from other threads too, so a mutex guards it.
 */
#include "Base/Core/HVDevice.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Uuid.h"

#include <fmt/format.h>
#include <sys/utsname.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string trimmed(std::string text) {
    auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), isSpace));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), isSpace).base(), text.end());
    return text;
}

// A file that cannot be opened gives an empty string, which the callers take as nothing stored and
// replace with a fallback.
std::string firstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return trimmed(line);
}

bool isUuidText(const std::string& text) {
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Dashes must stand at these four places, giving groups of 8, 4, 4, 4 and 12 hex digits in
        // either case.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// Kept outside Documents/Sarvik, which a reset empties: the identifier lives as long as the installation.
std::string storedVendorIdentifier() {
    std::filesystem::path file = std::filesystem::path(fnd::documentsDirectory()) / "vendor-identifier";
    std::string stored = firstLine(file.string());
    if (isUuidText(stored))
        return stored;
    std::string identifier = fnd::makeUuidString();
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        // Written beside the target and renamed into place, so a failed or interrupted write
        // leaves no half-written identifier under the real name. The inner block closes the stream
        // before the rename.
        std::ofstream out(temporary, std::ios::trunc);
        out << identifier << '\n';
        if (!out.flush())
            error = std::make_error_code(std::errc::io_error);
    }
    if (!error)
        std::filesystem::rename(temporary, file, error);
    // The new identifier still serves the caller, but as it was not stored, a later call makes a
    // different one.
    if (error)
        fnd::log("Could not keep the device identifier: {}", error.message());
    return identifier;
}

std::string machineModel() {
    std::string product = firstLine("/sys/class/dmi/id/product_name");
    if (!product.empty())
        return product;
    struct utsname name {};
    return uname(&name) == 0 ? fmt::format("Linux {}", name.machine) : "Linux";
}

std::string osReleaseVersion(const std::string& path) {
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (!line.starts_with("VERSION_ID="))
            continue;
        // 11 is the length of "VERSION_ID=". The line VERSION_ID="22.04" gives 22.04; quotes go
        // only as a matching pair, and the size test keeps a lone quote from being its own
        // partner.
        std::string value = trimmed(line.substr(11));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return "";
}

std::string kernelSystemVersion() {
    std::string version = osReleaseVersion("/etc/os-release");
    if (!version.empty())
        return version;
    struct utsname name {};
    return uname(&name) == 0 ? name.release : "";
}

std::string icuRegion() {
    return icu::Locale::getDefault().getCountry();
}

} // namespace

HVDeviceSources HVDeviceSources::system() {
    // Filled by position: the order must follow the fields of HVDeviceSources, and several share
    // one function type, so a swap would still compile.
    return {storedVendorIdentifier,  machineModel, kernelSystemVersion,
            fnd::preferredLanguages, icuRegion,    mainScreen};
}

HVDevice::HVDevice(HVDeviceSources sources) : sources_(std::move(sources)) {
    identifier_ = sources_.vendorIdentifier ? sources_.vendorIdentifier() : "";
    HVScreenDescription screen = sources_.screen ? sources_.screen() : mainScreen();
    // Negative sizes become 0 because converting them to unsigned is undefined; fractions are cut,
    // so 375.5 by 667 gives "375x667".
    screenSize_ = fmt::format("{}x{}", static_cast<unsigned long>(std::max(0.0, screen.bounds.width)),
                               static_cast<unsigned long>(std::max(0.0, screen.bounds.height)));
    auto languages =
        sources_.preferredLanguages ? sources_.preferredLanguages() : std::vector<std::string>{};
    language_ = languages.empty() || languages.front().empty() ? "en" : languages.front();
    std::string region = sources_.localeRegion ? sources_.localeRegion() : "";
    country_ = region.empty() ? "US" : region;
}

std::string HVDevice::model() const {
    return sources_.model ? sources_.model() : "";
}

std::string HVDevice::systemVersion() const {
    return sources_.systemVersion ? sources_.systemVersion() : "";
}

bool HVDevice::isSimulator() const {
    std::string lower = model();
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower.find("simulator") != std::string::npos;
}

std::optional<std::vector<std::uint8_t>> HVDevice::token() const {
    std::lock_guard lock(tokenMutex_);
    return token_;
}

void HVDevice::setToken(std::optional<std::vector<std::uint8_t>> token) {
    std::lock_guard lock(tokenMutex_);
    token_ = std::move(token);
}
