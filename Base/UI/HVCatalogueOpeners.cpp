#include "Base/UI/HVCatalogueOpeners.h"

#include "Base/UI/HVTableViewController.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/Object.h"

#include <map>
#include <set>

namespace {

std::map<std::string, HVCardMaker, std::less<>>& cardMakers() {
    static std::map<std::string, HVCardMaker, std::less<>> makers;
    return makers;
}

HVConferenceListMaker& conferenceListMaker() {
    static HVConferenceListMaker maker;
    return maker;
}

HVScreenMaker& partnerListMaker() {
    static HVScreenMaker maker;
    return maker;
}

// Says once per name that a screen was asked for and nothing makes it yet.
void reportMissing(const std::string& what) {
    static std::set<std::string> reported;
    if (reported.insert(what).second)
        fnd::log("No screen is installed for {}: nothing is opened", what);
}

} // namespace

void setCardMaker(const std::string& entityName, HVCardMaker maker) {
    if (maker)
        cardMakers()[entityName] = std::move(maker);
    else
        cardMakers().erase(entityName);
}

std::shared_ptr<HVViewController> cardViewControllerWithItem(const store::ObjectPtr& item, const std::string& action) {
    if (!item)
        return nullptr;
    for (const store::Entity* entity = &item->entity(); entity; entity = entity->parent()) {
        auto found = cardMakers().find(entity->name());
        if (found != cardMakers().end())
            return found->second(HVCardRequest{item, action});
    }
    reportMissing("the card of " + item->entity().name());
    return nullptr;
}

void setConferenceListMaker(HVConferenceListMaker maker) {
    conferenceListMaker() = std::move(maker);
}

std::shared_ptr<HVViewController> conferencesViewControllerWithRequest(const HVConferenceListRequest& request) {
    if (!conferenceListMaker()) {
        reportMissing("the conference list");
        return nullptr;
    }
    return conferenceListMaker()(request);
}

void setPartnerListMaker(HVScreenMaker maker) {
    partnerListMaker() = std::move(maker);
}

std::shared_ptr<HVViewController> partnersViewController() {
    if (!partnerListMaker()) {
        reportMissing("the partner list");
        return nullptr;
    }
    return partnerListMaker()();
}

void pushCardOfRow(HVTableViewController& screen, ui::TableView& table, ui::IndexPath path) {
    auto card = cardViewControllerWithItem(screen.objectAtIndexPath(table, path));
    if (!card) {
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    auto owner = &table == screen.searchTableView().get() ? screen.searchTableView() : screen.tableView();
    card->onDeallocDeselectRowAtIndexPath(path, owner);
    screen.pushScreen(card, &screen);
}
