// libFuzzer target: the application's link reader (URL pieces, query pairs, payload decryption, JSON, the
// handlers' parameters) and the push payload reader. The first byte picks the reader.
#include "Base/App/HVURLHandler.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/Core/LinkURL.h"
#include "Base/Model/EventModel.h"
#include "Base/Model/HVNotification.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// The key of the fuzz corpus' links (the seeds are encrypted with it by tools/fuzz/run).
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool once = (setUp(), true);
    (void)once;
    if (size == 0)
        return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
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
