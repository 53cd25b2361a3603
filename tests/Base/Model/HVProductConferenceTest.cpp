/*
 * Imports product and conference lists from JSON and checks both the stored values and the keys
 * derived from them for sections and sorting. Two fixtures attach a module to the event and parse
 * into it; objects are then looked up by identifier in the context. Some results exist after
 * parsing, while the room placeholder is checked after a save, so the order of parse, save and
 * check matters. Conference keys also depend on the current locale and on the event's zone, which
 * must be in place before the import.
 */
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVConference.h"
#include "Base/Model/HVConferenceCategory.h"
#include "Base/Model/HVConferenceLocation.h"
#include "Base/Model/HVConferenceModule.h"
#include "Base/Model/HVProduct.h"
#include "Base/Model/HVProductCategory.h"
#include "Base/Model/HVProductModule.h"
#include "CatalogueTestSupport.h"
#include "Platform/Foundation/Locale.h"

using catalogue_test::find;
using catalogue_test::ids;

namespace {

// The key expected where there is nothing to group by: a missing name, an empty extra field or a
// missing room. The tests of both fixtures compare with it.
const std::string productTerminator(HVTerminator);

class ProductTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        module = HVProductModule::insertInManagedObjectContext(*context);
        event->addModulesObject(module);
    }
    bool parse(std::string_view text) {
        error.reset();
        return module->parseJSON(json(text), &parser, 4, &error);
    }
    // Searches the whole context and not the module's own list.
    std::shared_ptr<HVProduct> product(std::int32_t id) { return find<HVProduct>(*context, id); }

    std::shared_ptr<HVProductModule> module;
};

// Conferences in an event whose zone is UTC, imported in a given locale.
class ConferenceTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The zone is set before the first parse, because the event keeps the formatters it
        // builds.
        event->setTimezone(fnd::Value("UTC"));
        module = HVConferenceModule::insertInManagedObjectContext(*context);
        event->addModulesObject(module);
    }
    // The current locale is shared by the whole process, so it is reset here; otherwise the last
    // one set would carry over into later tests.
    void TearDown() override { fnd::Locale::setCurrent(std::nullopt); }

    bool parse(std::string_view text) {
        error.reset();
        return module->parseJSON(json(text), &parser, 4, &error);
    }
    std::shared_ptr<HVConference> conference(std::int32_t id) { return find<HVConference>(*context, id); }

    std::shared_ptr<HVConferenceModule> module;
};

} // namespace

