/*
 * Exercises the exhibitor module's import of category trees, exhibitors and list settings, and the
 * keys and counts that are derived when the context is saved. The fixture attaches one module to
 * the event; tests feed it JSON and read the results from the module or by identifier from the
 * context. Later imports act on what earlier ones stored, so their order within a test matters.
 * Derived keys and counts are checked after a save. The last cases cover fetches by lists of
 * identifiers and the links between map booths and stored exhibitors.
 */
#include "Base/Model/HVExhibitor.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVExhibitorCategory.h"
#include "Base/Model/HVExhibitorLocation.h"
#include "Base/Model/HVExhibitorModule.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapBooths.h"
#include "Base/Model/HVMapModule.h"
#include "Platform/Store/Predicate.h"
#include "CatalogueTestSupport.h"

#include <algorithm>

using catalogue_test::ids;

namespace {

// Expected in the derived-key tables wherever an exhibitor that is not highlighted has no value to
// build the key from.
const std::string exhibitorTerminator(HVTerminator);

// Gives each test its own exhibitor module. Exhibitors and categories are looked up in the context
// and not through the module, so a category nested at some depth is found as easily as a top-level
// one.
class ExhibitorTest : public ModelTest {
protected:
    // The base set-up runs first, since context and event belong to the base fixture.
    void SetUp() override {
        ModelTest::SetUp();
        module = HVExhibitorModule::insertInManagedObjectContext(*context);
        event->addModulesObject(module);
    }

    // Clears the error before each import, so that a message left by an earlier failure cannot be
    // taken for the result of this one.
    bool parse(std::string_view text) {
        error.reset();
        return module->parseJSON(json(text), &parser, 4, &error);
    }

    std::shared_ptr<HVExhibitor> exhibitor(std::int32_t id) {
        return catalogue_test::find<HVExhibitor>(*context, id);
    }
    // Gives null when no such category is left, which is how a deletion is checked.
    std::shared_ptr<HVExhibitorCategory> category(std::int32_t id) {
        return catalogue_test::find<HVExhibitorCategory>(*context, id);
    }

    std::shared_ptr<HVExhibitorModule> module;
};

} // namespace

// Builds a tree three levels deep, then moves, renames and deletes categories by later deltas.
// Elements that are no objects, such as "junk" and 42, are skipped.
TEST_F(ExhibitorTest, CategoryTreesMoveDeleteAndRefileCategories) {
    ASSERT_TRUE(parse(R"({"categories": {"list": [
        {"id": 1, "name": "Food", "prio": 2, "subcats": [{"id": 11, "name": "Bread"}, {"id": 12, "name": "Wine"},
                                                        "junk"]},
        {"id": 2, "name": "Tools", "subcats": [{"id": 21, "name": "Saws", "subcats": [{"id": 211}]}]},
        {"id": 3, "name": "Misc"},
        42]}})"))
        << error->localizedDescription();
    // Only top-level categories belong to the module directly; 11, 12, 21 and 211 are reached
    // through their parents.
    EXPECT_EQ(ids(module->categories()), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(ids(category(1)->subCategories()), (std::vector<std::int32_t>{11, 12}));
    EXPECT_EQ(category(211)->parentCategory(), category(21));
    EXPECT_EQ(category(1)->prioValue(), 2);

    // A later "subcats" naming a category elsewhere in the tree moves it, a listed top-level category moved
    // under a parent stays a top-level one too, a subcategory can be deleted, and a category whose
    // identifier changes is found under its new one only.
    ASSERT_TRUE(parse(R"({"categories": {"delete": [12, 999], "list": [
        {"id": 2, "subcats": [{"id": 11, "name": "Bakery"}, {"id": 3}]},
        {"id": 211, "name": "Chainsaws"},
        {"id": 1, "name": "Food"}]}})"))
        << error->localizedDescription();
    EXPECT_FALSE(category(12));
    // 11 has moved to category 2 and 12 is deleted, which empties category 1 although its own
    // entry has no "subcats".
    EXPECT_EQ(ids(category(1)->subCategories()), std::vector<std::int32_t>{});
    // A "subcats" list adds to the subcategories already there: 21 is not in it and stays beside 3
    // and 11.
    EXPECT_EQ(ids(category(2)->subCategories()), (std::vector<std::int32_t>{3, 11, 21}));
    EXPECT_EQ(category(11)->name(), "Bakery");
    EXPECT_EQ(category(211)->name(), "Chainsaws");
    EXPECT_EQ(category(211)->parentCategory(), category(21)); // found at depth 3, not created again
    EXPECT_EQ(ids(module->categories()), (std::vector<std::int32_t>{1, 2, 3}));

    // A category cannot move under its own descendant.
    ASSERT_TRUE(parse(R"({"categories": {"list": [{"id": 21, "subcats": [{"id": 2}]}]}})"));
    // 21 already sits under 2, so making 2 its child would close a loop. That move is dropped
    // while the import still succeeds.
    EXPECT_FALSE(category(2)->parentCategory());
    ASSERT_TRUE(context->save());
}

