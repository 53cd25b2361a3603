/*
 * Ties the catalogue's screens to the registry, under the names by which other screens ask for
 * them. Openers look at the running event's module, choose a screen by how much there is to show
 * and push it through the calling controller. Cards are made either from an item, by makeCard in
 * the card slot of its entity, or from an id, by a maker function wrapped in openCardWithId. When
 * the module, the item or the card is missing, the openers that need it push nothing.
 */
#include "Modules/Catalogue/CatalogueScreens.h"

#include "Base/Model/HVConference.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/HVProduct.h"
#include "Base/Model/HVSpeaker.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/HVViewController.h"
#include "Modules/Catalogue/HVConferenceDayViewController.h"
#include "Modules/Catalogue/HVConferenceViewController.h"
#include "Modules/Catalogue/HVConferencesViewController.h"
#include "Modules/Catalogue/HVExhibitorViewController.h"
#include "Modules/Catalogue/HVExhibitorsCategoriesViewController.h"
#include "Modules/Catalogue/HVExhibitorsViewController.h"
#include "Modules/Catalogue/HVPartnerViewController.h"
#include "Modules/Catalogue/HVPartnersViewController.h"
#include "Modules/Catalogue/HVProductViewController.h"
#include "Modules/Catalogue/HVProductsViewController.h"
#include "Modules/Catalogue/HVSpeakerViewController.h"
#include "Modules/Catalogue/HVSpeakersViewController.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Store/Object.h"

namespace {

// What a catalogue module opens on: its category tree from two top categories, else its list from two
// items (with the module's home page), else the card of its one item.
template <class Categories, class List>
void openCatalogue(HVViewController& caller, HVViewController* from, const char* moduleName, const char* items,
                   const char* statistic, const char* homePage) {
    // The statistic is recorded before the module is looked up, so a request counts even when no
    // screen opens.
    caller.addStatCode(statistic);
    // The origin handed to pushScreen falls back to the caller, because the openers registered
    // with a separate origin may get a null one.
    HVViewController& origin = from ? *from : caller;
    auto running = caller.event();
    // Without a running event there is no module to ask, and both cases end at the same return.
    auto module = running ? running->moduleWithName(moduleName) : nullptr;
    if (!module)
        return;
    // Categories are tested before items, so a module with two categories and a single item still
    // opens its tree. With one category the tree would offer no choice, so the number of items
    // decides instead.
    if (module->toManyCount("categories") >= 2) {
        caller.pushScreen(std::make_shared<Categories>(), &origin);
        return;
    }
    // With 5 items the list opens, with 1 its card does, and with none the function ends without
    // pushing anything.
    auto all = module->toMany(items);
    if (all.size() >= 2) {
        auto list = std::make_shared<List>();
        list->analytics.xitiPage = homePage;
        caller.pushScreen(list, &origin);
    } else if (all.size() == 1) {
        // The card comes from whichever maker is found for the item and can be null, which must
        // not reach pushScreen.
        if (auto card = cardViewControllerWithItem(all.front()))
            caller.pushScreen(card, &origin);
    }
}

void openExhibitors(HVViewController& caller, HVViewController* from) {
    openCatalogue<HVExhibitorsCategoriesViewController, HVExhibitorsViewController>(
        caller, from, "exhibitor", "exhibitors", "EXHIB", "Accueil_Exhibitors");
}

void openProducts(HVViewController& caller, HVViewController* from) {
    openCatalogue<HVProductsCategoriesViewController, HVProductsViewController>(
        caller, from, "product", "products", "MPDT", "Accueil_Products");
}

// The speakers: their list from two, else the card of the one.
void openSpeakers(HVViewController& caller, HVViewController* from) {
    // Same order as openCatalogue, with the statistic first, but without the category step and
    // without a page name for the list.
    caller.addStatCode("SPE");
    HVViewController& origin = from ? *from : caller;
    auto running = caller.event();
    auto module = running ? running->moduleWithName("speaker") : nullptr;
    if (!module)
        return;
    auto all = module->toMany("speakers");
    if (all.size() >= 2) {
        caller.pushScreen(std::make_shared<HVSpeakersViewController>(), &origin);
    } else if (all.size() == 1) {
        if (auto card = cardViewControllerWithItem(all.front()))
            caller.pushScreen(card, &origin);
    }
}

void openScheduler(HVViewController& caller, HVViewController* from) {
    caller.addStatCode("SCHE");
    // No event or module is looked up here, so the day screen is pushed in every case.
    caller.pushScreen(std::make_shared<HVConferenceDayViewController>(), from ? from : &caller);
}

// The sessions touching the coming hour.
void openSchedulerNow(HVViewController& caller, HVViewController* from) {
    // The hour is worked out from the clock once, when the opener runs, and the list receives it
    // as two fixed dates.
    auto [start, end] = HVConferencesViewController::comingHour(fnd::Clock::current()->date());
    auto list = std::make_shared<HVConferencesViewController>();
    list->setStartDate(start);
    list->setEndDate(end);
    list->setTimeInterval(true);
    caller.pushScreen(list, from ? from : &caller);
}

// The card of the request's item when it is of that class, given the request's action when it takes one.
template <class Card, class Item, auto setter>
std::shared_ptr<HVViewController> makeCard(const HVCardRequest& request) {
    // The cast gives null both for a missing item and for one of another class, so a single test
    // covers the two and the caller gets no card.
    auto item = std::dynamic_pointer_cast<Item>(request.item);
    if (!item)
        return nullptr;
    auto card = std::make_shared<Card>();
    (card.get()->*setter)(item);
    // Decided at compile time for each card class: one without a matching setAction still
    // compiles, and the request's action is then ignored.
    if constexpr (requires { card->setAction(request.action); })
        card->setAction(request.action);
    return card;
}

// Opens the card of the stored item of that id, when there is one.
template <auto maker> void openCardWithId(HVViewController& caller, std::int64_t id, HVViewController* from) {
    // The maker is a template argument, so each instantiation is a plain function with the
    // signature the registry expects for openers by id. A null card leaves the current screen in
    // place.
    if (auto card = maker(id))
        caller.pushScreen(card, from ? from : &caller);
}

} // namespace

