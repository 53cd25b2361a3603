// The menu's networking entry: a visitor with a valid card goes to the networking home; one the application
// already knows (a badge number, a signed-in visit account) fills in the card form; anyone else first
// chooses how to identify (the card form, a guest visit, or a social network whose profile fills the form).
#pragma once

#include "Base/UI/HVSelectableItem.h"
#include "Modules/Networking/HVMeCardEditViewController.h"

#include <functional>
#include <memory>

class HVNetworkingModule;
class HVSocialNetworkItem;
class HVViewController;

class HVNetworkingEntry : public HVMeCardEditViewControllerDelegate,
                          public HVSelectionViewControllerDelegate,
                          public std::enable_shared_from_this<HVNetworkingEntry> {
public:
    // The entry of the menu screen `caller` (statistic "NTWG").
    static void goToNetworking(HVViewController& caller);
    // Pushes the networking home from the screen.
    static void goToNetworkingInternal(HVViewController& caller);

    // Presents the module's ways to identify over the screen, the chosen one going to the delegate; false,
    // showing nothing, when the module lists none.
    static bool presentIdentitySelection(HVViewController& caller, const HVNetworkingModule& module,
                                         std::weak_ptr<HVSelectionViewControllerDelegate> delegate);
    // A connected identity: its friends are fetched, then the identity is kept as "networkingIdentity" and
    // `then` runs; a failure shows "social_connect_failed" and keeps nothing. An identity that is not
    // connected does nothing.
    static void connectIdentity(const HVSocialNetworkItem& item, std::function<void()> then);

    explicit HVNetworkingEntry(std::weak_ptr<HVViewController> caller) : caller_(std::move(caller)) {}

    void didSubmitMeCard(HVMeCardEditViewController& form,
                         const std::shared_ptr<HVNetworkingMyMeCard>& card) override;
    void selectionViewControllerDidSelectItem(HVSelectionViewController& screen,
                                              const std::shared_ptr<HVSelectableItem>& item) override;

private:
    void showCardForm();

    std::weak_ptr<HVViewController> caller_;
};
