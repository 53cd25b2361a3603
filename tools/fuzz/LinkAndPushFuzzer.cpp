// libFuzzer target: the application's link reader (URL pieces, query pairs, payload decryption, JSON, the
// handlers' parameters), the push payload reader and the beacon trigger expressions. The first byte picks the
// reader: 0 a link as text, 1 a push payload, 2 a payload's JSON text, sealed under the corpus key into a
// link of the route the second byte picks, so that the handlers read parameters of every shape, 3 a trigger's
// action and count expressions (split at the first newline) evaluated against a few beacons.
#include "Base/App/HVURLHandler.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/Core/LinkURL.h"
#include "Base/Model/EventModel.h"
#include "Base/Model/HVBeaconTrigger.h"
#include "Base/Model/HVBeaconTriggerEvaluator.h"
#include "Base/Model/HVNotification.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The key the corpus' link payloads are sealed with.
constexpr const char* corpusKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

std::shared_ptr<store::Context> pushContext() {
    static std::shared_ptr<store::Context> context = [] {
        auto coordinator = store::Coordinator::create(eventModel());
        coordinator->addInMemoryStore();
        return store::Context::create(coordinator);
    }();
    return context;
}

void setUp() {
    fnd::setLogSink([](std::string_view) {});
    auto secrets = fnd::Value::dictionary({{"deepLinkKey", corpusKey}});
    HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(fnd::Value::dictionary(
        {{"Sarvik", fnd::Value::dictionary({{"eventId", 42}, {"secrets", secrets}})}})));
}

// Both expressions of one trigger, evaluated as ranging passes do, with the counter near its limits too.
void evaluateExpressions(std::string_view text) {
    auto context = pushContext();
    auto trigger = HVBeaconTrigger::insertInManagedObjectContext(*context);
    const auto split = text.find('\n');
    trigger->setId(fnd::Value("fuzz"));
    trigger->setAction(fnd::Value(std::string(text.substr(0, split))));
    trigger->setCount(
        fnd::Value(split == std::string_view::npos ? std::string() : std::string(text.substr(split + 1))));
    HVBeaconTriggerEvaluator evaluator(*trigger);
    context->deleteObject(trigger);
    context->processPendingChanges();
    for (std::int64_t count : {std::int64_t{0}, std::int64_t{INT64_MAX}, std::int64_t{INT64_MIN}}) {
        evaluator.count = count;
        evaluator.evaluateWithBeacons({"A", "B9407F30-F5F8-466E-AFF9-25556B57FE6D_1_2"});
        evaluator.evaluateWithBeacons({});
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool once = (setUp(), true);
    (void)once;
    if (size == 0)
        return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 4 == 3) {
        evaluateExpressions(text);
    } else if (data[0] % 4 == 2) {
        static constexpr std::array<const char*, 5> routes = {"splash", "exhibitor/details", "schedulerNow",
                                                              "notification", "unknown"};
        if (text.empty())
            return 0;
        const char* route = routes[static_cast<unsigned char>(text[0]) % routes.size()];
        auto key = deepLinkKey(*HVAppConfig::current());
        std::string payload = AES256EncryptedString(text.substr(1), *key, std::vector<std::uint8_t>(16, 7));
        std::string escaped;
        for (char c : payload)
            escaped += c == '+' ? std::string("%2B") : c == '/' ? std::string("%2F") : std::string(1, c);
        if (auto handler = HVURLHandler::handlerWithURLString("sarvik://open/42/" + std::string(route) +
                                                              "?q=" + escaped)) {
            (void)handler->parameters();
            (void)handler->eventId();
        }
    } else if (data[0] % 4 == 0) {
        // Links: every reader a link goes through, with or without a handler at the end.
        pathArray(text);
        queryDictionary(text);
        if (auto handler = HVURLHandler::handlerWithURLString(text)) {
            (void)handler->parameters();
            (void)handler->eventId();
        }
        auto key = deepLinkKey(*HVAppConfig::current());
        if (auto plain = AES256DecryptedString(text, *key))
            fnd::parseJSON(*plain);
    } else {
        auto payload = fnd::parseJSON(text);
        auto context = pushContext();
        auto notification = HVNotification::insertInManagedObjectContext(*context);
        notification->parseRemoteNotification(payload);
        HVNotification::idFromRemoteNotification(payload);
        context->deleteObject(notification);
        context->processPendingChanges();
    }
    return 0;
}