TEST_F(ProductTest, ProductsWithPicturesListsAndCategories) {
    ASSERT_TRUE(parse(R"({"extras": "Field,Kind", "sort": "ignored",
        "categories": {"list": [{"id": 1, "subcats": [{"id": 11}]}, {"id": 2}]},
        "products": {"sort": "alpha", "headh": 1, "list": [
            {"id": 5, "name": "Kit", "pics": "http://h/a.png,http://h/b.png", "price": "12 EUR", "cfax": "+33 9",
             "categories": [11, 2], "conferences": [4], "exhibitors": [9, 8], "speakers": [1], "lns": ["n-1"]},
            {"id": 6, "pics": ["http://h/c.png"], "highlighted": 1, "extra2": "b", "exhibitors": []}]}})"))
        << error->localizedDescription();
    EXPECT_EQ(module->extras(), "Field,Kind");
    // The sort comes from inside "products"; the one at the top level has no effect.
    EXPECT_EQ(module->sort(), "alpha");
    EXPECT_TRUE(module->headhValue());
    auto kit = product(5);
    EXPECT_EQ(kit->pictures(), "http://h/a.png,http://h/b.png");
    EXPECT_TRUE(product(6)->pictures().empty()); // an array is not a text of addresses
    EXPECT_EQ(kit->cfax(), "+33 9");
    // Expected in ascending order, though the JSON names 11 first.
    EXPECT_EQ(ids(kit->categories()), (std::vector<std::int32_t>{2, 11}));
    // Lists of identifiers are stored as one comma-separated text in the order given, so 9 stays
    // before 8.
    EXPECT_EQ(kit->exhibitors(), "9,8");
    EXPECT_EQ(kit->conferences(), "4");
    EXPECT_EQ(kit->speakers(), "1");
    EXPECT_EQ(kit->entities(), "n-1");
    // An empty array is stored as an empty text, which is a different value from null; reading the
    // raw attribute shows the difference.
    EXPECT_EQ(product(6)->attributeValue("exhibitors"), fnd::Value(std::string()));
    ASSERT_TRUE(context->save());
    EXPECT_EQ(find<HVProductCategory>(*context, 11)->productsCountValue(), 1);
    // The product sits in category 11, a child of 1. The count belongs to the category named by
    // the product and is not added to the parent.
    EXPECT_EQ(find<HVProductCategory>(*context, 1)->productsCountValue(), 0);

    // Derived keys: name keys and extra keys as for exhibitors.
    EXPECT_EQ(kit->sectionName(), "K");
    EXPECT_EQ(kit->sortNameHighlighted(), "KIT");
    EXPECT_EQ(kit->sectionExtra1(), productTerminator);
    auto nameless = product(6);
    EXPECT_EQ(nameless->sectionName(), productTerminator);
    // Product 6 is highlighted, and that outranks its own values: it has "b" as second extra, yet
    // the key is "*". The plain name key ignores the highlight and falls back to the terminator.
    EXPECT_EQ(nameless->sectionNameHighlighted(), "*");
    for (const auto& key : {nameless->sectionExtra1(), nameless->sectionExtra2(), nameless->sectionExtra3()})
        EXPECT_EQ(key, "*");

    // A module object without "extras" clears them; an update without "categories" keeps them, one
    // without "pics" keeps the pictures; an empty "sort" keeps the sort.
    ASSERT_TRUE(parse(R"({"products": {"sort": "", "list": [{"id": 5, "name": "Kit 2"}]}})"));
    EXPECT_TRUE(module->extras().empty());
    EXPECT_EQ(module->sort(), "alpha");
    EXPECT_EQ(ids(kit->categories()), (std::vector<std::int32_t>{2, 11}));
    EXPECT_EQ(kit->pictures(), "http://h/a.png,http://h/b.png");
    // A number is not a text, so "extras" is cleared here as if it were absent, and the parse
    // still succeeds.
    ASSERT_TRUE(parse(R"({"extras": 4, "products": {"delete": [6]}})"));
    EXPECT_TRUE(module->extras().empty());
    EXPECT_TRUE(nameless->isDeleted());
    ASSERT_TRUE(context->save());

    // A price of the wrong type is stricter than "extras" or "pics": it fails the import.
    EXPECT_FALSE(parse(R"({"products": {"list": [{"id": 7, "price": 12}]}})"));
    EXPECT_EQ(error->code(), 110);
}

