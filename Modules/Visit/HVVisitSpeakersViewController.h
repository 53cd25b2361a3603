// The planned speakers; their function and company as the second line.
#pragma once

#include "Modules/Visit/HVVisitItemsViewController.h"

class HVVisitSpeakersViewController : public HVVisitItemsViewController {
public:
    HVVisitSpeakersViewController();

    // The function and the company joined by one space, leaving out a missing one.
    static std::string functionAndCompany(const store::Object& speaker);

protected:
    std::string detailText(const store::Object& item) const override { return functionAndCompany(item); }
};
