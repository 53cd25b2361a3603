// The conference categories of one level that hold conferences starting within a time window (usually one
// day), each counting only those conferences; the title is the window's first day.
#pragma once

#include "Modules/Catalogue/HVCategoriesViewController.h"
#include "Platform/Foundation/Date.h"

class HVConferenceCategory;
class HVConferenceModule;

class HVConferenceCategoriesViewController : public HVCategoriesViewController {
public:
    HVConferenceCategoriesViewController();
    std::shared_ptr<HVConferenceCategory> parentCategory() const;
    // Set before the screen is shown, with both days.
    void setParentCategory(const std::shared_ptr<HVConferenceCategory>& parent);
    fnd::Date startDay() const { return startDay_; }
    void setStartDay(fnd::Date day) { startDay_ = day; }
    fnd::Date endDay() const { return endDay_; }
    void setEndDay(fnd::Date day) { endDay_ = day; }
    std::shared_ptr<HVConferenceModule> conferenceModule() const;

protected:
    // Counted in the window each time a row shows, and kept on the category.
    void countsOfCategory(store::Object& category, unsigned long& count, unsigned long& planned) override;
    std::vector<store::ObjectPtr> itemsOfCategory(store::Object& category, bool planned) override;
    void configureFetch() override;
    std::shared_ptr<HVViewController> itemListOfCategory(const store::ObjectPtr& category) override;
    std::shared_ptr<HVViewController> nextLevelOfCategory(const store::ObjectPtr& category) override;

private:
    // The category's conferences that start within the window.
    std::vector<store::ObjectPtr> conferencesInWindow(store::Object& category) const;

    fnd::Date startDay_, endDay_;
};
