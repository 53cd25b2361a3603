/*
 * Tests what the catalogue import derives and counts beyond the plain JSON values. One test
 * overwrites the stored section and sort keys and checks that recomputeDerivedKeys() restores them
 * from the other attributes. Another imports the compressed demo event, the event itself before
 * its modules, and compares the numbers of objects and some sample values. The last uses a tiny
 * model in memory, built without the catalogue entities, to follow the visit counter of a category
 * while an item gains, swaps and loses its visit.
 */
#include "Base/Model/CatalogueImport.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVConference.h"
#include "Base/Model/HVConferenceModule.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVExhibitorCategory.h"
#include "Base/Model/HVExhibitorModule.h"
#include "Base/Model/HVInfoModule.h"
#include "Base/Model/HVMediaCategory.h"
#include "Base/Model/HVMediaModule.h"
#include "Base/Model/HVMedium.h"
#include "Base/Model/HVProduct.h"
#include "Base/Model/HVProductModule.h"
#include "Base/Model/HVSpeaker.h"
#include "Base/Model/HVSpeakerModule.h"
#include "CatalogueTestSupport.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Store/Predicate.h"
#include "tools/demoevent/Bzip2.h"

using catalogue_test::find;

namespace {

// Stored where a text value is missing, so absent countries, locations or extras can be fetched by
// plain equality, as the queries below do.
const std::string catalogueTerminator(HVTerminator);

fnd::Value shippedCatalogueFile(const char* name) {
    // ASSERT_TRUE cannot be used in a function that returns a value, so an unreadable file is
    // reported with EXPECT_TRUE and an empty value is handed on.
    auto text = demoevent::readBzip2File(std::string(SARVIK_SOURCE_DIR "/Resources/Event42/") + name);
    EXPECT_TRUE(text) << name;
    return text ? fnd::parseJSON(*text) : fnd::Value();
}

std::size_t count(store::Context& context, const char* entity, const char* predicate = nullptr,
                  std::vector<store::Any> arguments = {}) {
    store::FetchRequest request(entity);
    if (predicate)
        request.predicate = store::Predicate::parse(predicate, arguments);
    return context.count(request);
}

} // namespace

// A store written before the section keys were derived as they are now gets them all at the pass.
TEST_F(ModelTest, TheVersion6PassRecomputesTheSectionKeys) {
    // The destructor resets the locale even when an ASSERT leaves the test early. French is needed
    // for the expected day text, 9 juin 2026.
    struct LocaleScope {
        LocaleScope() { fnd::Locale::setCurrent(fnd::Locale("fr_FR")); }
        ~LocaleScope() { fnd::Locale::setCurrent(std::nullopt); }
    } locale;
    // The start 1781015400000 is in milliseconds and falls on 9 June 2026 at 14:30 in UTC, which
    // gives the expected 14h. Another time zone would shift the hour and possibly the day.
    event->setTimezone(fnd::Value("UTC"));
    auto exhibitors = HVExhibitorModule::insertInManagedObjectContext(*context);
    auto products = HVProductModule::insertInManagedObjectContext(*context);
    auto speakers = HVSpeakerModule::insertInManagedObjectContext(*context);
    auto conferences = HVConferenceModule::insertInManagedObjectContext(*context);
    for (const std::shared_ptr<HVModule>& module :
         std::initializer_list<std::shared_ptr<HVModule>>{exhibitors, products, speakers, conferences})
        event->addModulesObject(module);
    ASSERT_TRUE(exhibitors->parseJSON(
        json(
            R"({"exhibitors": {"list": [{"id": 1, "name": "écla", "country": "Chili", "hall": "B", "extra1": "x"}]}})"),
        &parser, 4, &error));
    ASSERT_TRUE(products->parseJSON(
        json(R"({"products": {"list": [{"id": 1, "name": "kit", "highlighted": 1}]}})"), &parser, 4, &error));
    ASSERT_TRUE(speakers->parseJSON(json(R"({"speakers": {"list": [{"id": 1, "name": "Zoé"}]}})"), &parser, 4,
                                    &error));
    ASSERT_TRUE(conferences->parseJSON(
        json(
            R"({"schedulers": {"list": [{"id": 1, "name": "Talk", "startDate": 1781015400000, "location": "salle"}]}})"),
        &parser, 4, &error));
    ASSERT_TRUE(context->save());

    // The older store: keys missing or computed otherwise.
    for (const char* entity : {"HVExhibitor", "HVProduct", "HVSpeaker", "HVConference"}) {
        for (const auto& object : context->fetch(store::FetchRequest(entity))) {
            // rfind with position 0 can match at the start only, which makes it a prefix test. The
            // text "old" differs from the results expected below, so a checked key that the pass
            // leaves out is noticed.
            for (const auto& attribute : object->entity().attributes()) {
                if (attribute.name.rfind("section", 0) == 0 || attribute.name.rfind("sort", 0) == 0)
                    object->setPrimitiveValue(attribute.name, fnd::Value("old"));
            }
        }
    }
    ASSERT_TRUE(context->save());

    // The pass gets a context of its own and must save by itself: the results are read through a
    // third context, which has to find them in the store.
    auto main = store::Context::create(coordinator, store::Context::Type::Main);
    catalogue::recomputeDerivedKeys(*main);
    auto reader = store::Context::create(coordinator);
    auto exhibitor = find<HVExhibitor>(*reader, 1);
    // Accents are folded and letters raised to capitals, so écla sorts as ECLA and its first
    // letter E is the section.
    EXPECT_EQ(exhibitor->sectionName(), "E");
    EXPECT_EQ(exhibitor->sortNameHighlighted(), "ECLA");
    EXPECT_EQ(exhibitor->sectionCountry(), "CHILI");
    EXPECT_EQ(exhibitor->sectionHall(), "B");
    EXPECT_EQ(exhibitor->sectionExtra1(), "X");
    EXPECT_EQ(exhibitor->sectionExtra2(), catalogueTerminator);
    auto product = find<HVProduct>(*reader, 1);
    // A highlighted product gets the section * and a star before its sort text, which puts it
    // ahead of the letters in ASCII order (42 before 65). The star also fills sectionExtra3,
    // whereas the exhibitor above, not highlighted, gets the terminator for its missing extra.
    EXPECT_EQ(product->sectionNameHighlighted(), "*");
    EXPECT_EQ(product->sortNameHighlighted(), "*KIT");
    EXPECT_EQ(product->sectionExtra3(), "*");
    EXPECT_EQ(find<HVSpeaker>(*reader, 1)->sectionName(), "Z");
    auto conference = find<HVConference>(*reader, 1);
    EXPECT_EQ(conference->sectionHour(), "14h");
    EXPECT_EQ(conference->sectionLocation(), "SALLE");
    EXPECT_EQ(conference->sectionDay(), "9 juin 2026");
    EXPECT_FALSE(main->hasChanges());
}

