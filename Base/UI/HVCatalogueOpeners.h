// The catalogue screens that other screens open without including the module that owns them: the card of an
// item (exhibitor, product, speaker, conference, partner) and the conference list of a time window and a
// category, and the partner list that the information screens show as a tab. The owning module installs each
// maker in the screen registry's slots when it registers its screens; without one, nothing is made and the
// caller pushes nothing.
#pragma once

#include "Base/UI/HVScreenRegistry.h"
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
// A new card showing the request's item; one maker per entity, installed under the entity's name
// ("HVExhibitor", "HVProduct", "HVSpeaker", "HVConference", "HVPartner").
struct HVCardSlot {
    using Opener = std::function<std::shared_ptr<HVViewController>(const HVCardRequest& request)>;
    static constexpr const char* what = "the card";
};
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
// A new conference list for the request.
struct HVConferenceListSlot {
    using Opener = std::function<std::shared_ptr<HVViewController>(const HVConferenceListRequest&)>;
    static constexpr const char* what = "the conference list";
};

// A new partner list of the information module.
struct HVPartnerListSlot {
    using Opener = std::function<std::shared_ptr<HVViewController>()>;
    static constexpr const char* what = "the partner list";
};
