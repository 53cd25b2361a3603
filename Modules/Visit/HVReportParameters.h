// The fields of the visit report request: the planned items and notes of the kinds the visit's switches
// choose, the received contact cards, the device, and the notes' recordings as file parts.
#pragma once

#include "Platform/Net/NetworkOperation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVEntityModule;
class HVEventInfo;
class HVNetworkingModule;
class HVVisit;
namespace store {
class Object;
}

// What the base parameters say of the device and the application; an unset value is left out.
struct HVReportDevice {
    std::optional<std::int64_t> eventId;
    std::optional<std::string> identifier, model, screen, language, systemVersion, appVersion;

    // The running event, the request environment's device and the configuration's version.
    static HVReportDevice current();
};

struct HVReportRequestContent {
    net::Parameters parameters;
    // File part name ("exhibitors_12_0.caf") to the recording's path.
    net::Parameters sounds;
};

class HVReportParameters {
public:
    HVReportParameters(std::shared_ptr<HVVisit> visit, std::shared_ptr<HVNetworkingModule> networkingModule,
                       std::shared_ptr<HVEventInfo> event, HVReportDevice device);

    // Everything, in the order the switches of the visit say.
    HVReportRequestContent content() const;

    void addParameters(HVReportRequestContent& content) const;
    // One kind: each note, then each planned record. `inModule` keeps only the items of one entity module.
    void addKindParameters(const char* plannedKey, const char* notesKey, const char* itemKey,
                           const char* nameFormat, const char* soundStem, HVReportRequestContent& content,
                           const std::shared_ptr<HVEntityModule>& inModule = nullptr) const;
    void addNetworkingParameters(net::Parameters& parameters) const;
    void addBaseParameters(net::Parameters& parameters) const;
    // "<stem>_<n>.<extension>" for each recording whose file exists, n counting those only.
    static void addFilesWithSet(const std::vector<std::shared_ptr<store::Object>>& files,
                                const std::string& stem, const std::string& extension,
                                net::Parameters& sounds);

private:
    void addNote(const store::Object& note, const std::string& itemId, const char* nameFormat,
                 const char* soundStem, HVReportRequestContent& content) const;

    std::shared_ptr<HVVisit> visit_;
    std::shared_ptr<HVNetworkingModule> networkingModule_;
    std::shared_ptr<HVEventInfo> event_;
    HVReportDevice device_;
};
