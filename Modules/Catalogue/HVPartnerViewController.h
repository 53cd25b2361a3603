// The card of a partner of the event's information module: a header with its icon and name, its
// description, and its phone number, e-mail address and web site as rows that call, write or open the site.
// A card without item: no visit entry or row, no note, no sharing, no ad banner, no row-click statistic.
#pragma once

#include "Base/Model/HVInfoModule.h"
#include "Base/Model/HVPartner.h"
#include "Base/UI/HVCardViewController.h"

#include <cstdint>
#include <memory>

class HVPartnerViewController : public HVCardViewController {
public:
    // Takes the event's "info" module as its module.
    HVPartnerViewController();
    ~HVPartnerViewController() override;

    // The card of the stored partner of that id, or none.
    static std::shared_ptr<HVPartnerViewController> partnerViewControllerWithPartnerId(std::int64_t partnerId);

    std::string cardClassName() const override { return "HVPartnerViewController"; }
    const std::shared_ptr<HVPartner>& partner() const { return partner_; }
    // Stores the partner only: the card is built from it when the view loads.
    void setPartner(std::shared_ptr<HVPartner> partner) { partner_ = std::move(partner); }
    const std::shared_ptr<HVInfoModule>& infoModule() const { return infoModule_; }

    void viewDidLoad() override;

private:
    std::string iconURL() const;

    std::shared_ptr<HVPartner> partner_;
    std::shared_ptr<HVInfoModule> infoModule_;
};
