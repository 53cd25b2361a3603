// The event's own links read by the barcode reader: items added to the visit plan and their cards, maps,
// votes and web pages.
#include "Base/Core/HVError.h"
#include "Base/Model/HVAccount.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/Network/HVConnection.h"
#include "Base/Network/HVRequest.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVMapPin.h"
#include "Base/UI/HVMapScreenOpener.h"
#include "Modules/Networking/HVBarCodeViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Context.h"
#include "Platform/UI/Popover.h"

#include <cstdint>

namespace {

// One row ties the module name in a link to the entity of the item, the entity of its record in
// the visit, and the two relations that connect them.
struct ItemKind {
    const char* module;
    const char* entity;
    const char* recordEntity;
    const char* relation; // of the visit
    const char* itemKey;  // of the record
};

// The module names are compared exactly with the link's "hvmodule". Both the dispatch and
// presentResultForSarvikItem() read this table, so a new row reaches both.
constexpr ItemKind itemKinds[] = {
    {"exhibitor", "HVExhibitor", "HVVisitExhibitor", "exhibitors", "exhibitor"},
    {"scheduler", "HVConference", "HVVisitConference", "conferences", "conference"},
    {"speaker", "HVSpeaker", "HVVisitSpeaker", "speakers", "speaker"},
    {"product", "HVProduct", "HVVisitProduct", "products", "product"},
};

bool isWebAddress(const std::string& address) {
    barcodetext::Reading reading = barcodetext::read(address);
    return reading.kind == barcodetext::Kind::Web && !reading.scheme.empty();
}

} // namespace

// Hands the vote's answer to the reader while it lives: a closed reader leaves no request behind.
class HVBarCodeViewController::VoteAnswer : public HVConnectionDelegate {
public:
    // The reader is held weakly under its base type, so each callback locks it and casts it back
    // before use.
    explicit VoteAnswer(std::weak_ptr<ui::ViewController> reader) : reader_(std::move(reader)) {}
    void connectionDidFinishLoading(HVConnection& connection) override {
        if (auto reader = std::dynamic_pointer_cast<HVBarCodeViewController>(reader_.lock()))
            reader->connectionDidFinishLoading(connection);
    }
    void connectionDidFailWithError(HVConnection& connection, const net::Error&) override {
        if (auto reader = std::dynamic_pointer_cast<HVBarCodeViewController>(reader_.lock()))
            reader->connectionDidFail(connection);
    }

private:
    std::weak_ptr<ui::ViewController> reader_;
};

// Returns true once a handler has taken the link, even if that handler then shows an alert or does
// nothing. False means the text is not a link for this event.
bool HVBarCodeViewController::presentResultForSarvikString(const std::string& query) {
    auto link = barcodetext::EventLink::parse(query);
    if (!link)
        return false;
    // The contact payload is tested before the event, so a card is taken whatever event its link
    // names, even with no event open.
    if (const std::string* payload = link->value("v")) {
        presentResultForSarvikBase64EncodedString(*payload);
        return true;
    }
    auto ev = event();
    // The event's identifier is narrowed to 32 bits to match what intValue() returns.
    if (!ev || barcodetext::intValue((*link)["hvevt"]) != static_cast<std::int32_t>(ev->idValue()))
        return false;
    const std::string& module = (*link)["hvmodule"];
    for (const ItemKind& kind : itemKinds)
        if (module == kind.module) {
            presentResultForSarvikItem(*link, module);
            return true;
        }
    if (module == "map")
        presentResultForSarvikMap(*link);
    else if (module == "confi")
        presentResultForSarvikInteractivity(*link);
    else if (module == "url")
        presentResultForSarvikURL(*link);
    else
        return false;
    return true;
}

void HVBarCodeViewController::presentResultForSarvikItem(const barcodetext::EventLink& link,
                                                         const std::string& module) {
    const ItemKind* kind = nullptr;
    for (const ItemKind& k : itemKinds)
        if (module == k.module)
            kind = &k;
    auto ev = event();
    // A module the menu does not offer: nothing, and no code is taken until the reader is opened again.
    if (!kind || !ev || !ev->hasModuleWithName(module))
        return;
    const std::string& data = link["hvdata"];
    // The identifier is the leading integer of the data, but the alert for an unknown item shows
    // the data in full.
    auto item = services()->itemOfType(kind->entity, barcodetext::intValue(data));
    if (!item) {
        displayErrorAlertWithTitle(fnd::localizedString("barcode_unknown"), data);
        return;
    }
    auto account = visitModule_ ? visitModule_->account() : nullptr;
    auto context = services()->managedObjectContext();
    // A record is made only for an item that has none yet, so scanning the same exhibitor twice
    // adds it once and opens its card both times. A visit module without an account does not
    // prevent this; an account that is not signed in does.
    if (visit_ && context && !item->toOne("visit") && (!account || account->authenticatedValue())) {
        auto record = context->insertObject(kind->recordEntity);
        record->setToOne(kind->itemKey, item);
        visit_->addToMany(kind->relation, record);
    }
    // Counted only here, after the item was found, so an unknown identifier leaves no entry.
    sendSarvikStats(link);
    std::string action;
    // Only an exhibitor's card is given the link's "hvaction"; the other kinds get an empty
    // action.
    if (module == "exhibitor")
        if (const std::string* asked = link.value("hvaction"))
            action = *asked;
    closeAndPush(cardViewControllerWithItem(item, action));
}

