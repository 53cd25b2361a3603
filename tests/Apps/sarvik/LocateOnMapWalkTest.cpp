// A visitor's walk from the menu to an exhibitor's booth: the exhibitors list, a card, its Locate on map, and a
// tap on the booth under the pin, for exhibitors of three different halls. Each shows its own hall's plan with
// the pin and the selected booth named as the card's stand.
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVExhibitorCategory.h"
#include "Base/Model/HVExhibitorLocation.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Modules/Catalogue/CatalogueScreens.h"
#include "Modules/Catalogue/HVExhibitorViewController.h"
#include "Modules/Catalogue/HVExhibitorsViewController.h"
#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVMapWaypointView.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/UI/TableView.h"
#include "tests/Modules/Map/MapScreenSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <set>

namespace {

class LocateOnMapWalkTest : public MapScreenFixture {
protected:
    void SetUp() override {
        MapScreenFixture::SetUp();
        registerCatalogueScreens(*registry);
    }

    std::shared_ptr<ui::ViewController> top() const { return nav->topViewController(); }

    // Taps the table row that shows the text, scrolling it into sight first.
    bool tapRow(const std::string& text) {
        for (const auto& view : driver.findAll(text))
            if (driver.tap(*view)) {
                driver.wait(1);
                return true;
            }
        return false;
    }

    // The booth layer's booth that the screen shows selected, if any.
    static std::shared_ptr<HVMapBoothGL> selectedBooth(HVMapViewController& screen) {
        for (const auto& booth : screen.mapGLView()->scene().boothsGL())
            if (booth->selected())
                return booth;
        return nullptr;
    }

    // A tap on the booth below its middle, where the pin's bubble does not reach.
    void tapBoothBelowThePin(HVMapViewController& screen, const HVMapBooth& booth) {
        auto view = screen.mapGLView();
        const gfx::Rect box = booth.innerBox().value_or(gfx::Rect{});
        const _HVVector3 s = view->camera().screenVectorfromWorldVector(HVVector3Make(
            float(box.x() + box.width() / 2), float(box.y() + box.height() * 0.85), float(view->wallHeight())));
        driver.tap(view->convertPointTo({s.x, s.y}, nullptr));
        driver.wait(0.5);
    }
};

} // namespace

TEST_F(LocateOnMapWalkTest, ExhibitorsOfThreeHallsAreLocatedOnTheirOwnHallsOnTheirBooths) {
    showMenu();
    ASSERT_TRUE(tapMenuEntry("Exhibitors"));
    // The exhibitors have categories, each with its subcategories: the first subcategory of the first one.
    std::shared_ptr<HVExhibitorCategory> first;
    for (const auto& object : context->fetch(store::FetchRequest("HVExhibitorCategory")))
        if (auto category = std::dynamic_pointer_cast<HVExhibitorCategory>(object);
            !category->parentCategory() && (!first || category->prioValue() < first->prioValue()))
            first = category;
    ASSERT_TRUE(first);
    auto subcategories = first->subCategories();
    ASSERT_FALSE(subcategories.empty());
    auto sub = *std::min_element(subcategories.begin(), subcategories.end(),
                                 [](const auto& a, const auto& b) { return a->prioValue() < b->prioValue(); });
    ASSERT_TRUE(tapRow(first->name()));
    ASSERT_TRUE(tapRow(sub->name()));
    auto list = std::dynamic_pointer_cast<HVExhibitorsViewController>(top());
    ASSERT_TRUE(list);

    // The first exhibitors the list shows of each hall, each with one place.
    std::vector<std::shared_ptr<HVExhibitor>> chosen;
    std::set<std::string> halls;
    for (const auto& cell : list->tableView()->visibleCells()) {
        auto path = list->tableView()->indexPathForCell(*cell);
        ASSERT_TRUE(path);
        auto exhibitor =
            std::dynamic_pointer_cast<HVExhibitor>(list->fetchedResultsController()->objectAtIndexPath(
            {std::size_t(path->section), std::size_t(path->row)}));
        if (exhibitor && exhibitor->locations().size() == 1 && halls.insert(exhibitor->hall()).second)
            chosen.push_back(exhibitor);
    }
    ASSERT_EQ(chosen.size(), 3u) << "the first rows hold exhibitors of three halls";

    const auto golden = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Apps/sarvik/golden";
    for (const auto& exhibitor : chosen) {
        SCOPED_TRACE(exhibitor->name());
        ASSERT_TRUE(tapRow(exhibitor->name()));
        auto card = std::dynamic_pointer_cast<HVExhibitorViewController>(top());
        ASSERT_TRUE(card);
        const std::string where = exhibitor->hall() + ", " + exhibitor->stand();
        EXPECT_TRUE(driver.find(where)) << "the card shows " << where;

        ASSERT_TRUE(tapRow(fnd::localizedString("global_locate_on_map")));
        auto screen = topMapScreen();
        ASSERT_TRUE(screen);
        settleMap(*screen);
        ASSERT_TRUE(screen->currentMap());
        EXPECT_EQ(screen->currentMap()->title(), exhibitor->hall());
        const auto pins = pinTitles(*screen);
        EXPECT_EQ(std::count(pins.begin(), pins.end(), exhibitor->name()), 1) << "the exhibitor's pin";

        std::shared_ptr<HVMapBooth> booth;
        for (const auto& candidate : screen->currentMap()->booths()->booths())
            if (candidate->name() == exhibitor->stand())
                booth = candidate;
        ASSERT_TRUE(booth) << "the hall's plan has a booth " << exhibitor->stand();
        EXPECT_EQ(booth->exhibitors(), std::vector<std::shared_ptr<HVExhibitor>>{exhibitor});
        const auto place = exhibitor->locations().front();
        EXPECT_TRUE(booth->containsPoint({place->xValue(), place->yValue()})) << "the pin stands on the booth";

        tapBoothBelowThePin(*screen, *booth);
        settleMap(*screen);
        auto selected = selectedBooth(*screen);
        ASSERT_TRUE(selected);
        EXPECT_EQ(selected->waypoint(), booth);
        ASSERT_TRUE(screen->waypointView());
        EXPECT_EQ(screen->waypointView()->title().text(), exhibitor->stand());
        EXPECT_TRUE(screenMatchesGolden(driver, golden, "LocateOnMapWalkTest", "locate-" + exhibitor->stand()));

        nav->popToViewController(list.get(), false);
        driver.wait(0.5);
    }
}
