#include "Modules/Entities/EntitiesScreens.h"

#include "Base/Model/HVEntity.h"
#include "Base/UI/HVCellClassRegistry.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVScreenServices.h"
#include "Modules/Entities/HVAttributedTextTableViewCell.h"
#include "Modules/Entities/HVEntityBaseViewController.h"
#include "Modules/Entities/HVEntityViewController.h"
#include "Modules/Entities/HVWebTableViewCell.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/FetchRequest.h"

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

} // namespace

void registerEntitiesScreens(HVScreenRegistry& registry) {
    registerCellClass<HVAttributedTextTableViewCell>("HVAttributedTextTableViewCell");
    registerCellClass<HVWebTableViewCell>("HVWebTableViewCell");
    HVEntityBaseViewController::setScreenMaker(HVEntityScreenKind::Detail, [](const std::shared_ptr<HVEntity>& entity) {
        return HVEntityBaseViewController::make<HVEntityViewController>(entity);
    });
    // Cards and the search make an entity's screen without knowing this module: the factory, by module type.
    registry.setItemScreenMaker("HVEntity", [](const std::shared_ptr<store::Object>& item) {
        return std::static_pointer_cast<HVViewController>(
            HVEntityBaseViewController::entityViewControllerWithEntity(std::dynamic_pointer_cast<HVEntity>(item)));
    });
    // A notification naming an entity.
    registry.add("goToEntityWithId:", [](HVViewController& caller, const std::string& identifier,
                                         HVViewController* from) {
        if (auto screen = HVEntityBaseViewController::entityViewControllerWithEntity(entityWithId(identifier)))
            caller.pushScreen(screen, from ? from : &caller);
    });
}
