#include "Modules/Entities/EntitiesScreens.h"

#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityFilter.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVInfoModule.h"
#include "Base/Model/HVLiveItem.h"
#include "Base/Model/HVLiveModule.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/HVMenuModule.h"
#include "Base/Network/HVRequest.h"
#include "Base/UI/HVAbstractReaderOpener.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVCellClassRegistry.h"
#include "Base/UI/HVEntityListOpener.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/HVWebViewController.h"
#include "Modules/Entities/HVAbstractViewController.h"
#include "Modules/Entities/HVAccessViewController.h"
#include "Modules/Entities/HVAttributedTextTableViewCell.h"
#include "Modules/Entities/HVEntityBaseViewController.h"
#include "Modules/Entities/HVEntityFilterViewController.h"
#include "Modules/Entities/HVEntityViewController.h"
#include "Modules/Entities/HVInfoViewController.h"
#include "Modules/Entities/HVLiveViewController.h"
#include "Modules/Entities/HVNewsViewController.h"
#include "Modules/Entities/HVNotificationTableViewCell.h"
#include "Modules/Entities/HVNotificationsViewController.h"
#include "Modules/Entities/HVTableViewEntityCell.h"
#include "Modules/Entities/HVWebTableViewCell.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/NavigationController.h"

#include <algorithm>

namespace {

std::shared_ptr<HVEntity> entityWithId(const std::string& identifier) {
    auto services = HVScreenServices::shared();
    auto context = services ? services->managedObjectContext() : nullptr;
    if (!context || identifier.empty())
        return nullptr;
    store::FetchRequest request("HVEntity");
    request.predicate = store::Predicate::format("id == %@", fnd::Value(identifier));
    request.fetchLimit = 1;
    auto found = context->fetch(request);
    return found.empty() ? nullptr : std::dynamic_pointer_cast<HVEntity>(found.front());
}

// The live module's pages in their order, one per item, whatever its kind.
std::vector<std::shared_ptr<HVViewController>> livePages(HVViewController& caller) {
    std::vector<std::shared_ptr<HVViewController>> pages;
    auto running = caller.event();
    auto module = running ? std::dynamic_pointer_cast<HVLiveModule>(running->moduleWithName("live")) : nullptr;
    if (!module)
        return pages;
    auto items = module->items();
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a->orderValue() < b->orderValue(); });
    for (const auto& item : items)
        if (auto page = HVLiveViewController::screenForLiveItem(item))
            pages.push_back(page);
    return pages;
}

// The information module's pages in their order: its description, its directions and its partners, each
// when the module has what it shows.
std::vector<std::shared_ptr<HVViewController>> infoPages(HVViewController& caller) {
    std::vector<std::shared_ptr<HVViewController>> pages;
    auto running = caller.event();
    auto module = running ? std::dynamic_pointer_cast<HVInfoModule>(running->moduleWithName("info")) : nullptr;
    if (!module)
        return pages;
    // Each page carries the statistic and analytics page that the menus send when they show it.
    auto add = [&pages](std::shared_ptr<HVViewController> page, const char* code, const char* name) {
        page->analytics.pageStatistic = HVPageStatistic{code, name, 7, {}};
        pages.push_back(std::move(page));
    };
    if (!module->desc().empty())
        add(std::make_shared<HVInfoViewController>(), "TINFOD", "Description");
    if (!module->access().empty())
        add(std::make_shared<HVAccessViewController>(), "TINFOA", "Acces");
    if (!module->partners().empty())
        if (auto partners = HVScreenRegistry::shared()->make<HVPartnerListSlot>())
            add(partners, "TINFOP", "Partenaires");
    return pages;
}

// Counts the live page of that kind and opens it, the width of the panels.
void openLivePage(HVViewController& caller, const std::string& kind, const char* statCode) {
    caller.addStatCode(statCode);
    auto running = caller.event();
    auto module = running ? std::dynamic_pointer_cast<HVLiveModule>(running->moduleWithName("live")) : nullptr;
    if (!module)
        return;
    for (const auto& item : module->items())
        if (item->module() == kind)
            if (auto page = HVLiveViewController::screenForLiveItem(item)) {
                page->setPanelWidth(1.0);
                caller.pushScreen(page, &caller);
                return;
            }
}

// The interaction page's title: its menu entry's, else that of the top-bar button that opens it.
std::string interactionTitle(const HVEvent& running) {
    std::string title = running.nameForModuleWithName("confi");
    if (auto menu = std::dynamic_pointer_cast<HVMenuModule>(running.moduleWithName("menu"));
        menu && title.empty())
        for (const auto& button : menu->topButtons())
            if (button->module() == "confi")
                return button->title();
    return title;
}

} // namespace