// A 12-hour key is the day-period symbol, a digit, the hour in two digits and ":00", so the
// minutes are dropped. After PM the digit is 1 for the hours 1 to 11 and 0 for 12, which makes "PM
// - 012:00" sort before "PM - 101:00" as text. A 24-hour key is the two-digit hour and "h": "0:05"
// gives "00h". The first case separates time and symbol by a narrow no-break space, the next ones
// by an ordinary space.
TEST(ConferenceHourKey, TwelveAndTwentyFourHourTexts) {
    struct Case {
        const char* time;
        const char* key;
    } cases[] = {
        {"9:30\u202FAM", "AM - 009:00"},
        {"12:15 PM", "PM - 012:00"},
        {"1:00 PM", "PM - 101:00"},
        {"12:30 AM", "AM - 012:00"},
        {"3:15 PM", "PM - 103:00"},
        {"11:59 PM", "PM - 111:00"},
        {"14:30", "14h"},
        {"09:05", "09h"},
        {"0:05", "00h"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(conferenceHourKey(c.time, "AM", "PM"), c.key) << c.time;
    // A formatter without day-period symbols never reads as a 12-hour time.
    EXPECT_EQ(conferenceHourKey("14:30", "", ""), "14h");
}

TEST_F(ConferenceTest, HourKeysFollowTheLocaleClock) {
    struct Case {
        const char* locale;
        std::int64_t start; // seconds, UTC
        const char* hour;
    } cases[] = {
        {"en_US", 1780997400, "AM - 009:00"}, // 9:30 AM
        {"en_US", 1781007300, "PM - 012:00"}, // 12:15 PM
        {"en_US", 1781010000, "PM - 101:00"}, // 1:00 PM
        {"en_US", 1780965000, "AM - 012:00"}, // 12:30 AM
        {"fr_FR", 1781015400, "14h"},         // 14:30
        {"fr_FR", 1780995900, "09h"},         // 9:05
    };
    // The same conference is imported again in each round, so the hour key must be recomputed on
    // update. The locale is set before the new event is created and handed to the parser, since
    // the formatters take their clock from it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hour);
        fnd::Locale::setCurrent(fnd::Locale(c.locale));
        // A new event for each locale: the event keeps the formatters it built.
        auto other = HVEvent::insertInManagedObjectContext(*context);
        other->setTimezone(fnd::Value("UTC"));
        parser.setEvent(other);
        // The table is in seconds and the JSON carries milliseconds, hence the factor of 1000.
        ASSERT_TRUE(parse(R"({"schedulers": {"list": [{"id": 1, "startDate": )" +
                          std::to_string(c.start * 1000) + "}]}}"));
        EXPECT_EQ(conference(1)->sectionHour(), c.hour);
    }
    // The day key is the long date in the event's zone and the user's locale.
    fnd::Locale::setCurrent(fnd::Locale("en_US"));
    parser.setEvent(event);
    // This start is 00:30 UTC on June 9. A formatter in a zone west of UTC would give June 8, so
    // the date checks the zone as well as the format.
    ASSERT_TRUE(parse(R"({"schedulers": {"list": [{"id": 1, "startDate": 1780965000000}]}})"));
    EXPECT_EQ(conference(1)->sectionDay(), "June 9, 2026");
    EXPECT_EQ(conference(1)->dayUS(), "2026-06-09");
}

// The control characters separate levels: 1D stands between entries, 1E between the title and
// address of a file, and 1C between the fields of a button.
TEST_F(ConferenceTest, ConferencesWithRoomsButtonsFilesAndPlaces) {
    fnd::Locale::setCurrent(fnd::Locale("en_GB"));
    ASSERT_TRUE(parse(R"({"categories": {"list": [{"id": 1, "name": "Track", "subcats": [{"id": 11}]}]},
        "schedulers": {"sort": "hour,place", "list": [
            {"id": 1, "name": "Keynote", "startDate": 1781015400000, "endDate": 1781018100000,
             "location": "Room Rhône", "categories": [11, 5], "speakers": [3, 4], "exhibitors": [1],
             "products": [], "lns": ["n-2"], "locs": ["1,100,200"], "feedback": 1, "interactive": 0,
             "interactivePassword": "pw",
             "files": "Slides\u001ehttp://h/s.pdf\u001dNotes\u001ehttp://h/n.pdf",
             "custom": "Live\u001chttp://live\u001dBroken\u001dVote\u001chttp://vote\u001cextra"},
            {"id": 2, "name": "No room", "custom": "Title only"},
            {"id": 3, "startDate": "not a date", "location": ""}]}})"))
        << error->localizedDescription();
    EXPECT_EQ(module->sort(), "hour,place");
    auto keynote = conference(1);
    EXPECT_EQ(keynote->sectionHour(), "14h");
    // The room key is in capitals and without accents, so "Rhône" and "Rhone" fall under one
    // section.
    EXPECT_EQ(keynote->sectionLocation(), "ROOM RHONE");
    // Category 5 does not exist and is left out without an error.
    EXPECT_EQ(ids(keynote->categories()), std::vector<std::int32_t>{11});
    EXPECT_EQ(keynote->speakers(), "3,4");
    EXPECT_EQ(keynote->attributeValue("products"), fnd::Value(std::string()));
    EXPECT_EQ(keynote->entities(), "n-2");
    EXPECT_TRUE(keynote->feedbackValue());
    EXPECT_EQ(keynote->files(), "Slides\x1Ehttp://h/s.pdf\x1DNotes\x1Ehttp://h/n.pdf");
    ASSERT_EQ(keynote->locations().size(), 1u);
    EXPECT_EQ(keynote->locations()[0]->conference(), keynote);
    // The text "1,100,200" is map, x and y, so y is 200.
    EXPECT_FLOAT_EQ(keynote->locations()[0]->yValue(), 200.f);
    ASSERT_TRUE(keynote->dateFormatterHour());

    auto buttons = keynote->buttons();
    ASSERT_TRUE(buttons);
    // Three entries give two buttons: "Broken" has no address and is dropped, and the third field
    // of "Vote" is ignored.
    ASSERT_EQ(buttons->size(), 2u);
    EXPECT_EQ((*buttons)[0].at(HVConferenceButtonInfoTitleKey), "Live");
    EXPECT_EQ((*buttons)[0].at(HVConferenceButtonInfoURLKey), "http://live");
    EXPECT_EQ((*buttons)[1].at(HVConferenceButtonInfoTitleKey), "Vote");
    EXPECT_EQ((*buttons)[1].at(HVConferenceButtonInfoURLKey), "http://vote");
    ASSERT_TRUE(conference(2)->buttons());
    // A custom text without a usable button gives an empty list, while a conference with no custom
    // text gives no list at all. Callers must tell the two apart.
    EXPECT_TRUE(conference(2)->buttons()->empty());
    EXPECT_FALSE(conference(3)->buttons());

    // Without a start, empty day and hour keys; without a room, the productTerminator once saved.
    for (std::int32_t id : {2, 3}) {
        EXPECT_EQ(conference(id)->sectionDay(), "");
        EXPECT_EQ(conference(id)->sectionHour(), "");
    }
    // The placeholder is expected after this save, so the location checks cannot move above it.
    ASSERT_TRUE(context->save());
    for (std::int32_t id : {2, 3}) {
        EXPECT_EQ(conference(id)->location(), productTerminator);
        EXPECT_EQ(conference(id)->sectionLocation(), productTerminator);
    }

    // An update that empties the room; one without "locs" or "categories".
    ASSERT_TRUE(parse(R"({"schedulers": {"list": [{"id": 1, "location": null}]}})"));
    ASSERT_TRUE(context->save());
    EXPECT_EQ(keynote->location(), productTerminator);
    EXPECT_EQ(keynote->sectionLocation(), productTerminator);
    // The two absent keys behave differently: without "locs" the places are removed, without
    // "categories" the categories stay.
    EXPECT_TRUE(keynote->locations().empty());
    EXPECT_EQ(ids(keynote->categories()), std::vector<std::int32_t>{11});

    // The category counters are plain values that the category list sets.
    auto track = find<HVConferenceCategory>(*context, 1);
    EXPECT_EQ(track->conferencesCount(), 0u);
    track->setConferencesCount(3);
    track->setVisitCount(1);
    EXPECT_EQ(track->conferencesCount(), 3u);
    EXPECT_EQ(track->visitCount(), 1u);

    // The formatter is set before the value is checked.
    auto fresh = HVConference::insertInManagedObjectContext(*context);
    std::unordered_map<std::int64_t, std::shared_ptr<HVConferenceCategory>> none;
    // An array is not a conference, so parsing fails, but the hour formatter must already be set
    // by then.
    EXPECT_FALSE(fresh->parseJSON(json("[]"), &parser, none, 4, &error));
    EXPECT_TRUE(fresh->dateFormatterHour());
    // The half-filled conference is deleted so that the final save does not store it.
    context->deleteObject(fresh);
    ASSERT_TRUE(context->save());
}
