/*
 * Feeds JSON payloads to the speaker, info and media modules and reads the resulting objects back
 * through the managed object context. A shared fixture gives each test one module attached to the
 * event, and a test then parses several payloads into that same module. The first payload fills
 * it, and the later, smaller ones show what an update keeps, replaces, deletes or refuses. Name
 * keys and fetch counts are checked after a save, so the order of parse, save and check matters.
 */
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVInfoModule.h"
#include "Base/Model/HVMediaCategory.h"
#include "Base/Model/HVMediaModule.h"
#include "Base/Model/HVMedium.h"
#include "Base/Model/HVPartner.h"
#include "Base/Model/HVSpeaker.h"
#include "Base/Model/HVSpeakerModule.h"
#include "CatalogueTestSupport.h"
#include "Platform/Store/Predicate.h"

using catalogue_test::find;
using catalogue_test::ids;

namespace {

// The key expected for a speaker without a name, held as a string so it compares directly with the
// section and sort keys.
const std::string speakerTerminator(HVTerminator);

// Fixture for one module type. The module lives for the whole test, so successive parse calls act
// as imports over the same data.
template <class Module> class CatalogueModuleTest : public ModelTest {
protected:
    // The base set-up has to run first, since the context and event used here come from it.
    void SetUp() override {
        ModelTest::SetUp();
        module = Module::insertInManagedObjectContext(*context);
        event->addModulesObject(module);
    }
    bool parse(std::string_view text) {
        // Drops the error of an earlier parse, so a later check on error can only see what this
        // call reported.
        error.reset();
        return module->parseJSON(json(text), &parser, 4, &error);
    }
    std::shared_ptr<Module> module;
};

using SpeakerTest = CatalogueModuleTest<HVSpeakerModule>;
using InfoTest = CatalogueModuleTest<HVInfoModule>;
using MediaTest = CatalogueModuleTest<HVMediaModule>;

// Sorted, so that a comparison does not depend on the order in which partners() returns them.
std::vector<std::string> partnerNames(const HVInfoModule& module) {
    std::vector<std::string> names;
    for (const auto& partner : module.partners())
        names.push_back(partner->name());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(SpeakerTest, SpeakersKeepTheirKeysAndGetNameKeys) {
    // Speaker 2 uses the keys "tel" and "web", speaker 3 is there to be deleted later, and the
    // bare string "junk" must be passed over without failing the parse.
    ASSERT_TRUE(parse(R"({"speakers": {"sort": "alpha", "headh": 1, "list": [
        {"id": 1, "name": "Élodie Roux", "function": "CTO", "phone": "+33 1", "website": "https://r.example",
         "bio": "Bio", "conferences": [2, 1], "exhibitors": [5], "products": [], "lns": ["a"]},
        {"id": 2, "tel": "+33 2", "web": "https://x.example", "highlighted": 1},
        {"id": 3, "name": "Zoé"}, "junk"]}})"))
        << error->localizedDescription();
    EXPECT_EQ(module->sort(), "alpha");
    EXPECT_TRUE(module->headhValue());
    auto elodie = find<HVSpeaker>(*context, 1);
    EXPECT_EQ(elodie->function(), "CTO");
    EXPECT_EQ(elodie->phone(), "+33 1");
    // An array is stored as comma-joined text in payload order: [2, 1] gives "2,1", not "1,2".
    EXPECT_EQ(elodie->conferences(), "2,1");
    EXPECT_EQ(elodie->exhibitors(), "5");
    EXPECT_EQ(elodie->attributeValue("products"), fnd::Value(std::string()));
    // The list sent as "lns" is read back as entities.
    EXPECT_EQ(elodie->entities(), "a");
    auto nameless = find<HVSpeaker>(*context, 2);
    EXPECT_TRUE(nameless->phone().empty()); // speakers know no renamed keys
    EXPECT_TRUE(nameless->website().empty());
    ASSERT_TRUE(context->save());
    // The accent is folded and the name put in capitals: "Élodie Roux" files under "E" and sorts
    // as "ELODIE ROUX".
    EXPECT_EQ(elodie->sectionName(), "E");
    EXPECT_EQ(elodie->sortNameHighlighted(), "ELODIE ROUX");
    // Without a name the plain section is the terminator, while the highlighted keys are "*"
    // because speaker 2 was sent with "highlighted": 1.
    EXPECT_EQ(nameless->sectionName(), speakerTerminator);
    EXPECT_EQ(nameless->sectionNameHighlighted(), "*");
    EXPECT_EQ(nameless->sortNameHighlighted(), "*");

    // Once the flag is off and saved, the highlighted sort key falls back from "*" to the
    // terminator.
    nameless->setHighlightedValue(false);
    ASSERT_TRUE(context->save());
    EXPECT_EQ(nameless->sortNameHighlighted(), speakerTerminator);