// Follows one exhibitor through creation, partial updates and deletion. Its categories arrive in
// the same JSON and are linked all the same, so they have to be stored before the exhibitors are
// mapped.
TEST_F(ExhibitorTest, ExhibitorsMapRenamedKeysListsCategoriesAndLocations) {
    ASSERT_TRUE(parse(R"({"categories": {"list": [{"id": 1, "subcats": [{"id": 11}]}, {"id": 2}]},
        "exhibitors": {"list": [{"id": 7, "name": "Acme", "tel": "+33 1", "web": "https://acme.example",
            "categories": [11, 2, 99], "conferences": [3, 1], "products": [], "speakers": [5],
            "lns": ["e-1", "e-2"], "locs": ["1,10.5,20", "2,30,40"], "docs": "http://h/a.pdf,http://h/b.pdf"}]}})"))
        << error->localizedDescription();
    auto acme = exhibitor(7);
    ASSERT_TRUE(acme);
    EXPECT_EQ(acme->phone(), "+33 1");
    EXPECT_EQ(acme->website(), "https://acme.example");
    // 99 names no stored category and is left out without an error.
    EXPECT_EQ(ids(acme->categories()), (std::vector<std::int32_t>{2, 11}));
    // Identifier lists are joined with commas in the order given, so 3 stays ahead of 1.
    EXPECT_EQ(acme->conferences(), "3,1");
    // An empty list joins to the empty text, which is stored: the exhibitor links to no product.
    EXPECT_EQ(acme->attributeValue("products"), fnd::Value(std::string()));
    EXPECT_EQ(acme->speakers(), "5");
    EXPECT_EQ(acme->entities(), "e-1,e-2");
    ASSERT_EQ(acme->locations().size(), 2u);
    auto first = acme->locations();
    // Sorted by map identifier, because the order of the locations is not relied on. "1,10.5,20"
    // starts with the map identifier, followed by x.
    std::sort(first.begin(), first.end(), [](auto& a, auto& b) { return a->mapIdValue() < b->mapIdValue(); });
    EXPECT_EQ(first[0]->mapIdValue(), 1);
    EXPECT_FLOAT_EQ(first[0]->xValue(), 10.5f);
    EXPECT_EQ(first[1]->exhibitor(), acme);

    // An update keeps what it does not carry, except the locations, which are replaced as a whole.
    ASSERT_TRUE(parse(R"({"exhibitors": {"list": [{"id": 7, "company": "Acme SA", "locs": ["3,1,1"]}]}})"));
    EXPECT_EQ(acme->name(), "Acme");
    EXPECT_EQ(acme->conferences(), "3,1");
    EXPECT_EQ(ids(acme->categories()), (std::vector<std::int32_t>{2, 11}));
    ASSERT_EQ(acme->locations().size(), 1u);
    EXPECT_EQ(acme->locations()[0]->mapIdValue(), 3);
    // first still holds the old locations, which shows that they were deleted and not merely
    // unlinked.
    EXPECT_TRUE(first[0]->isDeleted());

    ASSERT_TRUE(parse(R"({"exhibitors": {"list": [{"id": 7, "categories": [], "name": ""}]}})"));
    // This import has no "locs", and that alone removes the locations. Categories and name are
    // emptied because the JSON gives them as empty; left out, they would have been kept.
    EXPECT_TRUE(acme->locations().empty());
    EXPECT_TRUE(acme->categories().empty());
    EXPECT_TRUE(acme->name().empty());

    // Deltas: "delete" removes, an unknown identifier is ignored.
    ASSERT_TRUE(parse(R"({"exhibitors": {"delete": [7, 8], "list": [{"id": 8, "name": "B"}]}})"));
    // 8 appears under both "delete" and "list". No exhibitor 8 is stored yet, so its deletion does
    // nothing and the list then creates it.
    EXPECT_TRUE(acme->isDeleted());
    EXPECT_EQ(ids(module->exhibitors()), std::vector<std::int32_t>{8});
    ASSERT_TRUE(context->save());
}

