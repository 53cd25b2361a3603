/*
 * Holds a property list that is read once and answers typed questions about it, giving nothing or
 * a default where a text is missing or of another type. Most accessors look their key up on each
 * call, whereas the two request keys are derived in the constructor and the two base folders on
 * first use. Event folders and file URLs are built on top of those base folders. One shared
 * instance sits behind a mutex and is loaded when first asked for, unless setCurrent has supplied
 * one before.
 */
#include "Base/Core/HVAppConfig.h"

#include "Base/Core/StringHelpers.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* defaultBundleIdentifier = "com.sarvik.app";

// An empty text comes back as an empty string, not as nothing; accessors that treat both as absent
// test for it themselves.
std::optional<std::string> text(const fnd::Value& value) {
    if (!value.isText())
        return std::nullopt;
    return std::string(value.asText());
}

// Zero and negative numbers count as no identifier.
std::optional<std::int64_t> positiveIdentifier(const fnd::Value& value) {
    std::int64_t id = value.integerValue();
    return id > 0 ? std::optional(id) : std::nullopt;
}

std::string createdFolder(const std::string& path) {
    std::error_code error;
    // The error_code overload reports a failure without throwing, and a folder that already exists
    // is no failure. The path is returned even when creation failed, so a caller notices only when
    // it uses the folder.
    std::filesystem::create_directories(path, error);
    if (error)
        fnd::log("Could not create folder {}: {}", path, error.message());
    return path;
}

