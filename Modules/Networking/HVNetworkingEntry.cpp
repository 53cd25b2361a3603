/*
 * Leads a visitor from the menu to the networking home, passing through the card form or a choice
 * of identity when no valid card is stored. goToNetworking creates an entry that serves as
 * delegate to whatever it opens, and the entry's callbacks then show the form or push the home
 * screen. Those screens hold the entry weakly, so currentEntry is what keeps it alive between the
 * steps.
 */
#include "Modules/Networking/HVNetworkingEntry.h"

#include "Base/Model/HVAccount.h"
#include "Base/Model/HVBadgeModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Base/Model/HVNetworkingMyMeCard.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/UI/HVSocialSharing.h"
#include "Base/UI/HVViewController.h"
#include "Base/UI/SmallControls.h"
#include "Modules/Networking/HVNetworkingViewController.h"
#include "Modules/Networking/NetworkingIdentity.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/LocalizedFormat.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"

namespace {

// The entry of the last menu screen that asked: the forms and lists it opens hold their delegates weakly.
std::shared_ptr<HVNetworkingEntry>& currentEntry() {
    // One slot for the whole program: a new entry replaces the previous one, whose weak references
    // then expire unless something else still holds it.
    static std::shared_ptr<HVNetworkingEntry> entry;
    return entry;
}

} // namespace

void HVNetworkingEntry::goToNetworking(HVViewController& caller) {
    // Counted before any check, so the statistic also includes visits that end below for want of a
    // networking module.
    caller.addStatCode("NTWG");
    auto event = caller.event();
    auto networking =
        event ? std::dynamic_pointer_cast<HVNetworkingModule>(event->moduleWithName("networking")) : nullptr;
    if (!networking)
        return;
    // A stored card that is not valid does not pass, but it still prefills the form when that
    // opens.
    if (auto card = networking->myMeCard(); card && card->isValid()) {
        goToNetworkingInternal(caller);
        return;
    }
    // The caller must already be owned by a shared pointer for this. The entry keeps only a weak
    // reference, so it does not prolong the screen's life.
    auto entry = std::make_shared<HVNetworkingEntry>(
        std::dynamic_pointer_cast<HVViewController>(caller.shared_from_this()));
    // Must come before anything is opened: otherwise the entry would be destroyed on return and
    // its callbacks would never arrive.
    currentEntry() = entry;
    auto badge = std::dynamic_pointer_cast<HVBadgeModule>(event->moduleWithName("badge"));
    auto visit = std::dynamic_pointer_cast<HVVisitModule>(event->moduleWithName("visit"));
    auto account = visit ? visit->account() : nullptr;
    // Either one spares the visitor the choice of identity. A badge module with an empty number
    // does not count.
    if ((badge && !badge->badgeNumber().empty()) || (account && account->authenticatedValue())) {
        entry->showCardForm();
        return;
    }
    presentIdentitySelection(caller, *networking, entry);
}

bool HVNetworkingEntry::presentIdentitySelection(HVViewController& caller, const HVNetworkingModule& module,
                                                 std::weak_ptr<HVSelectionViewControllerDelegate> delegate) {
    HVSocialNetworkSelectionRequest request;
    if (auto event = caller.event())
        request.title = event->nameForModuleWithName("networking");
    request.message = fnd::localizedString("net_connect_help");
    fnd::Value types = module.connectionTypes();
    // A value that is not an array gives no rounds, and entries that are not text are skipped: an
    // array of "card" and 5 yields one type.
    for (std::size_t i = 0; types.isArray() && i < types.size(); ++i)
        if (types[i].isText())
            request.types.emplace_back(types[i].asText());
    if (request.types.empty())
        return false;
    request.delegate = std::move(delegate);
    return presentSocialNetworkSelection(caller, request);
}

void HVNetworkingEntry::goToNetworkingInternal(HVViewController& caller) {
    caller.pushScreen(std::make_shared<HVNetworkingViewController>(), &caller);
}

void HVNetworkingEntry::showCardForm() {
    // The list that asked may still be on its way out: the form goes over what is left, on the next turn.
    std::weak_ptr<HVNetworkingEntry> weak = weak_from_this();
    // Captured weakly, so no form opens if the entry has been released before the task runs.
    fnd::RunLoop::main().post([weak] {
        if (auto self = weak.lock())
            HVMeCardEditViewController::showMeCardEditViewControllerWithDelegate(self);
    });
}

void HVNetworkingEntry::didSubmitMeCard(HVMeCardEditViewController&, const std::shared_ptr<HVNetworkingMyMeCard>& card) {
    // The menu screen may have gone while the form was open; then there is nothing to push from.
    if (auto caller = caller_.lock(); caller && card)
        goToNetworkingInternal(*caller);
}

void HVNetworkingEntry::selectionViewControllerDidSelectItem(HVSelectionViewController&,
                                                             const std::shared_ptr<HVSelectableItem>& selected) {
    auto item = std::dynamic_pointer_cast<HVSocialNetworkItem>(selected);
    auto caller = caller_.lock();
    if (!item || !caller)
        return;
    if (item->name() == HVSocialNetworkType::Card) {
        showCardForm();
        return;
    }
    // A guest goes straight to the home screen, without a card and without a stored identity.
    // Whatever is neither card nor guest is treated as a social network below.
    if (item->name() == HVSocialNetworkType::Guest) {
        goToNetworkingInternal(*caller);
        return;
    }
    connectIdentity(*item, fnd::bindWeak(this, &HVNetworkingEntry::showCardForm));
}

void HVNetworkingEntry::connectIdentity(const HVSocialNetworkItem& item, std::function<void()> then) {
    auto identity = item.socialNetworkId();
    if (!identity || identity->userInfo().isNull())
        return;
    // The callback holds the identity itself, because the item it came from may be gone when the
    // friends arrive.
    identity->getFriendsWithCompletionHandler([identity, then = std::move(then)](std::optional<HVError> error) {
        if (error) {
            auto alert = std::make_shared<HVAlertView>(
                "", fnd::formatLocalized(fnd::localizedString("social_connect_failed"), identity->name()),
                fnd::localizedString("global_ok"), std::vector<std::string>{});
            alert->show();
            return;
        }
        // The identity is stored before the continuation runs, because the card form reads it
        // while being constructed. After an error neither happens.
        setNetworkingIdentity(identity->standardizedUserInfo(), identity->type(), identity->friendIds());
        if (then)
            then();
    });
}
