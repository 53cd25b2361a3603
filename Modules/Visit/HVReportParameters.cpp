/*
 * Turns a visit into the named fields and sound files of the report request. content() starts from
 * an empty result and passes it by reference through the add methods, which each write their own
 * keys into it. The switches stored on the visit decide which kinds of items are added, so they
 * have to be set before content() is called. Planned items and notes share one key pattern per
 * kind, built from the item's id and a field index, while contact cards are numbered by their
 * sorted position. Device and address fields come last and do not depend on the switches.
 */
#include "Modules/Visit/HVReportParameters.h"

#include "Base/Core/HVAppConfig.h"
#include "Base/Core/HVDevice.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVEventInfo.h"
#include "Base/Model/HVNetworkingMeCard.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Base/Model/HVVisit.h"
#include "Base/Network/HVRequest.h"
#include "Base/UI/HVScreenServices.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

namespace {

// Numeric ids in decimal, text ids as they are.
std::string idText(const fnd::Value& id) {
    if (id.isText())
        return std::string(id.asText());
    if (id.isNumber())
        return std::to_string(id.integerValue());
    return {};
}

// An unset value adds no key at all, while one that is set but empty is still sent.
void setIfPresent(net::Parameters& parameters, const char* name, const std::optional<std::string>& value) {
    if (value)
        parameters[name] = *value;
}

} // namespace

HVReportDevice HVReportDevice::current() {
    HVReportDevice device;
    device.eventId = HVScreenServices::shared()->eventId();
    auto environment = HVRequestEnvironment::current();
    // The environment's device and config are callables that may be unset or return null, so both
    // are tested. The fields they would fill then stay unset, and addBaseParameters() leaves them
    // out.
    if (auto phone = environment.device ? environment.device() : nullptr) {
        device.identifier = phone->identifier();
        device.model = phone->model();
        device.screen = phone->screenSize();
        device.language = phone->language();
        device.systemVersion = phone->systemVersion();
    }
    if (auto config = environment.config ? environment.config() : nullptr)
        device.appVersion = config->version();
    return device;
}

HVReportParameters::HVReportParameters(std::shared_ptr<HVVisit> visit,
                                       std::shared_ptr<HVNetworkingModule> networkingModule,
                                       std::shared_ptr<HVEventInfo> event, HVReportDevice device)
    : visit_(std::move(visit)), networkingModule_(std::move(networkingModule)), event_(std::move(event)),
      device_(std::move(device)) {}

HVReportRequestContent HVReportParameters::content() const {
    HVReportRequestContent content;
    addParameters(content);
    return content;
}

void HVReportParameters::addParameters(HVReportRequestContent& content) const {
    // Without a visit only the base parameters are written. addKindParameters() and addNote() use
    // visit_ without testing it, so this check has to stay in front of them.
    if (visit_) {
        const HVVisit& visit = *visit_;
        if (visit.sendExhibitorsValue())
            addKindParameters("exhibitors", "notesExhibitors", "exhibitor", "exhibitors[{}][{}]",
                              "exhibitors_{}", content);
        if (visit.sendConferencesValue())
            addKindParameters("conferences", "notesConferences", "conference", "agenda[{}][{}]", "agenda_{}",
                              content);
        if (visit.sendProductsValue())
            addKindParameters("products", "notesProducts", "product", "products[{}][{}]", "products_{}",
                              content);
        if (visit.sendSpeakersValue())
            addKindParameters("speakers", "notesSpeakers", "speaker", "speakers[{}][{}]", "speakers_{}",
                              content);
        if (visit.sendMeCardsValue())
            addNetworkingParameters(content.parameters);
        // The items of all entity modules sit in the same two relations of the visit, so each pass
        // names the module whose items it wants.
        for (const auto& module : visit.sendEntityModules())
            addKindParameters("listEntities", "notesListEntities", "entityObject", "lns[{}][{}]", "lns_{}",
                              content, module);
    }
    addBaseParameters(content.parameters);
}

void HVReportParameters::addKindParameters(const char* plannedKey, const char* notesKey, const char* itemKey,
                                           const char* nameFormat, const char* soundStem,
                                           HVReportRequestContent& content,
                                           const std::shared_ptr<HVEntityModule>& inModule) const {
    // The item a record or note is about, when it is of the kind (and of the module) being sent.
    auto itemOf = [&](const store::Object& record) -> store::ObjectPtr {
        // A record whose item is missing is skipped. The module is compared by pointer, so it has
        // to be the very same object and not merely an equal one.
        auto item = record.toOne(itemKey);
        if (!item || (inModule && item->toOne("module") != inModule))
            return nullptr;
        return item;
    };
    // Notes fill the indexes 0, 1, 3 and 4 and planned records index 2, so the two loops do not
    // overwrite each other for the same item. Exhibitor 12, planned and not yet done, gives
    // exhibitors[12][2] = "1"; once done it gives "0".
    for (const auto& note : visit_->toMany(notesKey))
        if (auto item = itemOf(*note))
            addNote(*note, idText(item->attributeValue("id")), nameFormat, soundStem, content);
    for (const auto& record : visit_->toMany(plannedKey))
        if (auto item = itemOf(*record))
            content.parameters[fmt::format(fmt::runtime(nameFormat), idText(item->attributeValue("id")), 2)] =
                record->attributeValue("done").boolValue() ? "0" : "1";
}

