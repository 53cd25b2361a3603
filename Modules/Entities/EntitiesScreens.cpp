#include "Modules/Entities/EntitiesScreens.h"

#include "Base/Model/HVEntity.h"
#include "Base/UI/HVCellClassRegistry.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Modules/Entities/HVAttributedTextTableViewCell.h"
#include "Modules/Entities/HVEntityBaseViewController.h"
#include "Modules/Entities/HVWebTableViewCell.h"

void registerEntitiesScreens(HVScreenRegistry& registry) {
    registerCellClass<HVAttributedTextTableViewCell>("HVAttributedTextTableViewCell");
    registerCellClass<HVWebTableViewCell>("HVWebTableViewCell");
    // Cards and the search make an entity's screen without knowing this module: the factory, by module type.
    registry.setItemScreenMaker("HVEntity", [](const std::shared_ptr<store::Object>& item) {
        return std::static_pointer_cast<HVViewController>(
            HVEntityBaseViewController::entityViewControllerWithEntity(std::dynamic_pointer_cast<HVEntity>(item)));
    });
}
