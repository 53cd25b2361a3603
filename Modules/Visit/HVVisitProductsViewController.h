// The planned products, with the module's sorting modes; the price as the second line.
#pragma once

#include "Modules/Visit/HVVisitItemsViewController.h"

class HVVisitProductsViewController : public HVVisitItemsViewController {
public:
    HVVisitProductsViewController();

protected:
    std::string detailText(const store::Object& item) const override;
};
