// The sessions of the event's programme: all of them, those of a category, those starting within a window
// (a whole day) or overlapping it (the coming hour), listed by hour or by room with their time band, the
// time until they start and their visit button; the list opens on the first session still to come.
#pragma once

#include "Modules/Catalogue/HVCatalogueItemsViewController.h"
#include "Platform/Foundation/Date.h"

#include <optional>

class HVConferenceCategory;
class HVConferenceModule;
namespace gfx {
class Image;
}

class HVConferencesViewController : public HVCatalogueItemsViewController {
public:
    HVConferencesViewController();

    // Set before the screen is shown. The window counts only with both dates.
    const std::optional<fnd::Date>& startDate() const { return startDate_; }
    void setStartDate(std::optional<fnd::Date> date) { startDate_ = date; }
    const std::optional<fnd::Date>& endDate() const { return endDate_; }
    void setEndDate(std::optional<fnd::Date> date) { endDate_ = date; }
    // Off: sessions starting after the start and up to the end; on: sessions overlapping the window.
    bool isTimeInterval() const { return timeInterval_; }
    void setTimeInterval(bool overlap) { timeInterval_ = overlap; }
    std::shared_ptr<HVConferenceCategory> category() const;
    void setCategory(const std::shared_ptr<HVConferenceCategory>& category);
    std::shared_ptr<HVConferenceModule> conferenceModule() const;

    void viewDidLoad() override;

    std::vector<std::shared_ptr<store::Predicate>> mutablePredicates(std::string& cacheKey, const std::string& key) override;
    std::vector<store::SortDescriptor> mutableSortDescriptors(std::string& cacheKey, const std::string& key) override;
    std::string titleForHeaderInSection(ui::TableView& table, int section) override;
    std::vector<std::string> sectionIndexTitlesForTableView(ui::TableView& table) override;
    int sectionForSectionIndexTitle(ui::TableView& table, const std::string& title, int index) override;
    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;

    // The predicate of sessions overlapping [start, end]: starting after the start and up to the end, ending
    // after the start and up to the end, or running from at or before the start to at or after the end.
    static std::shared_ptr<store::Predicate> overlapPredicate(fnd::Date start, fnd::Date end);
    // The coming hour: now to the minute in the event's calendar, and an hour later.
    static std::pair<fnd::Date, fnd::Date> comingHour(fnd::Date now);

protected:
    std::string detailText(const store::Object& item) const override;

private:
    bool hourMode() const;
    void scrollToFirstUpcoming();

    std::optional<fnd::Date> startDate_, endDate_;
    bool timeInterval_ = false;
    std::shared_ptr<gfx::Image> iconHour_, iconOffset_;
};