void HVReportParameters::addNote(const store::Object& note, const std::string& itemId, const char* nameFormat,
                                 const char* soundStem, HVReportRequestContent& content) const {
    // The pattern arrives as an argument and is parsed at run time, so the compiler does not check
    // it: it must take the item id first and the index second. Id 12 and index 3 in
    // products[{}][{}] give products[12][3].
    auto name = [&](int index) { return fmt::format(fmt::runtime(nameFormat), itemId, index); };
    // A missing rating or an empty text adds no key, but the photo and video counts below are
    // written even when they are 0.
    if (fnd::Value rating = note.attributeValue("rating"); !rating.isNull())
        content.parameters[name(0)] = std::to_string(rating.integerValue());
    if (std::string text = note.attributeValue("text").textOr(""); !text.empty())
        content.parameters[name(1)] = text;
    content.parameters[name(3)] = std::to_string(note.toManyCount("photos"));
    content.parameters[name(4)] = std::to_string(note.toManyCount("videos"));
    // Photos and videos are reported as counts, whereas recordings go along as files, and only
    // when the visit's audio switch is on.
    if (visit_->sendAudioNotesValue())
        addFilesWithSet(note.toMany("sounds"), fmt::format(fmt::runtime(soundStem), itemId), "caf",
                        content.sounds);
}

void HVReportParameters::addFilesWithSet(const std::vector<std::shared_ptr<store::Object>>& files,
                                         const std::string& stem, const std::string& extension,
                                         net::Parameters& sounds) {
    std::size_t n = 0;
    for (const auto& file : files) {
        std::string path = file->attributeValue("path").textOr("");
        // Passing an error_code keeps a failed lookup from throwing; the recording is then
        // skipped. If the first of three files is gone, the other two become stem_0 and stem_1,
        // without a gap.
        std::error_code error;
        if (path.empty() || !std::filesystem::is_regular_file(path, error))
            continue;
        sounds[fmt::format("{}_{}.{}", stem, n++, extension)] = path;
    }
}

void HVReportParameters::addNetworkingParameters(net::Parameters& parameters) const {
    if (!networkingModule_)
        return;
    // Numbered in a fixed order, by date of receipt then name, so that a report reads the same every time.
    struct Card {
        std::shared_ptr<HVNetworkingMeCard> card;
        double received;
        std::string name;
    };
    std::vector<Card> cards;
    for (const auto& card : networkingModule_->meCards()) {
        auto date = card->date();
        // A card without a date gets a number far below real dates, so it sorts before the dated
        // ones.
        cards.push_back({card, date ? date->seconds : -1e300, card->fullName()});
    }
    // Equal dates fall back on the name, and cards equal in both keep the order they came in.
    std::stable_sort(cards.begin(), cards.end(), [](const Card& a, const Card& b) {
        return a.received != b.received ? a.received < b.received : a.name < b.name;
    });
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const HVNetworkingMeCard& card = *cards[i].card;
        // Counts the values added for this card, so a missing one leaves no gap: if the first card
        // has a name and an email but no phone number or address, they go to networking[0][0] and
        // networking[0][1].
        std::size_t j = 0;
        auto add = [&](const std::string& value) {
            parameters[fmt::format("networking[{}][{}]", i, j++)] = value;
        };
        add(cards[i].name);
        for (const char* key : {"phoneNumber", "address", "email", "website", "company", "position"})
            if (fnd::Value value = card.attributeValue(key); !value.isNull())
                add(value.stringValue());
        // The event supplies the date formats, so without an event the date is left out even when
        // the card has one.
        if (auto date = card.date(); date && event_)
            add(event_->dateFormatterDayUS().string(*date) + " " +
                event_->dateFormatterTimeShort().string(*date));
        if (fnd::Value note = card.attributeValue("note"); !note.isNull())
            add(note.stringValue());
    }
}

void HVReportParameters::addBaseParameters(net::Parameters& parameters) const {
    if (device_.eventId)
        parameters["idEvent"] = std::to_string(*device_.eventId);
    setIfPresent(parameters, "idPhone", device_.identifier);
    setIfPresent(parameters, "model", device_.model);
    setIfPresent(parameters, "screen", device_.screen);
    setIfPresent(parameters, "lang", device_.language);
    setIfPresent(parameters, "OSVersion", device_.systemVersion);
    setIfPresent(parameters, "appVersion", device_.appVersion);
    parameters["OS"] = "ios";
    // The address is read from the visit, where it must have been stored beforehand, and the key
    // is written even when there is no visit.
    parameters["mymail"] = visit_ ? visit_->emailToSendTo() : std::string();
}