// A location needs all three of its pieces and must be a text, so "1,2" and 12 are both refused.
// The message names the class that failed, or the value and key that could not be mapped.
TEST_F(ExhibitorTest, ImportFailuresNameTheClassAndStopTheImport) {
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {R"([1])", "HVExhibitorModule cannot parse"},
        {R"({"exhibitors": {"list": [{"id": 1, "locs": ["1,2"]}]}})", "HVExhibitorLocation cannot parse"},
        {R"({"exhibitors": {"list": [{"id": 1, "locs": [12]}]}})", "HVExhibitorLocation cannot parse"},
        {R"({"exhibitors": {"list": [{"id": 1, "hall": 4}]}})", "cannot map 4 to key hall"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parse(c.json)) << c.json;
        ASSERT_TRUE(error) << c.json;
        EXPECT_EQ(error->code(), 110);
        EXPECT_NE(error->localizedDescription().find(c.message), std::string::npos)
            << error->localizedDescription();
    }
    // Values of other types under relationship names are not mapped, and a non-dictionary list is no list.
    EXPECT_TRUE(
        parse(R"({"categories": 5, "exhibitors": {"list": [{"id": 2, "categories": 5, "locations": 1}]}})"))
        << error->localizedDescription();
    // An "exhibitors" value that is no object is passed over and does not fail the import.
    EXPECT_TRUE(parse(R"({"exhibitors": 5})"));
}

// Where both objects carry a setting, the one inside "exhibitors" wins: "alpha,country" over
// "hall" and 1 over 0. A setting found in only one of them is taken from there, as "ddedoc" and
// "ddedoctxt" show.
TEST_F(ExhibitorTest, ListSettingsComeFromTheExhibitorsObjectOverTheModuleObject) {
    ASSERT_TRUE(parse(R"({"extras": "Sector,Size", "sort": "hall", "headh": 0, "ddedoc": "SHEET",
        "exhibitors": {"sort": "alpha,country", "headh": 1, "ddedoctxt": "Ask us"}})"));
    EXPECT_EQ(module->extras(), "Sector,Size");
    EXPECT_EQ(module->sort(), "alpha,country");
    EXPECT_TRUE(module->headhValue());
    EXPECT_EQ(module->ddedoc(), "SHEET");
    EXPECT_EQ(module->ddedoctxt(), "Ask us");

    // An empty "sort" and values of other types leave the settings; a module object without the
    // "exhibitors" dictionary leaves them too.
    ASSERT_TRUE(parse(R"({"exhibitors": {"sort": "", "headh": "0", "ddedoc": 3}})"));
    EXPECT_EQ(module->sort(), "alpha,country");
    EXPECT_TRUE(module->headhValue());
    EXPECT_EQ(module->ddedoc(), "SHEET");
    ASSERT_TRUE(parse(R"({"exhibitors": [], "headh": 0})"));
    // "exhibitors" is a list here and so offers no settings; the module object's own 0 is taken.
    EXPECT_FALSE(module->headhValue());
}

