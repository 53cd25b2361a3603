// The visitor's event badge for staff to scan: the badge number as a barcode (Code 39 or QR Code, as the
// organiser chose) with the holder's name above it and the number below it, and a tool bar button that
// opens the badge form to change it.
#pragma once

#include "Modules/Networking/HVCodeViewController.h"

#include <memory>

class HVBadgeModule;
namespace ui {
class Label;
}

class HVBadgeViewController : public HVCodeViewController {
public:
    HVBadgeViewController();

    const std::shared_ptr<HVBadgeModule>& badgeModule() const { return badgeModule_; }
    std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_.lock(); }
    std::shared_ptr<ui::Label> numberLabel() const { return numberLabel_.lock(); }

    void viewDidLoad() override;

    // Shows the module's badge, on the main queue.
    void updateBarCode() override;
    // The tool bar's button: the badge form over the screen, without a delegate (the screen reads the badge
    // again when it shows).
    void edit() override;

private:
    std::shared_ptr<HVBadgeModule> badgeModule_;
    std::weak_ptr<ui::Label> nameLabel_, numberLabel_;
};