void registerEntitiesScreens(HVScreenRegistry& registry) {
    registerCellClass<HVAttributedTextTableViewCell>("HVAttributedTextTableViewCell");
    registerCellClass<HVWebTableViewCell>("HVWebTableViewCell");
    registerCellClass<HVTableViewEntityCell>("HVTableViewEntityCell");
    registerCellClass<HVNotificationTableViewCell>("HVNotificationTableViewCell");
    HVEntityBaseViewController::setScreenMaker(HVEntityScreenKind::Detail, [](const std::shared_ptr<HVEntity>& entity) {
        return HVEntityBaseViewController::make<HVEntityViewController>(entity);
    });
    HVEntityBaseViewController::setScreenMaker(HVEntityScreenKind::Abstract, [](const std::shared_ptr<HVEntity>& entity) {
        return HVEntityBaseViewController::make<HVAbstractViewController>(entity);
    });
    HVEntityBaseViewController::setScreenMaker(HVEntityScreenKind::News, [](const std::shared_ptr<HVEntity>& entity) {
        return HVEntityBaseViewController::make<HVNewsViewController>(entity);
    });
    // The note screen opens the reader on one of its annotations.
    registry.install<HVAbstractReaderSlot>([](const std::shared_ptr<HVEntity>& entity) -> std::shared_ptr<HVViewController> {
        return HVEntityBaseViewController::make<HVAbstractViewController>(entity);
    });
    // Cards and the search make an entity's screen without knowing this module: the factory, by module type.
    registry.setItemScreenMaker("HVEntity", [](const std::shared_ptr<store::Object>& item) {
        return std::static_pointer_cast<HVViewController>(
            HVEntityBaseViewController::entityViewControllerWithEntity(std::dynamic_pointer_cast<HVEntity>(item)));
    });
    // The visit plan's rows of an entity module: the module's list through the plan's filter.
    registry.install<HVEntityFilterListSlot>([](const HVEntityFilterListRequest& request) -> std::shared_ptr<HVViewController> {
        auto filter = std::dynamic_pointer_cast<HVEntityFilter>(request.filter);
        if (!filter)
            return nullptr;
        return std::make_shared<HVEntityFilterViewController>(request.moduleId, filter, nullptr);
    });
    // The menu's envelope and a stored push: the notification centre, unless it is already on top.
    registry.add("goToNotifcenter", [](HVViewController& caller) {
        auto navigation = caller.navController();
        if (navigation && std::dynamic_pointer_cast<HVNotificationsViewController>(navigation->topViewController()))
            return;
        caller.pushScreen(std::make_shared<HVNotificationsViewController>(), &caller);
    });
    // The event's information and live pages, alone or as tabs.
    registry.add("goToInfoDesc", [](HVViewController& caller) {
        caller.pushScreen(std::make_shared<HVInfoViewController>(), &caller);
    });
    registry.add("goToInfoAccess", [](HVViewController& caller) {
        caller.pushScreen(std::make_shared<HVAccessViewController>(), &caller);
    });
    registry.addPages("info", infoPages);
    registry.add("goToLiveNews", [](HVViewController& caller) { openLivePage(caller, "news", "TLIVEN"); });
    registry.add("goToLiveWall", [](HVViewController& caller) { openLivePage(caller, "wall", "TLIVEW"); });
    registry.add("goToLiveTwitter",
                 [](HVViewController& caller) { openLivePage(caller, "twitter", "TLIVET"); });
    registry.addPages("live", livePages);
    // The event's interaction page (votes, questions), in a modal web screen that keeps its links inside.
    registry.add("goToConfi", [](HVViewController& caller) {
        HVRequest request =
            HVRequest::webRequest("confi/index", HVRequestCachePolicy::ReloadIgnoringLocalCacheData);
        request.finalizeRequest();
        auto screen = std::make_shared<HVWebViewController>();
        screen->setDoNotOpenInSafari(true);
        screen->setUrl(request.URL());
        if (auto running = caller.event())
            screen->setTitle(interactionTitle(*running));
        caller.presentModal(screen);
    });
    // A notification naming an entity.
    registry.add("goToEntityWithId:", [](HVViewController& caller, const std::string& identifier,
                                         HVViewController* from) {
        if (auto screen = HVEntityBaseViewController::entityViewControllerWithEntity(entityWithId(identifier)))
            caller.pushScreen(screen, from ? from : &caller);
    });
    // A menu entry of an entity module: its list, or its one entity directly.
    registry.add("goToEntityModuleWithId:", [](HVViewController& caller, const std::string& moduleId,
                                               HVViewController* from) {
        caller.addStatCode("LNS", moduleId);
        auto running = caller.event();
        auto module = running ? running->entityModuleWithId(moduleId) : nullptr;
        if (!module)
            return;
        auto children = module->children();
        if (children.size() < 2) {
            if (children.empty())
                return;
            if (auto screen = HVEntityBaseViewController::entityViewControllerWithEntity(children.front()))
                caller.pushScreen(screen, from ? from : &caller);
            return;
        }
        caller.pushScreen(std::make_shared<HVEntityFilterViewController>(moduleId, nullptr, nullptr),
                          from ? from : &caller);
    });
}
