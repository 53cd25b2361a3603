/*
 * Checks the lists a module offers for sorting and filtering, and the key and title each mode
 * carries. A mode is a list of strings with its title first and its key second; keys() folds these
 * into "title=key" so that one comparison covers content and order. The sorting test calls free
 * functions on plain strings, while the filtering tests need the fixture's event and menu, which
 * they change step by step.
 */
#include "Base/Model/HVMenuButton.h"
#include "Base/UI/HVItemsTableViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "ScreenTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A mode with fewer than two strings becomes "?", so it fails the comparison instead of being read
// past its end.
std::vector<std::string> keys(const HVListModes& modes) {
    std::vector<std::string> found;
    for (const auto& mode : modes)
        found.push_back(mode.size() > 1 ? mode[0] + "=" + mode[1] : "?");
    return found;
}

using Keys = std::vector<std::string>;

} // namespace

TEST(HVListModesTest, SortingModesComeFromTheModulesKeysAndExtraTitles) {
    const std::string hall = fnd::localizedString("exhl_sort_hall");
    const std::string country = fnd::localizedString("exhl_sort_country");
    const std::string hour = fnd::localizedString("menu_order_hour");
    const std::string place = fnd::localizedString("menu_order_place");
    struct Case {
        std::optional<std::string> sort, extras;
        Keys expected;
    };
    // The order of the tokens is kept and repeats are not removed. When no token is recognised, as
    // for "nothing", the list falls back to alpha, and the extras still follow it.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, {"A-z=alpha"}},
        {"", "", {"A-z=alpha"}},
        {"size,colour", std::nullopt, {"A-z=alpha"}},
        {"alpha,hall", "Sector,Size", {"A-z=alpha", hall + "=hall", "Sector=extra1", "Size=extra2"}},
        {"hall,alpha", std::nullopt, {hall + "=hall", "A-z=alpha"}},
        // Tokens are compared exactly: a blank after the comma or capitals are not recognised.
        {"alpha, hall,Country", std::nullopt, {"A-z=alpha"}},
        {"hour,place,country,hall,hall", std::nullopt,
         {hour + "=hour", place + "=place", country + "=country", hall + "=hall", hall + "=hall"}},
        // At most three extras, empty titles kept.
        {"alpha", "A,B,C,D,E", {"A-z=alpha", "A=extra1", "B=extra2", "C=extra3"}},
        {"nothing", ",Kind", {"A-z=alpha", "=extra1", "Kind=extra2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sort.value_or("(none)") + " / " + c.extras.value_or("(none)"));
        EXPECT_EQ(keys(sortingModesForModule(c.sort, c.extras)), c.expected);
    }
    // The number behind "extra" is returned for a known extra; 0 means that the key is none, as
    // for "extra4", which is past the three allowed.
    EXPECT_EQ(HVItemsTableViewController::extraNoForKey("extra2"), 2u);
    EXPECT_EQ(HVItemsTableViewController::extraNoForKey("extra4"), 0u);
    EXPECT_EQ(HVItemsTableViewController::extraNoForKey("alpha"), 0u);
}

class HVFilteringModesTest : public ScreenTest {};

// "myvisit" is offered only with a visit module whose menu title is not empty, and takes that title.
TEST_F(HVFilteringModesTest, MyVisitNeedsAVisitModuleWithAMenuTitle) {
    const std::string highlighted = fnd::localizedString("global_toggle_highlighted");
    const std::string visitTitle = event->nameForModuleWithName("visit");
    ASSERT_FALSE(visitTitle.empty());
    // The first flag asks for the highlighted mode, the second for the visit mode.
    EXPECT_EQ(keys(filteringModesForEvent(event.get(), true, true)),
              (Keys{highlighted + "=highlighted", visitTitle + "=myvisit"}));
    EXPECT_EQ(keys(filteringModesForEvent(event.get(), false, true)), (Keys{visitTitle + "=myvisit"}));
    EXPECT_EQ(keys(filteringModesForEvent(event.get(), true, false)), (Keys{highlighted + "=highlighted"}));
    EXPECT_TRUE(filteringModesForEvent(nullptr, false, true).empty());

    // The menu's button for the visit titled with nothing.
    for (const auto& button : menuModule()->moduleButtons())
        if (button->module() == "visit")
            button->setTitle("");
    EXPECT_EQ(keys(filteringModesForEvent(event.get(), true, true)), (Keys{highlighted + "=highlighted"}));

    // No visit module at all.
    context->deleteObject(event->moduleWithName("visit"));
    // A visit button still in the menu gets a title again, so only the deleted module can keep the
    // mode out.
    for (const auto& button : menuModule()->moduleButtons())
        if (button->module() == "visit")
            button->setTitle("My visit");
    EXPECT_EQ(keys(filteringModesForEvent(event.get(), true, true)), (Keys{highlighted + "=highlighted"}));
}
