/*
 * Turns the places of one item into map pins, adds them to the caller's contents and returns how
 * many were added. A null item adds none.
 */
#include "Modules/Visit/HVVisitPins.h"

#include "Base/Model/HVMap.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVMapPin.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Object.h"

std::size_t addPinsOfItem(HVMapScreenContents& contents, const store::ObjectPtr& item, const std::string& subtitle,
                          const HVScreenServices& services) {
    if (!item)
        return 0;
    std::size_t added = 0;
    for (const auto& place : item->toMany("locations")) {
        auto map = std::dynamic_pointer_cast<HVMap>(services.itemOfType("HVMap", place->attributeValue("mapId").asInt()));
        // A place whose map cannot be found is skipped and not counted.
        if (!map)
            continue;
        auto pin = std::make_shared<HVMapPin>();
        pin->setPosition({place->attributeValue("x").asReal(), place->attributeValue("y").asReal()});
        pin->setTitle1(item->attributeValue("name").textOr(""));
        pin->setTitle2(subtitle);
        // The pin holds the item weakly, so it does not keep it alive; a touch after the item has
        // gone passes null to the card opener.
        std::weak_ptr<store::Object> weakItem = item;
        pin->onTouchBlock = [weakItem]() -> std::shared_ptr<ui::ViewController> {
            return cardViewControllerWithItem(weakItem.lock());
        };
        contents.pins.emplace_back(pin, map);
        ++added;
    }
    return added;
}
