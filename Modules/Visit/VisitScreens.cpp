#include "Modules/Visit/VisitScreens.h"

#include "Base/UI/HVDocumentationOpener.h"
#include "Modules/Visit/HVDocumentationViewController.h"

void registerVisitScreens(HVScreenRegistry&) {
    // The exhibitor card asks for documentation through Base/UI, without including this module.
    setDocumentationOpener([](const HVDocumentationRequest& request) {
        HVDocumentationViewController::showDocumentationViewController(request);
    });
}
