// The network list: one row per kind of identity, to connect with or to share to. A connected row (the
// identity has a cached profile) shows the user's name and a log-out button and chooses it at once; another
// connects its identity in place, with a spinner, and is chosen once connected. The choice reaches the
// delegate when the screen has gone.
#pragma once

#include "Base/Core/HVError.h"
#include "Base/UI/HVSelectionViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class HVSocialNetworkId;

class HVSocialNetworkSelectionViewController : public HVSelectionViewController {
public:
    // Makes the screen's identity of each kind; they live as long as the screen.
    HVSocialNetworkSelectionViewController();

    // One row per type, in order; rows of one kind share the screen's identity.
    std::vector<std::shared_ptr<HVSelectableItem>> arrayWithSocialNetworkTypes(const std::vector<std::string>& types) const;

    const std::shared_ptr<HVSocialNetworkId>& facebookId() const { return facebookId_; }
    const std::shared_ptr<HVSocialNetworkId>& twitterId() const { return twitterId_; }
    const std::shared_ptr<HVSocialNetworkId>& linkedInId() const { return linkedInId_; }
    const std::shared_ptr<HVSocialNetworkId>& visitId() const { return visitId_; }
    const std::shared_ptr<HVSocialNetworkId>& xingId() const { return xingId_; }

    void viewDidLoad() override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

private:
    void connect(ui::TableView& table, ui::IndexPath path, const std::shared_ptr<HVSocialNetworkId>& identity);
    void connected(ui::IndexPath path, const std::shared_ptr<HVSocialNetworkId>& identity,
                   const ui::ViewPtr& accessory, const std::optional<HVError>& error);

    std::shared_ptr<HVSocialNetworkId> facebookId_, twitterId_, linkedInId_, visitId_, xingId_;
};
