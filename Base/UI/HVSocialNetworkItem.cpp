/*
 * Supplies the title, icon and log-out button of one network row and carries out the log-out. What
 * the row shows follows from the identity's cached profile, read afresh at each request, so
 * reloading the row is enough to reflect a change. The button leads to logout(), which asks, and
 * the answer goes to logoutQuestionDismissed(), which drops a matching networking record, ends the
 * session and reloads the row. The item must be owned by a shared_ptr, because its callbacks reach
 * it through weak_from_this().
 */
#include "Base/UI/HVSocialNetworkItem.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/UI/HVSocialNetworkId.h"
#include "Base/UI/ImageExtensions.h"
#include "Base/UI/SmallControls.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/TableView.h"

HVSocialNetworkItem::HVSocialNetworkItem(std::string name, std::shared_ptr<HVSocialNetworkId> socialNetworkId)
    : name_(std::move(name)), socialNetworkId_(std::move(socialNetworkId)) {}

std::optional<std::string> HVSocialNetworkItem::selectableItemTitle() const {
    // Goes through the virtual getter and not the field, so a subclass can supply the identity in
    // another way.
    if (auto identity = socialNetworkId()) {
        // A cached profile counts as connected even when no session is live; the title may still
        // be empty if userName() finds no name in it.
        if (!identity->userInfo().isNull())
            return identity->userName();
        return identity->name();
    }
    if (name_ == HVSocialNetworkType::Card)
        return fnd::localizedString("visit_mcard");
    if (name_ == HVSocialNetworkType::Guest)
        return fnd::localizedString("net_guest");
    return std::nullopt;
}

std::optional<gfx::Color> HVSocialNetworkItem::selectableItemColor() const {
    if (name_ == HVSocialNetworkType::Facebook)
        return color("3b5998");
    if (name_ == HVSocialNetworkType::LinkedIn)
        return color("4875b4");
    if (name_ == HVSocialNetworkType::Twitter)
        return color("33ccff");
    return std::nullopt;
}

gfx::ImagePtr HVSocialNetworkItem::selectableItemIcon() const {
    if (name_ == HVSocialNetworkType::Facebook)
        return imageNamed("facebook", selectableItemColor());
    if (name_ == HVSocialNetworkType::LinkedIn)
        return imageNamed("linkedIn", selectableItemColor());
    if (name_ == HVSocialNetworkType::Twitter)
        return imageNamed("twitter", selectableItemColor());
    if (name_ == HVSocialNetworkType::VisitBadge)
        return imageNamed("businesscard");
    if (name_ == HVSocialNetworkType::Xing)
        return imageNamed("xing");
    // The same picture as for the visit badge, but fitted into 24 by 24.
    if (name_ == HVSocialNetworkType::Card)
        return resizeToFit(imageNamed("businesscard"), {24, 24});
    return nullptr;
}

ui::ViewPtr HVSocialNetworkItem::selectableItemAccessoryView() const {
    auto identity = socialNetworkId();
    if (!identity || identity->userInfo().isNull())
        return nullptr;
    // The member is mutable so that this const function can keep the button. Reusing it also keeps
    // the tag that the list sets on it, which the reload after a log-out reads as the row number.
    if (!accessoryView_) {
        auto button = ui::Button::make(ui::ButtonType::Custom);
        button->setImage(imageNamed("close-round"));
        button->setAccessibilityLabel("log out");
        // The button lives with the row it sits in: the item is held weakly.
        std::weak_ptr<const HVSocialNetworkItem> weak = weak_from_this();
        button->addTarget(
            this,
            [weak](ui::Control&) {
                // In a const method weak_from_this() gives a pointer to const, and logout() is not
                // const, hence the cast. If the item has gone, the tap does nothing.
                if (auto item = std::const_pointer_cast<HVSocialNetworkItem>(weak.lock()))
                    item->logout();
            },
            ui::ControlEventTouchUpInside);
        button->sizeToFit();
        accessoryView_ = button;
    }
    return accessoryView_;
}

void HVSocialNetworkItem::logout() {
    auto identity = socialNetworkId();
    if (!identity)
        return;
    auto alert = std::make_shared<HVAlertView>(
        "", fnd::localizedFormat("social_logout_question", identity->name()), fnd::localizedString("global_cancel"),
        std::vector<std::string>{fnd::localizedString("global_ok")});
    alert->setCompletion(fnd::bindWeak(this, [](HVSocialNetworkItem& item, bool cancelled, long) {
        item.logoutQuestionDismissed(cancelled);
    }));
    alert->show();
}

void HVSocialNetworkItem::logoutQuestionDismissed(bool cancelled) {
    auto identity = socialNetworkId();
    // Without the button there is no tag to tell which row to reload, so the answer is ignored, as
    // it is after a cancel.
    if (cancelled || !identity || !accessoryView_)
        return;
    // The networking record names the network it was made with: it goes only with that network's identity.
    auto& defaults = fnd::UserDefaults::standard();
    defaults.synchronize();
    auto data = defaults.dataForKey(HVNetworkingIdentityKey);
    if (!data.empty()) {
        auto record = fnd::readPropertyList(data);
        // The shape is checked before the text is read, so a record of another form is left alone.
        // With an identity of type "fb", a record whose network is "fb" is removed and one with
        // "tw" stays. This happens before the log-out, so the record goes even if that reports an
        // error.
        if (record.isDictionary() && record["network"].isText() && record["network"].asText() == identity->type()) {
            defaults.removeObjectForKey(HVNetworkingIdentityKey);
            defaults.synchronize();
        }
    }
    std::weak_ptr<HVSocialNetworkItem> weak = weak_from_this();
    // The error is not looked at: the row is reloaded either way, and the button returns if the
    // profile is still there. List and item may both have gone by now, so each is checked.
    identity->logoutWithCompletionHandler([weak](std::optional<HVError>) {
        auto item = weak.lock();
        auto table = item ? item->tableView() : nullptr;
        if (!table || !item->accessoryView_)
            return;
        // Section first, then row: section_ 1 and tag 2 reload the third row of the second
        // section.
        ui::IndexPath path{static_cast<int>(item->section_), static_cast<int>(item->accessoryView_->tag())};
        table->reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::Fade);
    });
}
