// The planned sessions: by day (sections titled with the long date, day numbers in the index) or by room,
// always in order of start; by name they are listed by start then name, unsectioned. Rows show the time
// range and the time until the start; the rooms' places go on the map.
#pragma once

#include "Modules/Visit/HVVisitItemsViewController.h"

namespace gfx {
class Image;
}

class HVVisitConferencesViewController : public HVVisitItemsViewController {
public:
    HVVisitConferencesViewController();

    void viewDidLoad() override;
    std::vector<store::SortDescriptor> mutableSortDescriptors(std::string& cacheKey, const std::string& key) override;
    std::string titleForHeaderInSection(ui::TableView& table, int section) override;
    std::vector<std::string> sectionIndexTitlesForTableView(ui::TableView& table) override;
    int sectionForSectionIndexTitle(ui::TableView& table, const std::string& title, int index) override;
    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;

protected:
    // The room.
    std::string detailText(const store::Object& item) const override;

private:
    bool hourMode() const;

    std::shared_ptr<gfx::Image> iconHour_, iconOffset_;
};