// The setting is cut at its commas and each piece is compared exactly, with no trimming and no
// change of case. In "SHEET, QRCODE" the second piece starts with a space and so does not match,
// and "SHEETS" is not "SHEET".
TEST_F(ExhibitorTest, DocumentationMeansArePiecesOfTheSetting) {
    struct Case {
        const char* ddedoc; // null: absent
        const char* mean;
        bool enabled;
    } cases[] = {
        {nullptr, "SHEET", false},          {" \t", "SHEET", false},
        {"SHEET,QRCODE", "SHEET", true},    {"SHEET,QRCODE", "QRCODE", true},
        {"SHEET, QRCODE", "QRCODE", false}, {"sheet", "SHEET", false},
        {"SHEETS", "SHEET", false},         {"QRCODE", "QRCODE", true},
    };
    for (const auto& c : cases) {
        module->setDdedoc(c.ddedoc ? fnd::Value(c.ddedoc) : fnd::Value());
        EXPECT_EQ(module->isDocumentationEnabledForMean(c.mean), c.enabled)
            << (c.ddedoc ? c.ddedoc : "(absent)") << " / " << c.mean;
    }
}

// Saving derives section and sort keys from each exhibitor's texts. Keys are in capitals without
// accents, so "écla" sorts as "ECLA" in section "E". Highlighted exhibitors get "*" as their
// section, and a sort name that starts with it, as in "*ZETA". A missing value gives the
// terminator instead.
TEST_F(ExhibitorTest, DerivedKeysBeforeSave) {
    ASSERT_TRUE(parse(R"({"exhibitors": {"list": [
        {"id": 1, "name": "écla", "hall": "Hall 2", "country": "France", "extra1": "énergie", "extra3": "b"},
        {"id": 2, "name": "3M", "hall": "Hall 1", "stand": ""},
        {"id": 3, "country": "Spain"},
        {"id": 4, "name": "zeta", "highlighted": 1, "hall": "H", "country": "Italy", "extra2": "x"},
        {"id": 5, "highlighted": 1}]}})"));
    ASSERT_TRUE(context->save());

    struct Expected {
        std::int32_t id;
        std::string sectionName, sectionNameHighlighted, sortNameHighlighted, country, sectionCountry, hall,
            sectionHall, extra1, extra2, extra3;
    } cases[] = {
        {1, "E", "E", "ECLA", "France", "FRANCE", "Hall 2", "HALL 2", "ENERGIE", exhibitorTerminator, "B"},
        {2, "3", "3", "3M", exhibitorTerminator, exhibitorTerminator, "Hall 1", "HALL 1", exhibitorTerminator, exhibitorTerminator, exhibitorTerminator},
        {3, exhibitorTerminator, exhibitorTerminator, exhibitorTerminator, "Spain", "SPAIN", exhibitorTerminator, exhibitorTerminator, exhibitorTerminator,
         exhibitorTerminator, exhibitorTerminator},
        {4, "Z", "*", "*ZETA", "Italy", "*", "H", "*", "*", "*", "*"},
        {5, exhibitorTerminator, "*", "*", exhibitorTerminator, "*", exhibitorTerminator, "*", "*", "*", "*"},
    };
    for (const auto& c : cases) {
        auto e = exhibitor(c.id);
        SCOPED_TRACE(c.id);
        EXPECT_EQ(e->sectionName(), c.sectionName);
        // For exhibitor 4 this is "*" while the plain section name stays "Z", so lists with and
        // without highlighting can both be built.
        EXPECT_EQ(e->sectionNameHighlighted(), c.sectionNameHighlighted);
        EXPECT_EQ(e->sortNameHighlighted(), c.sortNameHighlighted);
        // A missing country or hall is itself replaced by the terminator, not just its section
        // key.
        EXPECT_EQ(e->country(), c.country);
        EXPECT_EQ(e->sectionCountry(), c.sectionCountry);
        EXPECT_EQ(e->hall(), c.hall);
        EXPECT_EQ(e->sectionHall(), c.sectionHall);
        EXPECT_EQ(e->sectionExtra1(), c.extra1);
        EXPECT_EQ(e->sectionExtra2(), c.extra2);
        EXPECT_EQ(e->sectionExtra3(), c.extra3);
        EXPECT_FALSE(e->hasChanges()); // the keys were written without a change of their own
    }
    EXPECT_TRUE(exhibitor(2)->extra1().empty()); // the extra itself is not replaced
    EXPECT_EQ(exhibitor(2)->location(), "Hall 1");
    EXPECT_EQ(exhibitor(1)->location(), "Hall 2");
    exhibitor(1)->setStand(fnd::Value("B12"));
    EXPECT_EQ(exhibitor(1)->location(), "Hall 2, B12");
    // The stored hall is the terminator here, but the location leaves it out and comes back empty.
    EXPECT_EQ(exhibitor(3)->location(), "");

    // No longer highlighted: every key follows at the next save.
    auto zeta = exhibitor(4);
    // The keys are not recomputed by the setter, so the save below has to come before they are
    // read.
    zeta->setHighlightedValue(false);
    ASSERT_TRUE(context->save());
    EXPECT_EQ(zeta->sectionNameHighlighted(), "Z");
    EXPECT_EQ(zeta->sortNameHighlighted(), "ZETA");
    EXPECT_EQ(zeta->sectionCountry(), "ITALY");
    EXPECT_EQ(zeta->sectionHall(), "H");
    // No "extra1" was ever given: with the highlight gone, the key falls back to the terminator,
    // while "extra2" gives "X".
    EXPECT_EQ(zeta->sectionExtra1(), exhibitorTerminator);
    EXPECT_EQ(zeta->sectionExtra2(), "X");

    // The stored keys are read back as saved.
    auto other = store::Context::create(coordinator);
    auto stored = other->fetch(store::FetchRequest("HVExhibitor"));
    ASSERT_EQ(stored.size(), 5u);
    for (const auto& object : stored) {
        // The fetch sets no order, so the exhibitor is picked out by its identifier.
        if (object->attributeValue("id").asInt() == 1) {
            EXPECT_EQ(object->attributeValue("sortNameHighlighted").asText(), "ECLA");
        }
    }
}

