/*
 * Imports the demo event's JSON, stored as bzip2 files in the source tree, through the model's own
 * parsers and checks the objects after a save. One test parses a version-3 module file in a single
 * call; the other parses the event first and then its modules at version 4. Both reduce the event
 * to sets of type names with the same helper and compare them with shared expected sets. The
 * version-4 test goes on to values the model derives: sorting slots, section letters and days,
 * colours, counts and expanded filters.
 */
#include "Base/Model/HVFieldFile.h"
#include "EntityModuleSupport.h"
#include "tools/demoevent/Bzip2.h"

#include <set>

namespace {

// A file that cannot be read records a failure and gives a null value. EXPECT is used because
// ASSERT returns without a value and so does not compile in a function that has to return one.
fnd::Value shippedFile(const char* name) {
    auto text = demoevent::readBzip2File(std::string(SARVIK_SOURCE_DIR "/Resources/Event42/") + name);
    EXPECT_TRUE(text) << name;
    return text ? fnd::parseJSON(*text) : fnd::Value();
}

struct Kinds {
    std::set<std::string> fieldTypes, actionTypes, filterTypes, sortingTypes;
    std::size_t entities = 0;
};

// Sets drop repeats and order, so the result tells which types occur, not how often; only the
// entities are added up over all modules.
Kinds kindsOf(const HVEvent& event) {
    Kinds kinds;
    for (auto& module : event.entityModules()) {
        for (auto& section : module->sections())
            for (auto& description : section->entityFieldDescriptions())
                kinds.fieldTypes.insert(description->type());
        for (auto& action : module->actions())
            kinds.actionTypes.insert(action->type());
        for (auto& filter : module->filters())
            kinds.filterTypes.insert(filter->type());
        for (auto& mode : module->sortingModes())
            kinds.sortingTypes.insert(mode->type());
        kinds.entities += module->children().size();
    }
    return kinds;
}

// Compared for equality, so a type added to the demo files must be added here as well, or the test
// reading that file fails.
const std::set<std::string> allFieldTypes = {
    "phone",    "fax",     "email",       "url",  "address",  "file",     "html",
    "htmli18n", "webview", "webviewi18n", "text", "texti18n", "textarea", "textareai18n",
    "tags",     "gallery", "tagEntities", "link", "entities"};
const std::set<std::string> allActionTypes = {"note", "fav", "toc", "loc", "addCt", "addCd", "share"};

} // namespace

TEST_F(ModelTest, DemoEventEntityModulesAtVersion3) {
    ASSERT_TRUE(event->parseModulesJSON(shippedFile("EntityModules3.json"), &parser, 3, &error))
        << error->localizedDescription();
    ASSERT_TRUE(context->save());
    ASSERT_EQ(event->entityModules().size(), 3u);
    auto kinds = kindsOf(*event);
    EXPECT_EQ(kinds.fieldTypes, allFieldTypes);
    EXPECT_EQ(kinds.actionTypes, allActionTypes);
    EXPECT_EQ(kinds.filterTypes,
              (std::set<std::string>{"all", "highlight", "categoriesfl", "visit", "category", "categories"}));
    EXPECT_TRUE(kinds.sortingTypes.empty());
    // Only the total of 90 is checked, not how it splits over the three modules.
    EXPECT_EQ(kinds.entities, 30u + 20u + 40u);
    auto partners = event->entityModuleWithId("lns-partners");
    ASSERT_TRUE(partners);
    for (auto& action : partners->actions())
        if (action->type() == "fav") {
            // Both sides are parsed first, so spacing in the stored text does not matter.
            EXPECT_EQ(json(action->params()),
                      json(R"({"rname": "My visit", "ricon": "https://demo.sarvik.example/files/action_unfav.png"})"));
        }
    for (auto& category : partners->categories())
        EXPECT_FALSE(category->sortingMode());
}

TEST_F(ModelTest, DemoEventEntityModulesAtVersion4) {
    ASSERT_TRUE(event->parseJSON(shippedFile("Event.json"), &parser, 3, &error)) << error->localizedDescription();
    ASSERT_TRUE(event->parseModulesJSON(shippedFile("Modules.json"), &parser, 4, &error))
        << error->localizedDescription();
    ASSERT_TRUE(context->save());
    auto kinds = kindsOf(*event);
    EXPECT_EQ(kinds.fieldTypes, allFieldTypes);
    EXPECT_EQ(kinds.actionTypes, allActionTypes);
    // "categoriesfl" is expanded into "category" filters.
    EXPECT_EQ(kinds.filterTypes,
              (std::set<std::string>{"all", "highlight", "visit", "category", "categories"}));
    EXPECT_EQ(kinds.sortingTypes, (std::set<std::string>{"date", "highlight", "alpha", "field", "visit"}));

    auto partners = event->entityModuleWithId("lns-partners");
    ASSERT_TRUE(partners);
    EXPECT_TRUE(partners->isLikeEnabled());
    EXPECT_FALSE(partners->isCommentLikeEnabled());
    // Six field modes, five slots; the level, country and e-mail of every partner.
    EXPECT_EQ(HVEntity::slottedSortingModes(*partners).size(), 5u);
    std::size_t withRelated = 0;
    for (auto& partner : partners->children()) {
        EXPECT_FALSE(partner->sortingValue1().empty());
        EXPECT_FALSE(partner->sortingValue3().empty());
        EXPECT_NE(partner->paths().find("lns-partners-retired"), std::string::npos);
        EXPECT_EQ(partner->categories().size(), 1u); // its level; "retired" names no category
        EXPECT_FALSE(partner->sectionName().empty());
        std::size_t related = 0;
        for (auto& field : partner->entityFields())
            if (field->entityFieldDescription() && field->entityFieldDescription()->type() == "entities")
                ++related;
        // Adds 1 only for a partner with exactly three such fields, so the total equals the number
        // of partners just when each of them has three.
        withRelated += related == 3;
    }
    EXPECT_EQ(withRelated, partners->children().size());
    std::shared_ptr<HVEntityCategory> gold;
    for (auto& category : partners->categories())
        if (category->id() == "lns-partners-gold")
            gold = category;
    ASSERT_TRUE(gold);
    EXPECT_EQ(gold->subCategories().size(), 2u); // listed after its subcategories
    EXPECT_EQ(gold->sortingMode()->idValue(), 1);
    // Every third partner is gold, in Europe or in the Americas.
    EXPECT_EQ(gold->childrenCountValue(), int(partners->children().size() / 3));
    // insert() reports false for a name already in the set, so a repeated name fails and is
    // printed.
    std::set<std::string> names;
    for (auto& partner : partners->children())
        EXPECT_TRUE(names.insert(partner->name()).second) << partner->name() << " twice";

    auto news = event->entityModuleWithId("lns-news");
    ASSERT_TRUE(news);
    for (auto& item : news->children()) {
        // Ten characters is the length of a day such as 2026-06-10.
        EXPECT_EQ(item->sectionDay().size(), 10u);
        EXPECT_FALSE(item->colors().empty());
    }
    // News' "categoriesfl" became one hidden filter per top-level category, numbered without gaps.
    auto filters = news->filters();
    std::set<int> prios;
    for (auto& filter : filters)
        prios.insert(filter->prioValue());
    // Equal sizes mean that no number is used twice. With six distinct numbers counted from 0, a
    // largest of 5 leaves no gap.
    EXPECT_EQ(prios.size(), filters.size());
    EXPECT_EQ(filters.size(), 6u);
    EXPECT_EQ(*prios.rbegin(), 5);
}