// "file://" and the path with each component percent-escaped.
std::string fileURL(const std::string& path) {
    std::string url = "file://";
    std::size_t start = 0;
    for (;;) {
        auto slash = path.find('/', start);
        url += escapeString(std::string_view(path).substr(
            start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            return url;
        url += '/';
        start = slash + 1;
    }
}

// Event 42 under "/x/Sarvik" gives "/x/Sarvik/42". Creation is tried on each call, so a folder
// deleted in the meantime comes back, missing parents included.
std::string eventFolder(const std::string& base, std::optional<std::int64_t> eventId) {
    return createdFolder(base + "/" + (eventId ? std::to_string(*eventId) : std::string("Global")));
}

std::mutex currentMutex;
// The reference may be used only while currentMutex is held; current() and setCurrent() both lock
// before they call this.
std::shared_ptr<HVAppConfig>& currentStorage() {
    static std::shared_ptr<HVAppConfig> config;
    return config;
}

} // namespace

namespace {

fnd::Value readInfo(const std::string& path) {
    std::string error;
    fnd::Value info = fnd::readPropertyList(path, &error);
    // The value is logged but still passed on, so construction goes ahead with whatever was read.
    if (!info.isDictionary())
        fnd::log("Could not read the configuration {}: {}", path, error.empty() ? "not a dictionary" : error);
    return info;
}

} // namespace

HVAppConfig::HVAppConfig(const std::string& path) : HVAppConfig(readInfo(path)) {}

HVAppConfig::HVAppConfig(fnd::Value info) : info_(std::move(info)) {
    // The version-3 key is the MD5 of the stored text's last five characters followed by its first five.
    const fnd::Value& secrets = parameters()["secrets"];
    // The size test keeps size() - 5 from wrapping around. A seed of "abcdefgh" hashes
    // "defghabcde"; a missing or shorter seed leaves the key empty.
    if (auto seed = text(secrets["apiKey3Seed"]); seed && seed->size() >= 5)
        apiKey3_ = crypto::md5Hex(seed->substr(seed->size() - 5) + seed->substr(0, 5));
    apiKey4_ = text(secrets["apiKey4"]).value_or("");
}

std::string HVAppConfig::defaultPath() {
    // A variable that is set but empty counts as unset.
    if (const char* path = std::getenv("SARVIK_CONFIG"); path && *path)
        return path;
    return fnd::Bundle::main()
        ->pathForResource("Info", "plist")
        .value_or(fnd::Bundle::main()->path() + "/Info.plist");
}

std::shared_ptr<HVAppConfig> HVAppConfig::current() {
    // The lock stays held while the file is read, so threads that arrive together share one
    // instance. The constructor must therefore not call current(), because this mutex is not
    // recursive.
    std::lock_guard lock(currentMutex);
    auto& config = currentStorage();
    if (!config)
        config = std::make_shared<HVAppConfig>(defaultPath());
    return config;
}

void HVAppConfig::setCurrent(std::shared_ptr<HVAppConfig> config) {
    std::lock_guard lock(currentMutex);
    // Code that already holds the earlier pointer keeps the earlier configuration. Setting null
    // makes the next current() read defaultPath() again.
    currentStorage() = std::move(config);
}

std::optional<std::string> HVAppConfig::version() const {
    return text(info_["CFBundleShortVersionString"]);
}
std::optional<std::string> HVAppConfig::name() const {
    return text(info_["CFBundleDisplayName"]);
}
std::optional<std::string> HVAppConfig::launchImage() const {
    return text(info_["UILaunchImageFile"]);
}

std::string HVAppConfig::bundleIdentifier() const {
    auto identifier = text(info_["CFBundleIdentifier"]);
    return identifier && !identifier->empty() ? *identifier : defaultBundleIdentifier;
}

std::optional<std::string> HVAppConfig::authorization() const {
    // The first pair serves the development service, whose address holds "dapi"; the second the others.
    const fnd::Value& pairs = parameters()["secrets"]["credentials"];
    // A missing address reads as empty, holds no "dapi" and so selects pair 1.
    const fnd::Value& pair = pairs[serverAddress4().value_or("").find("dapi") != std::string::npos ? 0 : 1];
    auto user = text(pair["user"]), password = text(pair["password"]);
    if (!user || !password)
        return std::nullopt;
    return crypto::base64Encode(*user + ":" + *password);
}

std::vector<double> HVAppConfig::supportedRatios() const {
    std::vector<double> ratios;
    // Entries that are not numbers are skipped and the rest keep their order.
    for (const fnd::Value& ratio : parameters()["ratios"].asArray())
        if (ratio.isNumber())
            ratios.push_back(ratio.asReal());
    return ratios;
}

std::string HVAppConfig::apiVersion() const {
    auto version = text(parameters()["apiVersion"]);
    return version && !version->empty() ? *version : "1.1";
}

std::optional<std::int64_t> HVAppConfig::eventId() const {
    return positiveIdentifier(parameters()["eventId"]);
}

std::optional<std::string> HVAppConfig::serverAddress3() const {
    return text(server()["3"]);
}
std::optional<std::string> HVAppConfig::serverAddress4() const {
    return text(server()["4"]);
}
std::optional<std::string> HVAppConfig::videoPlayerAddress() const {
    return text(parameters()["videoPlayer"]);
}
std::optional<std::string> HVAppConfig::certificateAuthorityFile() const {
    auto file = text(server()["certificateAuthorityFile"]);
    // An empty file name counts as not configured, so callers never receive an empty path.
    return file && !file->empty() ? file : std::nullopt;
}

bool HVAppConfig::beaconsEnabled() const {
    return beacons()["enabled"].boolValue();
}
std::optional<std::string> HVAppConfig::beaconsProximityUUID() const {
    return text(beacons()["proximityUUID"]);
}

std::optional<std::int64_t> HVAppConfig::multiId() const {
    return positiveIdentifier(briefs()["identifier"]);
}
std::optional<std::string> HVAppConfig::briefsBackgroundColor() const {
    return text(briefs()["backgroundColor"]);
}
std::optional<std::string> HVAppConfig::briefsTextColor() const {
    return text(briefs()["textColor"]);
}

std::optional<std::string> HVAppConfig::creditsBackgroundColor() const {
    return text(credits()["backgroundColor"]);
}
std::optional<std::string> HVAppConfig::creditsTextColor() const {
    return text(credits()["textColor"]);
}
std::optional<std::string> HVAppConfig::creditsEmail() const {
    return text(credits()["email"]);
}
std::optional<std::string> HVAppConfig::creditsWebsite() const {
    return text(credits()["website"]);
}

bool HVAppConfig::displayAcknowledgements() const {
    return miscellaneous()["acknowledgements"].boolValue();
}
bool HVAppConfig::forceSpeakerList() const {
    return miscellaneous()["forceSpeakerList"].boolValue();
}
bool HVAppConfig::useAdvancedConferenceSearch() const {
    return miscellaneous()["advancedConferenceSearch"].boolValue();
}
bool HVAppConfig::useCrashReporter() const {
    return miscellaneous()["crashReporter"].boolValue();
}

std::string HVAppConfig::documentPath() const {
    // The flag makes this const method build the path once per object, even with several threads
    // calling. A failed creation is not tried again here, since createdFolder returns normally and
    // the flag is then spent.
    std::call_once(documentOnce_,
                   [this] { documentPath_ = createdFolder(fnd::documentsDirectory() + "/Sarvik"); });
    return documentPath_;
}

std::string HVAppConfig::cachePath() const {
    // A flag of its own lets the cache folder be created without touching the document folder.
    std::call_once(cacheOnce_, [this] { cachePath_ = createdFolder(fnd::cachesDirectory() + "/Sarvik"); });
    return cachePath_;
}

std::string HVAppConfig::documentURL() const {
    return fileURL(documentPath());
}
std::string HVAppConfig::cacheURL() const {
    return fileURL(cachePath());
}

std::string HVAppConfig::documentPathForEventId(std::optional<std::int64_t> eventId) const {
    return eventFolder(documentPath(), eventId);
}
std::string HVAppConfig::cachePathForEventId(std::optional<std::int64_t> eventId) const {
    return eventFolder(cachePath(), eventId);
}
std::string HVAppConfig::documentURLForEventId(std::optional<std::int64_t> eventId) const {
    // Asking for the URL also creates the event's folder, because the path comes from the creating
    // function.
    return fileURL(documentPathForEventId(eventId));
}
std::string HVAppConfig::cacheURLForEventId(std::optional<std::int64_t> eventId) const {
    return fileURL(cachePathForEventId(eventId));
}

HVSocialNetworkSettings HVAppConfig::socialNetworks() const {
    const fnd::Value& hosts = parameters()["socialNetworks"];
    const fnd::Value& secrets = parameters()["secrets"];
    // The settings fields are plain strings, so an absent or non-text value becomes an empty
    // string here rather than nothing.
    auto read = [](const fnd::Value& value) { return value.isText() ? value.stringValue() : std::string(); };
    HVSocialNetworkSettings settings;
    settings.twitterHost = read(hosts["twitter"]);
    settings.linkedInAPIHost = read(hosts["linkedInAPI"]);
    settings.linkedInWebHost = read(hosts["linkedInWeb"]);
    settings.facebookGraphHost = read(hosts["facebookGraph"]);
    settings.facebookWebHost = read(hosts["facebookWeb"]);
    settings.twitterConsumerKey = read(secrets["twitterConsumerKey"]);
    settings.twitterConsumerSecret = read(secrets["twitterConsumerSecret"]);
    settings.linkedInConsumerKey = read(secrets["linkedInConsumerKey"]);
    settings.linkedInConsumerSecret = read(secrets["linkedInConsumerSecret"]);
    settings.facebookAppId = read(secrets["facebookAppId"]);
    return settings;
}
