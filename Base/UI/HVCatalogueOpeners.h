// The catalogue screens that other screens open without including the module that owns them: the card of an
// item (exhibitor, product, speaker, conference, partner) and the conference list of a time window and a
// category, and the partner list that the information screens show as a tab. The owning module installs each maker when it registers its screens; without one, nothing is
// made and the caller pushes nothing.
#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Store/Forward.h"
#include "Platform/UI/Forward.h"

#include <functional>
#include <memory>
#include <string>

class HVConferenceCategory;
class HVTableViewController;
class HVViewController;

// The item a card shows, and what the card does once it has appeared ("ddedoc": the exhibitor's documentation
// request, asked for by a scanned code), or nothing.
struct HVCardRequest {
    store::ObjectPtr item;
    std::string action;
};
// A new card showing the request's item.
using HVCardMaker = std::function<std::shared_ptr<HVViewController>(const HVCardRequest& request)>;
// Installs the card maker of an entity ("HVExhibitor", "HVProduct", "HVSpeaker", "HVConference",
// "HVPartner"); an empty maker removes it.
void setCardMaker(const std::string& entityName, HVCardMaker maker);
// A new card for the item, by the maker of its entity or of the nearest parent entity that has one; none
// without a maker (logged once per entity) or without an item.
std::shared_ptr<HVViewController> cardViewControllerWithItem(const store::ObjectPtr& item, const std::string& action = {});
// Pushes the card of the row's item from the list, asking it to deselect the row when it goes; without a
// card the row is deselected at once.
void pushCardOfRow(HVTableViewController& screen, ui::TableView& table, ui::IndexPath path);

// The conferences that start within [start, end], of the category when there is one.
struct HVConferenceListRequest {
    fnd::Date start, end;
    std::shared_ptr<HVConferenceCategory> category;
};
using HVConferenceListMaker = std::function<std::shared_ptr<HVViewController>(const HVConferenceListRequest&)>;
void setConferenceListMaker(HVConferenceListMaker maker);
// A new conference list for the request; none without a maker (logged once).
std::shared_ptr<HVViewController> conferencesViewControllerWithRequest(const HVConferenceListRequest& request);

// The partner list of the information module.
using HVScreenMaker = std::function<std::shared_ptr<HVViewController>()>;
void setPartnerListMaker(HVScreenMaker maker);
// A new partner list; none without a maker (logged once).
std::shared_ptr<HVViewController> partnersViewController();