void HVBarCodeViewController::presentResultForSarvikMap(const barcodetext::EventLink& link) {
    auto ev = event();
    if (!ev || !ev->moduleWithName("map"))
        return;
    const std::string& data = link["hvdata"];
    // "7|120|80" opens map 7 with a pin at 120, 80, while "7" or "7|120" opens map 7 without one.
    const barcodetext::MapTarget target = barcodetext::readMapTarget(data);
    auto map = std::dynamic_pointer_cast<HVMap>(services()->itemOfType("HVMap", target.mapId));
    if (!map) {
        displayErrorAlertWithTitle(fnd::localizedString("barcode_unknown"), data);
        return;
    }
    sendSarvikStats(link);
    HVMapScreenContents contents;
    if (target.pin) {
        auto pin = std::make_shared<HVMapPin>();
        pin->setTitle1(fnd::localizedString("map_you_are_here"));
        pin->setPosition({double(target.pin->first), double(target.pin->second)});
        contents.pins.emplace_back(pin, map);
    }
    closeAndPush(HVScreenRegistry::shared()->make<HVMapScreenSlot>(contents));
}

void HVBarCodeViewController::presentResultForSarvikInteractivity(const barcodetext::EventLink& link) {
    auto ev = event();
    const std::string& data = link["hvdata"];
    auto label = barcodetext::voteLabel(data);
    // "vote;3;1;Yes" asks about "Yes", and "vote;3;1;A;B" about "AB". "vote;3;1" has only three
    // parts and gets the alert.
    if (!ev || !ev->hasModuleWithName("confi") || !label) {
        displayErrorAlertWithTitle(fnd::localizedString("barcode_unknown"), data);
        return;
    }
    // The link is gone by the time the visitor answers the alert, so the whole data is kept for
    // sendVote(), not just the label.
    data_ = data;
    // The label is an argument of the format, never a format itself.
    showAlert(ui::AlertView::make("", fnd::localizedFormat("qr_vote_confirm", *label),
                                  fnd::localizedString("global_cancel"),
                                  std::vector<std::string>{fnd::localizedString("global_ok")}),
              HVBarCodeAlertTagVoteConfirmation);
}

void HVBarCodeViewController::sendVote() {
    HVRequest request =
        HVRequest::postRequest("send/vote", HVRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    if (!data_.empty())
        request["hvdata"] = fnd::Value(data_);
    // One overlay is made at the first vote and then shown and hidden again.
    if (hud_)
        hud_->setShowing(true);
    else if (auto main = mainView())
        hud_ = ui::ProgressOverlay::show(*main);
    // A vote still under way is cancelled before its pointer is replaced.
    if (connection_)
        connection_->cancel();
    connection_ =
        HVConnection::connectionWithRequest(std::move(request), std::make_shared<VoteAnswer>(weak_from_this()));
}

void HVBarCodeViewController::connectionDidFinishLoading(HVConnection& connection) {
    // This clears connection_ but keeps the connection alive while its result is parsed below.
    auto keep = std::exchange(connection_, nullptr);
    if (hud_)
        hud_->setShowing(false);
    std::string message;
    std::optional<HVError> error;
    // The visitor sees the server's message, or the error's own text in its place when parsing
    // fails with an error.
    if (!connection.parseResultWithMessage(&message, &error) && error)
        message = error->localizedDescription();
    // The tag tells this alert from the one that asks for confirmation, so closing it is not taken
    // for a vote.
    showAlert(ui::AlertView::make("", message, fnd::localizedString("global_ok")), HVBarCodeAlertTagVoteAnswer);
}

void HVBarCodeViewController::connectionDidFail(HVConnection&) {
    connection_.reset();
    if (hud_)
        hud_->setShowing(false);
}

void HVBarCodeViewController::presentResultForSarvikURL(const barcodetext::EventLink& link) {
    const std::string& address = link["hvdata"];
    // Web pages only: the web view would also show a local file named by a "file:" address.
    if (!isWebAddress(address)) {
        displayUnknownQRCodeAlert(address);
        return;
    }
    // A refused address returns above, so only pages that are opened are counted.
    sendSarvikStats(link);
    presentWebPage(address);
}

void HVBarCodeViewController::sendSarvikStats(const barcodetext::EventLink& link) {
    // The entry is rebuilt from the parsed pairs, so a repeated key appears once: "a=1&b=2&a=3" is
    // recorded as "a=3&b=2".
    addStatCode("QRCODE", link.statisticText());
}
