#include "Base/Model/HVVisitConference.h"
#include "CatalogueTestSupport.h"
#include "Modules/Catalogue/HVConferenceDayViewController.h"
#include "Modules/Catalogue/HVConferencesViewController.h"
#include "Modules/Catalogue/HVExhibitorsCategoriesViewController.h"
#include "Modules/Catalogue/HVExhibitorsViewController.h"
#include "ProgrammeTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"
#include "tests/Platform/UI/ScreenAtRest.h"

namespace {

// The row icons arrive from the image cache; the badge fades.
::testing::AssertionResult matchesGolden(ui::Driver& driver, const std::string& name) {
    if (auto rest = screenAtRest(driver, 1.5); !rest)
        return rest;
    return screenMatchesGolden(driver, std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Catalogue/golden",
                               "CatalogueGoldenTest", name);
}

class CatalogueGoldenTest : public CatalogueTest {
protected:
    ::testing::AssertionResult matches(const std::string& name) { return matchesGolden(driver, name); }
};

class ProgrammeGoldenTest : public ProgrammeTest {
protected:
    ::testing::AssertionResult matches(const std::string& name) { return matchesGolden(driver, name); }
};

} // namespace

// The demo's exhibitors by hall on a phone: the highlighted ones first under "*", then by hall, with bullets
// in the index and two of them in the visit plan.
TEST_F(CatalogueGoldenTest, ExhibitorsByHall) {
    for (int id : {25, 50}) {
        auto record = HVVisitExhibitor::insertInManagedObjectContext(*context);
        record->setExhibitor(fetchAll<HVExhibitor>("HVExhibitor", ("id == " + std::to_string(id)).c_str()).at(0));
        visit->addExhibitorsObject(record);
    }
    auto list = open(std::make_shared<HVExhibitorsViewController>());
    list->sort(1);
    EXPECT_TRUE(matches("exhibitors-by-hall-portrait"));
}

// The exhibitor categories with a category fully planned and one partly planned.
TEST_F(CatalogueGoldenTest, ExhibitorCategories) {
    auto top = fetchAll<HVExhibitorCategory>("HVExhibitorCategory", "parentCategory == nil");
    auto addAll = [&](const std::shared_ptr<HVExhibitorCategory>& category, std::size_t count) {
        auto items = category->exhibitors();
        for (std::size_t i = 0; i < std::min(count, items.size()); ++i) {
            if (items[i]->visit())
                continue;
            auto record = HVVisitExhibitor::insertInManagedObjectContext(*context);
            record->setExhibitor(items[i]);
            visit->addExhibitorsObject(record);
        }
    };
    addAll(top.at(1), 1000);
    addAll(top.at(2), 3);
    ASSERT_TRUE(context->save());
    open(std::make_shared<HVExhibitorsCategoriesViewController>());
    EXPECT_TRUE(matches("exhibitor-categories-portrait"));
}

// The demo's first day by hour at 10:40: the list opens on the 11:00 sessions under their floating header,
// with the time until each start, the hours in the index and two sessions in the visit plan.
TEST_F(ProgrammeGoldenTest, ADayByHour) {
    setNow(demoFirstDay + 10 * 3600 + 40 * 60);
    for (int id : {13, 61}) {
        auto record = HVVisitConference::insertInManagedObjectContext(*context);
        record->setConference(fetchAll<HVConference>("HVConference", ("id == " + std::to_string(id)).c_str()).at(0));
        visit->addConferencesObject(record);
    }
    ASSERT_TRUE(context->save());
    auto list = std::make_shared<HVConferencesViewController>();
    list->setStartDate(fnd::Date(demoFirstDay));
    list->setEndDate(fnd::Date(demoFirstDay + 86400));
    open(list);
    EXPECT_TRUE(matches("programme-day-by-hour-portrait"));
}

// The programme's home: "now" with the sessions of the coming hour, then the demo's three days.
TEST_F(ProgrammeGoldenTest, TheProgrammeHome) {
    setNow(demoFirstDay + 86400 + 14 * 3600 + 20 * 60);
    open(std::make_shared<HVConferenceDayViewController>());
    EXPECT_TRUE(matches("programme-home-portrait"));
}
