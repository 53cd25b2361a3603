#include "Modules/Visit/VisitScreens.h"

#include "Base/Model/HVAccount.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVModule.h"
#include "Base/UI/HVAuthenticationGate.h"
#include "Base/UI/HVCellClassRegistry.h"
#include "Base/UI/HVDocumentationOpener.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Modules/Visit/HVDocumentationViewController.h"
#include "Modules/Visit/HVMyAgendaViewController.h"
#include "Modules/Visit/HVVisitNoteCell.h"
#include "Modules/Visit/HVVisitViewController.h"

namespace {

void pushVisit(HVViewController& caller) {
    caller.pushScreen(std::make_shared<HVVisitViewController>(), &caller);
}

// Opens the plan once the visit account has signed in; the screen that asked may be gone by then.
class VisitGate : public HVAuthenticationViewControllerDelegate {
public:
    explicit VisitGate(std::weak_ptr<ui::ViewController> caller) : caller_(std::move(caller)) {}
    void didAuthenticate(ui::ViewController*, const std::shared_ptr<HVAccount>& account) override {
        auto module = account ? account->module() : nullptr;
        auto caller = std::dynamic_pointer_cast<HVViewController>(caller_.lock());
        if (caller && module && module->name() == "visit")
            pushVisit(*caller);
    }

private:
    std::weak_ptr<ui::ViewController> caller_;
};

// The log-in form holds its delegate weakly: the gate of the last request lives here meanwhile.
std::shared_ptr<VisitGate>& pendingGate() {
    static std::shared_ptr<VisitGate> gate;
    return gate;
}

void goToVisit(HVViewController& caller) {
    caller.addStatCode("MVST");
    auto running = caller.event();
    if (!running || !running->moduleWithName("visit"))
        return;
    if (visitAccountNeedsAuthentication(running.get())) {
        pendingGate() = std::make_shared<VisitGate>(caller.weak_from_this());
        showAuthenticationViewControllerWithDelegate(pendingGate());
        return;
    }
    pushVisit(caller);
}

} // namespace

void registerVisitScreens(HVScreenRegistry& registry) {
    registry.add("goToVisit", goToVisit);
    registry.add("goToMyagenda", [](HVViewController& caller) {
        caller.addStatCode("MYAGD");
        caller.pushScreen(std::make_shared<HVMyAgendaViewController>(), &caller);
    });
    registerCellClass<HVVisitNoteCell>("HVVisitNoteCell");
    // The exhibitor card asks for documentation through Base/UI, without including this module.
    registry.install<HVDocumentationSlot>([](const HVDocumentationRequest& request) {
        HVDocumentationViewController::showDocumentationViewController(request);
    });
}