// Registers the openers, card makers and list makers in one pass. The short names pass the caller
// as the origin, while the "FromViewController:" names forward the origin they are given. The
// names are plain strings matched at run time, so renaming one here means renaming it wherever it
// is asked for.
void registerCatalogueScreens(HVScreenRegistry& registry) {
    registry.add("goToExhibitor", [](HVViewController& caller) { openExhibitors(caller, &caller); });
    registry.add("goToExhibitorFromViewController:", openExhibitors);
    registry.add("goToProduct", [](HVViewController& caller) { openProducts(caller, &caller); });
    registry.add("goToProductFromViewController:", openProducts);
    registry.add("goToSpeaker", [](HVViewController& caller) { openSpeakers(caller, &caller); });
    registry.add("goToSpeakerFromViewController:", openSpeakers);
    // The entity name and the item class must agree: under a wrong name, makeCard's cast would
    // fail and the slot would give back no card.
    registry.install<HVCardSlot>("HVExhibitor", makeCard<HVExhibitorViewController, HVExhibitor, &HVExhibitorViewController::setExhibitor>);
    registry.install<HVCardSlot>("HVProduct", makeCard<HVProductViewController, HVProduct, &HVProductViewController::setProduct>);
    registry.install<HVCardSlot>("HVSpeaker", makeCard<HVSpeakerViewController, HVSpeaker, &HVSpeakerViewController::setSpeaker>);
    registry.install<HVCardSlot>("HVConference",
                 makeCard<HVConferenceViewController, HVConference, &HVConferenceViewController::setConference>);
    // Link rows and search results make the cards through the registry.
    for (const char* entity : {"HVExhibitor", "HVProduct", "HVSpeaker", "HVConference"})
        registry.setItemScreenMaker(entity, [](const store::ObjectPtr& item) { return cardViewControllerWithItem(item); });
    // The openers by id share openCardWithId and differ only in the maker, which finds the stored
    // item and builds its card.
    registry.add("goToExhibitorId:fromViewController:",
                 openCardWithId<HVExhibitorViewController::exhibitorViewControllerWithExhibitorId>);
    registry.add("goToProductId:fromViewController:",
                 openCardWithId<HVProductViewController::productViewControllerWithProductId>);
    registry.add("goToSpeakerId:fromViewController:",
                 openCardWithId<HVSpeakerViewController::speakerViewControllerWithSpeakerId>);
    registry.add("goToScheduler", [](HVViewController& caller) { openScheduler(caller, &caller); });
    registry.add("goToSchedulerId:fromViewController:",
                 openCardWithId<HVConferenceViewController::conferenceViewControllerWithConferenceId>);
    registry.add("goToSchedulerFromViewController:", openScheduler);
    registry.add("goToSchedulerNowFromViewController:", openSchedulerNow);
    registry.install<HVConferenceListSlot>([](const HVConferenceListRequest& request) {
        auto list = std::make_shared<HVConferencesViewController>();
        // A category list without a day lists the category's sessions of every day.
        if (request.end > request.start) {
            // Both dates are set together or not at all. A request whose start and end are equal
            // counts as having no day, so the list keeps its own defaults.
            list->setStartDate(request.start);
            list->setEndDate(request.end);
        }
        // The category is passed on in either case, so a request with a day as well narrows the
        // list by both.
        list->setCategory(request.category);
        return list;
    });
    registry.add("goToInfoPartners", [](HVViewController& caller) {
        caller.pushScreen(std::make_shared<HVPartnersViewController>(), &caller);
    });
    // The information screens show the partner list as one of their tabs.
    registry.install<HVPartnerListSlot>([] { return std::make_shared<HVPartnersViewController>(); });
    // Partners use the same card slot as the catalogue items, with their own entity name as the
    // key.
    registry.install<HVCardSlot>("HVPartner", makeCard<HVPartnerViewController, HVPartner, &HVPartnerViewController::setPartner>);
    registry.add("goToInfoPartnerId:fromViewController:",
                 openCardWithId<HVPartnerViewController::partnerViewControllerWithPartnerId>);
}
