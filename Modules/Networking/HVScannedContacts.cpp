// Contact cards read by the barcode reader (MECARD, vCard and the event's own payload), stored among the
// received cards of the event's "networking" module unless an equal card is there already.
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVNetworkingMeCard.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Modules/Networking/HVBarCodeViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"

#include <map>
#include <optional>

namespace {

// A card text longer than any code holds is refused whole rather than read in part.
bool isReadableCardText(const std::string& text) {
    return text.size() <= cardtext::maxCardTextSize;
}

} // namespace

void HVBarCodeViewController::presentResultForMeCardString(const std::string& text) {
    addStatCode("QRCODE", "MeCard");
    if (!isReadableCardText(text))
        return storeCard(std::nullopt);
    storeCard(cardtext::readMeCard(text));
}

void HVBarCodeViewController::presentResultForVCardString(const std::string& text) {
    addStatCode("QRCODE", "MeCard");
    if (!isReadableCardText(text))
        return storeCard(std::nullopt);
    storeCard(cardtext::readVCard(text));
}

void HVBarCodeViewController::presentResultForSarvikBase64EncodedString(const std::string& value) {
    if (!isReadableCardText(value))
        return storeCard(std::nullopt);
    auto fields = barcodetext::readContactPayload(value);
    if (!fields) {
        showAlertViewWithMessage(fnd::localizedString("visit_enc_scan_failed"));
        return;
    }
    storeCard(*fields);
}

void HVBarCodeViewController::storeCard(const std::optional<std::vector<cardtext::Field>>& read) {
    auto ev = event();
    auto networking = ev ? std::dynamic_pointer_cast<HVNetworkingModule>(ev->moduleWithName("networking")) : nullptr;
    auto context = services()->managedObjectContext();
    // Without the module the text is dropped, and no code is taken until the reader is opened again.
    if (!networking || !context)
        return;
    if (!read) {
        showAlertViewWithMessage(fnd::localizedString("visit_enc_scan_too_large"));
        return;
    }
    const auto& fields = *read;
    // A text that gives no field, or only empty ones, would store an empty card, or match every card.
    if (!cardtext::holdsAnything(fields)) {
        showAlertViewWithMessage(fnd::localizedString("visit_enc_scan_failed"));
        return;
    }
    store::FetchRequest request = barcodetext::duplicateCardRequest(fields);
    std::string error;
    std::size_t count = request.predicate ? context->count(request, &error) : 0;
    if (!request.predicate || !error.empty()) {
        fnd::log("The stored cards could not be compared with a scanned one: {}", error);
        showAlertViewWithMessage(fnd::localizedString("err_unknown"));
        return;
    }
    if (count > 0) {
        showAlertViewWithMessage(fnd::localizedString("visit_enc_scan_known"));
        return;
    }
    std::map<std::string, std::string> values;
    for (const auto& field : fields)
        values[field.attribute] = field.value;
    auto card = HVNetworkingMeCard::insertInManagedObjectContext(*context);
    for (const auto& [attribute, value] : values) {
        if (attribute == "lastName")
            card->setLastName(fnd::Value(value));
        else
            card->setAttributeValue(attribute, fnd::Value(value));
    }
    card->setDate(fnd::Value(fnd::Date(fnd::Clock::current()->wallTime())));
    networking->addMeCardsObject(card);
    showAlertViewWithMessage(fnd::localizedString("visit_enc_scan_success"));
}