// Counts are brought up to date by the save. Exhibitors 1 and 2 are in category 1, and 1 and 3 in
// category 11, which gives 2 each.
TEST_F(ExhibitorTest, CategoriesCountTheirExhibitors) {
    ASSERT_TRUE(parse(R"({"categories": {"list": [{"id": 1, "subcats": [{"id": 11}]}, {"id": 2}]},
        "exhibitors": {"list": [{"id": 1, "categories": [1, 11]}, {"id": 2, "categories": [1]},
                                {"id": 3, "categories": [11]}]}})"));
    ASSERT_TRUE(context->save());
    EXPECT_EQ(category(1)->exhibitorsCountValue(), 2);
    EXPECT_EQ(category(11)->exhibitorsCountValue(), 2); // its own exhibitors, not its parent's
    EXPECT_EQ(category(2)->exhibitorsCountValue(), 0);

    ASSERT_TRUE(parse(R"({"exhibitors": {"delete": [1], "list": [{"id": 2, "categories": [2]}]}})"));
    ASSERT_TRUE(context->save());
    // Deleting exhibitor 1 and moving 2 to category 2 leaves none here, 3 alone in category 11,
    // and 2 in category 2.
    EXPECT_EQ(category(1)->exhibitorsCountValue(), 0);
    EXPECT_EQ(category(11)->exhibitorsCountValue(), 1);
    EXPECT_EQ(category(2)->exhibitorsCountValue(), 1);
}