    // Speaker 2 is in neither list and stays, 3 is deleted, and 1 keeps the conferences that this
    // payload does not mention.
    ASSERT_TRUE(parse(R"({"speakers": {"delete": [3], "list": [{"id": 1, "company": "Acme"}]}})"));
    EXPECT_EQ(ids(module->speakers()), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(elodie->conferences(), "2,1");
    // A "speakers" member of the wrong type is tolerated, but a number as the "bio" of one speaker
    // fails the parse.
    EXPECT_TRUE(parse(R"({"speakers": 3})"));
    EXPECT_FALSE(parse(R"({"speakers": {"list": [{"id": 1, "bio": 3}]}})"));
}

TEST_F(InfoTest, PartnersAreReplacedAsAWhole) {
    ASSERT_TRUE(parse(R"({"descname": "About", "desc": "<p>Hi</p>", "access": "<p>Tram</p>",
        "accessname": "Access", "partnersname": "Partners",
        "partners": [{"id": 7, "name": "B", "web": "https://b", "mail": "m@b", "tel": "1", "icon": "http://h/b.png",
                      "desc": "d"}, {"name": "A"}]})"))
        << error->localizedDescription();
    EXPECT_EQ(module->desc(), "<p>Hi</p>");
    EXPECT_EQ(module->partnersname(), "Partners");
    EXPECT_EQ(partnerNames(*module), (std::vector<std::string>{"A", "B"}));
    // The partner sent without an id reads back as 0.
    for (const auto& partner : module->partners())
        EXPECT_EQ(partner->idValue(), partner->name() == "B" ? 7 : 0) << partner->name();
    // Keeps hold of the two partners, so they can still be asked whether they were deleted after
    // the module has dropped them.
    auto old = module->partners();

    // Without "partners" they stay; "access" given as "" or null loses the directions.
    ASSERT_TRUE(parse(R"({"access": ""})"));
    EXPECT_TRUE(module->access().empty());
    EXPECT_EQ(module->partners().size(), 2u);
    ASSERT_TRUE(parse(R"({"partners": [{"name": "C", "tel": "2"}]})"));
    EXPECT_EQ(partnerNames(*module), std::vector<std::string>{"C"});
    for (const auto& partner : old)
        EXPECT_TRUE(partner->isDeleted());
    EXPECT_EQ(module->partners()[0]->tel(), "2");
    // An empty list differs from an absent one: it removes the partners.
    ASSERT_TRUE(parse(R"({"partners": []})"));
    EXPECT_TRUE(module->partners().empty());
    ASSERT_TRUE(context->save());

    // One entry that is not an object fails the whole parse, even after a good one, unlike the
    // "junk" entry in the speaker list.
    EXPECT_FALSE(parse(R"({"partners": [{"name": "D"}, "E"]})"));
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription().find("HVPartner cannot parse"), std::string::npos);
}

TEST_F(MediaTest, MediaInTwoLevelsOfCategories) {
    // Category 111 sits below 11, which sits below 1, and 11 is sent again under 2. Medium 1 names
    // a category 404 that does not exist, and medium 3 is there to be deleted.
    ASSERT_TRUE(parse(R"({"picturename": "Photos", "moviename": "Videos", "filename": "Files",
        "categories": {"list": [
            {"id": 1, "name": "Day 1", "subcats": [{"id": 11, "name": "Morning", "subcats": [{"id": 111}]}]},
            {"id": 2, "name": "Day 2", "subcats": [{"id": 11, "name": "Morning!"}]}]},
        "medias": {"list": [
            {"id": 1, "type": "picture", "path": "http://h/1.png", "thumb": "http://h/1_140.png", "prio": 2,
             "categories": [111, 2, 404]},
            {"id": 2, "type": "Picture", "categories": [11]},
            {"id": 3, "type": "movie", "path": "http://v/3"}]}})"))
        << error->localizedDescription();
    EXPECT_EQ(module->picturename(), "Photos");
    auto morning = find<HVMediaCategory>(*context, 11);
    // A category already filed stays under its first parent; it is parsed again.
    EXPECT_EQ(morning->parentCategory(), find<HVMediaCategory>(*context, 1));
    EXPECT_EQ(morning->name(), "Morning!");
    EXPECT_TRUE(find<HVMediaCategory>(*context, 2)->subCategories().empty());
    // The module lists the top categories only; 11 and 111 are reached through their parents.
    EXPECT_EQ(ids(module->categories()), (std::vector<std::int32_t>{1, 2}));
    auto first = find<HVMedium>(*context, 1);
    // The unknown 404 is dropped without failing the parse.
    EXPECT_EQ(ids(first->categories()), (std::vector<std::int32_t>{2, 111}));
    EXPECT_EQ(first->thumb(), "http://h/1_140.png");
    EXPECT_EQ(first->prioValue(), 2);
    ASSERT_TRUE(context->save());

    // The menu counts pictures by exact type.
    store::FetchRequest pictures("HVMedium");
    pictures.predicate = store::Predicate::format("type == %@", "picture");
    // Medium 2 has the type "Picture" with a capital, so only medium 1 matches.
    EXPECT_EQ(context->count(pictures), 1u);
    store::FetchRequest withPictures("HVMediaCategory");
    withPictures.predicate = store::Predicate::format("ANY mediaItems.type == %@", "picture");
    // The two are 2 and 111, the categories of medium 1. Category 11 holds only medium 2, whose
    // type does not match.
    EXPECT_EQ(context->count(withPictures), 2u);

    // A later import finds the deeper category again rather than creating another.
    ASSERT_TRUE(parse(R"({"categories": {"list": [{"id": 111, "name": "Coffee"}]},
        "medias": {"delete": [3], "list": [{"id": 2, "categories": [111]}]}})"));
    store::FetchRequest all("HVMediaCategory");
    // Still 1, 2, 11 and 111, so the flat entry for 111 updated the nested category.
    EXPECT_EQ(context->count(all), 4u);
    EXPECT_EQ(find<HVMediaCategory>(*context, 111)->name(), "Coffee");
    // The new category list replaces the old one: [11] becomes [111], not both.
    EXPECT_EQ(ids(find<HVMedium>(*context, 2)->categories()), std::vector<std::int32_t>{111});
    EXPECT_EQ(ids(module->mediaItems()), (std::vector<std::int32_t>{1, 2}));
    ASSERT_TRUE(context->save());
}
