// The plan screen and the planned exhibitors of the demo event, with its design, on a phone: the demo
// visitor's bookmarks (three exhibitors and a product), one of them done, and a note.
#include "Modules/Visit/HVVisitExhibitorsViewController.h"
#include "tests/Modules/Visit/VisitPlanTestSupport.h"
#include "tests/Platform/UI/GoldenImage.h"

namespace {

class VisitGoldenTest : public VisitPlanTest {
protected:
    void SetUp() override {
        VisitPlanTest::SetUp();
        for (int id : {2, 5, 9})
            plan("HVVisitExhibitor", "exhibitors", "exhibitor", exhibitor(id), id == 5);
        plan("HVVisitProduct", "products", "product", product(3));
        note("HVNoteExhibitor", "notesExhibitors", "exhibitor", exhibitor(2), 4, "Ask for the catalogue");
    }
};

} // namespace

TEST_F(VisitGoldenTest, MyVisit) {
    ASSERT_TRUE(openMyVisit());
    driver.wait(1);
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Visit/golden", "VisitGoldenTest",
                                    "my-visit"));
}

TEST_F(VisitGoldenTest, PlannedExhibitors) {
    auto screen = openMyVisit();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver.tap(event->nameForModuleWithName("exhibitor")));
    driver.wait(1);
    ASSERT_TRUE(std::dynamic_pointer_cast<HVVisitExhibitorsViewController>(top()));
    EXPECT_TRUE(screenMatchesGolden(driver, SARVIK_SOURCE_DIR "/tests/Modules/Visit/golden", "VisitGoldenTest",
                                    "visit-exhibitors"));
}
