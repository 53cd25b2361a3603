#include "Base/Core/HVAppConfig.h"
#include "Base/Model/HVSpeaker.h"
#include "Base/Model/HVSpeakerModule.h"
#include "Base/Model/HVVisitSpeaker.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptionExclusive.h"
#include "Base/UI/HVOptions.h"
#include "CatalogueTestSupport.h"
#include "Modules/Catalogue/HVSpeakerViewController.h"
#include "Modules/Catalogue/HVSpeakersViewController.h"
#include "Modules/Menu/HVMenuViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ScrollView.h"
#include "tests/Platform/UI/GoldenImage.h"

#include <algorithm>

namespace {

using Texts = std::vector<std::string>;

class SpeakerListTest : public CatalogueTest {
protected:
    void TearDown() override {
        HVAppConfig::setCurrent(nullptr);
        CatalogueTest::TearDown();
    }

    std::shared_ptr<HVSpeakersViewController> openList() {
        auto list = open(std::make_shared<HVSpeakersViewController>());
        // The photos come from the event's shipped files, handed over on the main queue.
        driver.wait(0.5);
        return list;
    }

    std::vector<std::shared_ptr<HVSpeaker>> speakers() { return fetchAll<HVSpeaker>("HVSpeaker"); }

    // Keeps the first `count` speakers (by id), `withPhoto` of them with their photo.
    void keepSpeakers(std::size_t count, std::size_t withPhoto) {
        auto all = speakers();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (i >= count)
                context->deleteObject(all[i]);
            else if (i >= withPhoto)
                all[i]->setIcon(fnd::Value(std::string()));
        }
        ASSERT_TRUE(context->save());
    }

    static std::string nameAt(HVSpeakersViewController& list, std::size_t index) {
        return std::string(
            list.fetchedResultsController()->fetchedObjects().at(index)->attributeValue("name").asText());
    }

    void plan(const std::shared_ptr<HVSpeaker>& speaker) {
        auto record = HVVisitSpeaker::insertInManagedObjectContext(*context);
        record->setSpeaker(speaker);
        visit->addSpeakersObject(record);
    }

    static void choose(const std::shared_ptr<HVOption>& option) {
        auto exclusive = std::dynamic_pointer_cast<HVOptionExclusive>(option);
        ASSERT_TRUE(exclusive);
        exclusive->eventOptionExclusiveClicked();
    }
};

} // namespace

// The menu's "Speakers" opens the list: every demo speaker has a photo, so the cover flow, with the first
// speaker's name and function and company under it; photos asked for the window only, and the highlighted
// speakers' covers badged.
TEST_F(SpeakerListTest, TheMenuOpensTheCoverFlowOfTheDemoSpeakers) {
    auto menu = HVMenuViewController::viewControllerWithType("grid");
    nav = HVNavigationControllerIPhone::make(menu);
    show(nav);
    services->take();
    ASSERT_TRUE(tapMenuEntry("Speakers"));
    driver.wait(1);
    auto list = std::dynamic_pointer_cast<HVSpeakersViewController>(top());
    ASSERT_TRUE(list);
    auto stats = services->take("stat");
    EXPECT_NE(std::find(stats.begin(), stats.end(), "stat SPE"), stats.end());
    ASSERT_TRUE(list->coverFlowView());
    EXPECT_FALSE(list->tableView()->superview());
    ASSERT_EQ(list->presentationOptions().size(), 2u);
    EXPECT_TRUE(list->presentationOptions()[1]->isSelected());
    auto flow = list->reelflowView();
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->numberOfImages(), 60);
    auto first = std::dynamic_pointer_cast<HVSpeaker>(list->fetchedResultsController()->fetchedObjects().front());
    EXPECT_EQ(list->nameLabel()->text(), first->name());
    EXPECT_EQ(list->companyFunctionLabel()->text(), first->function() + " " + first->company());

    // The window's covers show their photos with reflections; the rest was never asked for.
    ASSERT_EQ(flow->onscreenCovers().size(), 7u);
    for (const auto& [index, cover] : flow->onscreenCovers()) {
        auto speaker = std::dynamic_pointer_cast<HVSpeaker>(list->fetchedResultsController()->fetchedObjects()[std::size_t(index)]);
        ASSERT_TRUE(cover->image());
        EXPECT_NE(cover->image(), flow->defaultImage()) << index;
        EXPECT_EQ(cover->highlight(), speaker->highlightedValue()) << index;
    }
    EXPECT_EQ(list->fileLoader()->pendingFilesCount(), 0u);

    // A side photo only selects; the selected one opens its card.
    flow->setSelectedCover(2);
    list->selectionDidChange(*flow, 2);
    EXPECT_EQ(list->nameLabel()->text(), nameAt(*list, 2));
    driver.tap(driver.screenCenter(*flow->onscreenCovers().at(2)));
    driver.wait(1);
    auto card = std::dynamic_pointer_cast<HVSpeakerViewController>(top());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->speaker()->name(), nameAt(*list, 2));
}

