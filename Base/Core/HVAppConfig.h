// The application's configuration: its property list, the "Sarvik" dictionary, derived keys and folders.
#pragma once

#include "Platform/Foundation/Value.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The outside social networks: their host names ("socialNetworks" of the configuration) and the
// application's keys with them ("secrets"). Empty where the configuration says nothing.
struct HVSocialNetworkSettings {
    std::string twitterHost;
    std::string linkedInAPIHost;
    std::string linkedInWebHost;
    std::string facebookGraphHost;
    std::string facebookWebHost;
    std::string twitterConsumerKey;
    std::string twitterConsumerSecret;
    std::string linkedInConsumerKey;
    std::string linkedInConsumerSecret;
    std::string facebookAppId;
};

class HVAppConfig {
public:
    // The property list at path; an unreadable file leaves every accessor at its absent value.
    explicit HVAppConfig(const std::string& path);
    // A property list already read (tests, or a program that builds its own).
    explicit HVAppConfig(fnd::Value info);

    // $SARVIK_CONFIG when set, else the application bundle's "Info.plist".
    static std::string defaultPath();
    // The configuration the application runs with: the one set, else one read from defaultPath().
    static std::shared_ptr<HVAppConfig> current();
    static void setCurrent(std::shared_ptr<HVAppConfig> config);

    const fnd::Value& info() const { return info_; }
    // The "Sarvik" dictionary.
    const fnd::Value& parameters() const { return info_["Sarvik"]; }

    std::optional<std::string> version() const;
    std::optional<std::string> name() const;
    std::optional<std::string> launchImage() const;
    // "CFBundleIdentifier"; the error domain of the application.
    std::string bundleIdentifier() const;

    // Request keys; empty when the configuration holds no secret for them.
    const std::string& apiKey3() const { return apiKey3_; }
    const std::string& apiKey4() const { return apiKey4_; }
    // Base64 of "user:password" of the attendee service's client; nothing when not configured.
    std::optional<std::string> authorization() const;

    HVSocialNetworkSettings socialNetworks() const;

    std::vector<double> supportedRatios() const;
    std::string apiVersion() const;
    std::optional<std::int64_t> eventId() const;

    const fnd::Value& server() const { return parameters()["server"]; }
    std::optional<std::string> serverAddress3() const;
    std::optional<std::string> serverAddress4() const;
    // A PEM file of certificate authorities that TLS peers may also be signed by ("server" /
    // "certificateAuthorityFile"): private deployments, and the stand-in's certificate made for a test run.
    std::optional<std::string> certificateAuthorityFile() const;

    // The video player whose embed pages play the event's video links ("videoPlayer": its scheme and host,
    // "https://www.youtube.com"); nothing when the configuration names none.
    std::optional<std::string> videoPlayerAddress() const;

    const fnd::Value& beacons() const { return parameters()["beacons"]; }
    bool beaconsEnabled() const;
    std::optional<std::string> beaconsProximityUUID() const;

    const fnd::Value& briefs() const { return parameters()["briefs"]; }
    std::optional<std::int64_t> multiId() const;
    std::optional<std::string> briefsBackgroundColor() const;
    std::optional<std::string> briefsTextColor() const;

    const fnd::Value& credits() const { return parameters()["credits"]; }
    std::optional<std::string> creditsBackgroundColor() const;
    std::optional<std::string> creditsTextColor() const;
    std::optional<std::string> creditsEmail() const;
    std::optional<std::string> creditsWebsite() const;

    const fnd::Value& miscellaneous() const { return parameters()["miscellaneous"]; }
    bool displayAcknowledgements() const;
    bool forceSpeakerList() const;
    bool useAdvancedConferenceSearch() const;
    bool useCrashReporter() const;

    // Documents/Sarvik and Caches/Sarvik, created on first use and kept.
    std::string documentPath() const;
    std::string cachePath() const;
    std::string documentURL() const;
    std::string cacheURL() const;
    // The folder of one event ("Global" without one), created whenever missing.
    std::string documentPathForEventId(std::optional<std::int64_t> eventId) const;
    std::string cachePathForEventId(std::optional<std::int64_t> eventId) const;
    std::string documentURLForEventId(std::optional<std::int64_t> eventId) const;
    std::string cacheURLForEventId(std::optional<std::int64_t> eventId) const;

private:
    fnd::Value info_;
    std::string apiKey3_;
    std::string apiKey4_;
    mutable std::once_flag documentOnce_, cacheOnce_;
    mutable std::string documentPath_, cachePath_;
};