TEST_F(ModelTest, TheDemoEventCarriesTheCatalogue) {
    // The error is dereferenced only when the parse fails, as googletest evaluates the streamed
    // message just then.
    ASSERT_TRUE(event->parseJSON(shippedCatalogueFile("Event.json"), &parser, 3, &error)) << error->localizedDescription();
    ASSERT_TRUE(event->parseModulesJSON(shippedCatalogueFile("Modules.json"), &parser, 4, &error))
        << error->localizedDescription();
    ASSERT_TRUE(context->save());

    auto exhibitors = std::dynamic_pointer_cast<HVExhibitorModule>(event->moduleWithName("exhibitor"));
    ASSERT_TRUE(exhibitors);
    EXPECT_EQ(exhibitors->exhibitors().size(), 300u);
    EXPECT_EQ(exhibitors->extras(), "Sector,Kind,Origin");
    EXPECT_TRUE(exhibitors->isDocumentationEnabledForMean("QRCODE"));
    EXPECT_EQ(exhibitors->categories().size(), 8u);
    EXPECT_EQ(count(*context, "HVExhibitorCategory"), 24u);
    // The number of exhibitors is stored beside the relation it counts, so the import has to keep
    // the two equal. The cast holds because the fetch asks for this one entity.
    for (const auto& object : context->fetch(store::FetchRequest("HVExhibitorCategory"))) {
        auto category = std::static_pointer_cast<HVExhibitorCategory>(object);
        EXPECT_EQ(std::size_t(category->exhibitorsCountValue()), category->exhibitors().size());
    }
    // One place each in a hall, and every tenth exhibitor one more in the outdoor area.
    EXPECT_EQ(count(*context, "HVExhibitorLocation"), 330u);
    // One match is enough for each of these: the demo data must hold a highlighted entry, a name
    // under E, and entries without a country or a second extra.
    EXPECT_GT(count(*context, "HVExhibitor", "sectionNameHighlighted == %@", {"*"}), 0u);
    EXPECT_GT(count(*context, "HVExhibitor", "sectionName == %@", {"E"}), 0u);
    EXPECT_GT(count(*context, "HVExhibitor", "country == %@", {catalogueTerminator}), 0u);
    EXPECT_GT(count(*context, "HVExhibitor", "sectionExtra2 == %@", {catalogueTerminator}), 0u);
    auto first = find<HVExhibitor>(*context, 1);
    for (const auto& text : {first->phone(), first->fax(), first->website(), first->cphone(), first->cemail(),
                             first->docs(), first->conferences(), first->products(), first->speakers(),
                             first->entities(), first->extra3(), first->zip()})
        EXPECT_FALSE(text.empty());

    auto products = std::dynamic_pointer_cast<HVProductModule>(event->moduleWithName("product"));
    ASSERT_TRUE(products);
    EXPECT_EQ(products->products().size(), 150u);
    EXPECT_EQ(products->extras(), "Field,Kind,Year");
    EXPECT_FALSE(find<HVProduct>(*context, 1)->pictures().empty());

    auto speakers = std::dynamic_pointer_cast<HVSpeakerModule>(event->moduleWithName("speaker"));
    ASSERT_TRUE(speakers);
    EXPECT_EQ(speakers->speakers().size(), 60u);

    auto programme = std::dynamic_pointer_cast<HVConferenceModule>(event->moduleWithName("scheduler"));
    ASSERT_TRUE(programme);
    EXPECT_EQ(programme->conferences().size(), 120u);
    EXPECT_GT(count(*context, "HVConference", "location == %@", {catalogueTerminator}), 0u);
    auto talk = find<HVConference>(*context, 1);
    // Stops the test when there are no buttons, before the next line dereferences them.
    ASSERT_TRUE(talk->buttons());
    EXPECT_EQ(talk->buttons()->size(), 2u);
    EXPECT_FALSE(talk->sectionHour().empty());
    EXPECT_EQ(talk->dayUS(), "2026-06-09");

    auto info = std::dynamic_pointer_cast<HVInfoModule>(event->moduleWithName("info"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->partners().size(), 12u);
    EXPECT_EQ(info->partnersname(), "Partners");

    auto media = std::dynamic_pointer_cast<HVMediaModule>(event->moduleWithName("media"));
    ASSERT_TRUE(media);
    EXPECT_EQ(media->mediaItems().size(), 24u);
    EXPECT_EQ(media->categories().size(), 3u);
    EXPECT_EQ(count(*context, "HVMediaCategory"), 9u);
    EXPECT_EQ(count(*context, "HVMedium", "type == %@", {"movie"}), 6u);
    // ANY matches a category once however many pictures it holds, so this counts categories that
    // have a parent, not pictures.
    EXPECT_EQ(count(*context, "HVMediaCategory", "parentCategory != nil AND ANY mediaItems.type == %@",
                    {"picture"}),
              3u);
}

namespace {

// An item of a model of its own whose categories count their items in the visit plan: the counting does
// not depend on which entities hold the visit entries.
class CountedItem : public catalogue::VisitCounting<store::Object> {};

std::shared_ptr<store::Model> visitModel() {
    auto model = std::make_shared<store::Model>();
    // The factory makes inserted items CountedItem objects, which the static cast in the test
    // relies on. Each relation also names its inverse on the other entity, such as items for
    // categories, and the two declarations have to agree.
    model->entity("Item")
        .toMany("categories", "Category", "items")
        .toOne("visit", "Visit", "item")
        .factory([] { return std::make_shared<CountedItem>(); });
    model->entity("Category")
        .attribute("visitCount", store::AttributeType::Int32)
        .toMany("items", "Item", "categories");
    model->entity("Visit").toOne("item", "Item", "visit");
    std::string error;
    EXPECT_TRUE(model->finish(&error)) << error;
    return model;
}

} // namespace

TEST(CatalogueVisitCounters, ChangeOnlyBetweenNoVisitAndAVisitAndNeverGoBelowZero) {
    auto coordinator = store::Coordinator::create(visitModel());
    ASSERT_TRUE(coordinator->addInMemoryStore());
    auto context = store::Context::create(coordinator);
    auto first = context->insertObject("Category"), second = context->insertObject("Category");
    auto item = std::static_pointer_cast<CountedItem>(context->insertObject("Item"));
    // Both categories are joined before a visit is set, so both take part in each change of the
    // count.
    item->addToMany("categories", std::vector<store::ObjectPtr>{first, second});
    auto visitA = context->insertObject("Visit"), visitB = context->insertObject("Visit");
    auto counts = [&] {
        return std::vector<std::int64_t>{first->attributeValue("visitCount").asInt(),
                                         second->attributeValue("visitCount").asInt()};
    };
    using Counts = std::vector<std::int64_t>;

    // The step from no visit to a visit adds 1 to each category. Replacing A by B afterwards is no
    // such step and leaves the counts at 1.
    item->setVisit(visitA);
    EXPECT_EQ(counts(), (Counts{1, 1}));
    EXPECT_EQ(item->visit(), visitA);
    item->setVisit(visitB); // one entry for another
    EXPECT_EQ(counts(), (Counts{1, 1}));
    ASSERT_TRUE(item->setValue("visit", store::Any(visitA))); // the same through the key
    EXPECT_EQ(counts(), (Counts{1, 1}));
    item->setVisit(nullptr);
    EXPECT_EQ(counts(), (Counts{0, 0}));
    item->setVisit(nullptr); // cleared twice
    EXPECT_EQ(counts(), (Counts{0, 0}));
    ASSERT_TRUE(item->setValue("visit", store::Any(visitB)));
    EXPECT_EQ(counts(), (Counts{1, 1}));
    EXPECT_FALSE(item->setValue("visit", store::Any(std::int64_t(3)))); // refused: nothing counted
    EXPECT_EQ(counts(), (Counts{1, 1}));

    // A counter that is already 0 (a category joined after the item entered the plan) stays at 0.
    first->setAttributeValue("visitCount", fnd::Value(0));
    // The item still has visit B, so deleting it lowers its categories: the second goes from 1 to
    // 0, and the first, set to 0 by hand, must not reach -1.
    context->deleteObject(item);
    EXPECT_EQ(counts(), (Counts{0, 0}));
    ASSERT_TRUE(context->save());
}
