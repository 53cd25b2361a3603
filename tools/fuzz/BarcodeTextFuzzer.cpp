// libFuzzer target: what the barcode reader makes of a decoded text before it acts on it: the kind of text,
// the event's links and their values (map places, votes, the statistic), the address a text message opens,
// the three contact readers (MECARD, vCard, the event's payload) and the duplicate test each card runs against
// a store of received cards.
#include "Base/Model/EventModel.h"
#include "Base/Model/HVNetworkingMeCard.h"
#include "Modules/Networking/BarcodeText.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// A store with one received card, for the duplicate test.
std::shared_ptr<store::Context> cardContext() {
    static std::shared_ptr<store::Context> context = [] {
        fnd::setLogSink([](std::string_view) {});
        auto coordinator = store::Coordinator::create(eventModel());
        coordinator->addInMemoryStore();
        auto created = store::Context::create(coordinator);
        auto card = HVNetworkingMeCard::insertInManagedObjectContext(*created);
        card->setLastName(fnd::Value("Doe"));
        card->setPhoneNumber(fnd::Value("+1"));
        created->save();
        return created;
    }();
    return context;
}

void duplicateTest(const std::vector<cardtext::Field>& fields) {
    auto request = barcodetext::duplicateCardRequest(fields);
    if (!fields.empty() && !request.predicate)
        std::abort(); // every field list makes a predicate
    if (request.predicate)
        cardContext()->count(request);
}

void readLink(std::string_view text) {
    auto link = barcodetext::EventLink::parse(barcodetext::substringAfterSeparator(text, '?'));
    if (!link)
        return;
    (void)link->statisticText();
    (void)barcodetext::intValue((*link)["hvevt"]);
    barcodetext::readMapTarget((*link)["hvdata"]);
    (void)barcodetext::voteLabel((*link)["hvdata"]);
    if (const std::string* payload = link->value("v"))
        if (auto fields = barcodetext::readContactPayload(*payload))
            duplicateTest(*fields);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto reading = barcodetext::read(text);
    switch (reading.kind) {
    case barcodetext::Kind::Web:
        readLink(reading.webAddress);
        break;
    case barcodetext::Kind::SMS: {
        std::string address = barcodetext::smsAddress(barcodetext::smsNumber(reading.rest));
        // Nothing but a phone number's characters and escapes reaches the address.
        if (address.find_first_not_of("sms:0123456789+*# -.()%ABCDEF", 4) != std::string::npos)
            std::abort();
        break;
    }
    case barcodetext::Kind::MeCard:
        duplicateTest(cardtext::readMeCard(reading.rest));
        break;
    case barcodetext::Kind::VCard:
        duplicateTest(cardtext::readVCard(reading.rest));
        break;
    default:
        break;
    }
    // Every reader sees every text, whatever its scheme.
    duplicateTest(cardtext::readMeCard(text));
    duplicateTest(cardtext::readVCard(text));
    if (auto fields = barcodetext::readContactPayload(text))
        duplicateTest(*fields);
    return 0;
}