// More than three tenths with a photo: the cover flow; three tenths exactly: the table. The configuration's
// switch keeps the table without presentation entries. A function without company shows alone.
TEST_F(SpeakerListTest, ThePresentationFollowsTheShareOfPhotos) {
    auto alone = speakers().front();
    const std::string photo = alone->icon();
    alone->setCompany(fnd::Value(std::string()));
    ASSERT_TRUE(context->save());
    auto list = openList();
    ASSERT_TRUE(list->coverFlowView());
    const auto& objects = list->fetchedResultsController()->fetchedObjects();
    auto at = std::find(objects.begin(), objects.end(), alone);
    ASSERT_NE(at, objects.end());
    list->selectionDidChange(*list->reelflowView(), std::int64_t(at - objects.begin()));
    EXPECT_EQ(list->companyFunctionLabel()->text(), alone->function());
    nav->popViewController(false);
    driver.wait(0.5);

    keepSpeakers(10, 4);
    list = openList();
    EXPECT_TRUE(list->coverFlowView());
    nav->popViewController(false);
    driver.wait(0.5);

    keepSpeakers(10, 3);
    list = openList();
    EXPECT_FALSE(list->coverFlowView());
    EXPECT_EQ(list->tableView()->superview(), list->mainView());
    EXPECT_TRUE(list->presentationOptions()[0]->isSelected());
    nav->popViewController(false);
    driver.wait(0.5);

    for (const auto& speaker : speakers())
        speaker->setIcon(fnd::Value(photo));
    auto info = fnd::Value::dictionary({{"Sarvik", fnd::Value::dictionary({{"miscellaneous",
        fnd::Value::dictionary({{"forceSpeakerList", fnd::Value(true)}})}})}});
    HVAppConfig::setCurrent(std::make_shared<HVAppConfig>(info));
    list = openList();
    EXPECT_FALSE(list->coverFlowView());
    EXPECT_TRUE(list->presentationOptions().empty());
    EXPECT_TRUE(list->options.sortingOptions()->options().empty());
}

