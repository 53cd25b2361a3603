// The sessions matching the programme search's days and rooms, by day in order of start, with the rows,
// taps and visit buttons of the programme's lists.
#pragma once

#include "Modules/Catalogue/HVConferencesViewController.h"

#include <string>
#include <vector>

class HVConferenceSearchResultsViewController : public HVConferencesViewController {
public:
    // Either may be empty: no day chosen is every day, no room every room.
    HVConferenceSearchResultsViewController(std::vector<std::string> days, std::vector<std::string> places);

    const std::vector<std::string>& days() const { return days_; }
    const std::vector<std::string>& places() const { return places_; }

    void viewDidLoad() override;
    void updateFetchRequest() override;
    std::vector<std::shared_ptr<store::Predicate>> mutablePredicates(std::string& cacheKey, const std::string& key) override;
    std::vector<store::SortDescriptor> mutableSortDescriptors(std::string& cacheKey, const std::string& key) override;

private:
    std::vector<std::string> days_, places_;
};