// The identifiers are integers while the list holds texts, and "12" must match 12 by value.
// Matching on parts of the text would let "1" find 12 and 120, and reading "" as a number would
// find exhibitor 0.
TEST_F(ExhibitorTest, LinkedIdentifierListsMatchIntegerIdentifiersByValue) {
    ASSERT_TRUE(parse(R"({"exhibitors": {"list": [{"id": 3}, {"id": 12}, {"id": 120}, {"id": 0}]}})"));
    auto matching = [&](const std::vector<std::string>& texts) {
        std::vector<store::Any> list(texts.begin(), texts.end());
        store::FetchRequest request("HVExhibitor");
        request.predicate = store::Predicate::format("id IN %@", store::Any(list));
        std::vector<std::int32_t> out;
        for (const auto& object : context->fetch(request))
            out.push_back(std::int32_t(object->attributeValue("id").asInt()));
        std::sort(out.begin(), out.end());
        return out;
    };
    // Unsaved (in memory) and saved (in the store's SQL) alike.
    for (int saved = 0; saved < 2; ++saved) {
        SCOPED_TRACE(saved);
        EXPECT_EQ(matching({"12", "3"}), (std::vector<std::int32_t>{3, 12}));
        EXPECT_EQ(matching({""}), std::vector<std::int32_t>{});
        EXPECT_EQ(matching({"", "120"}), std::vector<std::int32_t>{120});
        EXPECT_EQ(matching({"1"}), std::vector<std::int32_t>{});
        // Saving at the end of the first pass makes the second pass run the same fetches on stored
        // rows.
        ASSERT_TRUE(context->save());
    }
}

// Booths name their exhibitors in a comma-separated text, and these are looked up among the ones
// already stored, so the exhibitors must be imported first. Unknown identifiers such as 99 are
// left out.
TEST_F(ExhibitorTest, BoothsLinkTheExhibitorsOfTheStore) {
    ASSERT_TRUE(parse(R"({"exhibitors": {"list": [{"id": 12, "icon": "http://h/12.png"}, {"id": 13}]}})"));
    auto maps = HVMapModule::insertInManagedObjectContext(*context);
    auto parseMap = [&](const char* booths) {
        std::string text =
            std::string(R"({"maps": {"list": [{"id": 1, "booths": {"list": )") + booths + "}}]}}";
        error.reset();
        return maps->parseJSON(json(text), &parser, 3, &error);
    };
    ASSERT_TRUE(parseMap(R"([{"id": 5, "pts": "0,0;10,0;10,10", "exhibs": "13,12,99"}])"));
    ASSERT_EQ(maps->maps().size(), 1u);
    auto booth = maps->maps()[0]->booths()->booths()[0];
    EXPECT_EQ(ids(booth->exhibitors()), (std::vector<std::int32_t>{12, 13}));
    EXPECT_EQ(ids(exhibitor(12)->booths()), std::vector<std::int32_t>{5});
    // 13 has no icon, so the booth shows that of 12 although 13 is named first.
    EXPECT_EQ(booth->iconPath(), "http://h/12.png");

    ASSERT_TRUE(parseMap(R"([{"id": 5, "exhibs": "99"}])"));
    // The new text replaces the links as a whole. booth is the object from the first import,
    // updated in place, and exhibitor 12 loses its side of the link too.
    EXPECT_TRUE(booth->exhibitors().empty());
    EXPECT_TRUE(exhibitor(12)->booths().empty());
    EXPECT_EQ(booth->iconPath(), "");
    ASSERT_TRUE(context->save());
}