// "My visit" rebuilds the cover flow on the planned speakers from the first; with none the captions stay
// empty. In the table the row's button plans the speaker.
TEST_F(SpeakerListTest, TheVisitToggleRebuildsTheCoverFlowAndTheRowButtonPlans) {
    auto planned = speakers();
    plan(planned[4]);
    plan(planned[9]);
    auto list = openList();
    auto before = list->reelflowView();
    list->reelflowView()->setSelectedCover(5);
    list->toggleFiltering(list->filteringMyVisitOption());
    driver.wait(0.5);
    ASSERT_TRUE(list->reelflowView());
    EXPECT_NE(list->reelflowView(), before);
    EXPECT_EQ(list->reelflowView()->numberOfImages(), 2);
    EXPECT_EQ(list->reelflowView()->selectedIndex(), 0);
    EXPECT_EQ(list->nameLabel()->text(), nameAt(*list, 0));
    for (const auto& record : visit->speakers())
        context->deleteObject(record);
    settleChanges();
    ASSERT_TRUE(list->reelflowView());
    EXPECT_EQ(list->reelflowView()->numberOfImages(), 0);
    EXPECT_EQ(list->nameLabel()->text(), "");
    list->toggleFiltering(list->filteringMyVisitOption());
    driver.wait(0.5);

    choose(list->presentationOptions()[0]);
    driver.wait(0.5);
    ASSERT_FALSE(list->coverFlowView());
    auto cell = cellWithTitle(*list->tableView(), nameAt(*list, 0));
    ASSERT_TRUE(cell);
    auto shown = std::dynamic_pointer_cast<HVSpeaker>(list->fetchedResultsController()->fetchedObjects()[0]);
    EXPECT_EQ(cell->detailTextLabel()->text(), shown->function() + " " + shown->company());
    logIn(true);
    tapVisitButton(*cell);
    ASSERT_EQ(visit->speakers().size(), 1u);
    EXPECT_EQ(visit->speakers().front()->speaker()->name(), nameAt(*list, 0));
}

// A module with several sorting modes: the sorting entries and the presentation entries choose apart, each
// by its place in its own set.
TEST_F(SpeakerListTest, SeveralSortingModesBesideThePresentations) {
    auto module = std::dynamic_pointer_cast<HVSpeakerModule>(event->moduleWithName("speaker"));
    ASSERT_TRUE(module);
    module->setSort(fnd::Value("alpha,country"));
    auto list = openList();
    const auto& group = list->options.sortingOptions()->options();
    ASSERT_EQ(group.size(), 4u);
    ASSERT_TRUE(list->coverFlowView());
    EXPECT_TRUE(group[0]->isSelected());
    EXPECT_TRUE(group[3]->isSelected());

    choose(group[2]);
    driver.wait(0.5);
    EXPECT_FALSE(list->coverFlowView());
    EXPECT_TRUE(group[0]->isSelected());
    EXPECT_EQ(list->sortingModesIndex(), 0u);

    choose(group[1]);
    driver.wait(0.5);
    EXPECT_EQ(list->sortingModesIndex(), 1u);
    EXPECT_TRUE(group[2]->isSelected());
    EXPECT_FALSE(list->coverFlowView());

    choose(group[3]);
    driver.wait(0.5);
    EXPECT_TRUE(list->coverFlowView());
    EXPECT_EQ(list->sortingModesIndex(), 1u);
    EXPECT_TRUE(group[1]->isSelected());
}

// The demo's cover flow at rest on a highlighted speaker, and half way through a move to the next one.
TEST_F(SpeakerListTest, GoldenCoverFlow) {
    auto list = openList();
    auto flow = list->reelflowView();
    ASSERT_TRUE(flow);
    std::int64_t highlighted = -1;
    const auto& objects = list->fetchedResultsController()->fetchedObjects();
    for (std::size_t i = 1; i < objects.size() && highlighted < 0; ++i)
        if (objects[i]->attributeValue("highlighted").asBool())
            highlighted = std::int64_t(i);
    ASSERT_GE(highlighted, 1);
    flow->setSelectedCover(highlighted - 1);
    flow->centerOnSelectedCover(false);
    driver.wait(1);
    flow->setSelectedCover(highlighted);
    flow->centerOnSelectedCover(false);
    list->selectionDidChange(*flow, highlighted);
    driver.wait(1);
    auto folder = std::filesystem::path(SARVIK_SOURCE_DIR) / "tests/Modules/Catalogue/golden";
    EXPECT_TRUE(screenMatchesGolden(driver, folder, "SpeakerListTest", "speakers-coverflow-portrait"));

    flow->setSelectedCover(highlighted + 1);
    flow->centerOnSelectedCover(true);
    list->selectionDidChange(*flow, highlighted + 1);
    driver.wait(WyReelflowView::AnimationDuration / 2);
    EXPECT_TRUE(screenMatchesGolden(driver, folder, "SpeakerListTest", "speakers-coverflow-moving-portrait"));
}
