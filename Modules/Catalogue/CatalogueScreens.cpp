#include "Modules/Catalogue/CatalogueScreens.h"

#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/HVScreenServices.h"
#include "Modules/Catalogue/HVPartnerViewController.h"

void registerCatalogueScreens(HVScreenRegistry& registry) {
    setCardMaker("HVPartner", [](const store::ObjectPtr& item) -> std::shared_ptr<HVViewController> {
        auto partner = std::dynamic_pointer_cast<HVPartner>(item);
        if (!partner)
            return nullptr;
        auto card = std::make_shared<HVPartnerViewController>();
        card->setPartner(partner);
        return card;
    });
    registry.add("goToInfoPartnerId:fromViewController:",
                 [](HVViewController& caller, std::int64_t id, HVViewController* from) {
                     if (auto card = HVPartnerViewController::partnerViewControllerWithPartnerId(id))
                         caller.pushScreen(card, from ? from : &caller);
                 });
}
