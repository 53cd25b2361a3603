/*
 * Runs predicate format strings through parsing, evaluation in memory and store fetches, and
 * checks that the answers agree. The first tests need no store: they bind arguments and evaluate
 * on dictionaries, or expect a refusal with a reason. Later ones build a Fixture, which saves six
 * linked items; its ids() runs a predicate either over the kept objects or as a sorted fetch, so
 * both results compare as id lists. The last test works below the predicates, holding a prepared
 * text pattern against the direct text operation.
 */
#include "StoreFixture.h"

#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "Platform/Store/PredicateTree.h"

#include <gtest/gtest.h>

using namespace storetest;
using fnd::Value;
using store::Any;
using store::FetchRequest;
using store::Predicate;

namespace {

Value dict(std::initializer_list<std::pair<std::string_view, Value>> entries) {
    return Value::dictionary(entries);
}

// A fixed instant, so date cases don't depend on when the tests run. Offsets added to it are
// seconds: day + 3600 is one hour later.
const fnd::Date day(1700000000);

// One row of the table: args fill the placeholders of format from left to right, %K taking a key
// and %@ or %d a value.
struct Case {
    const char* format;
    std::vector<Any> args;
    Value subject;
    bool expected;
};

} // namespace

// Every predicate the application writes, evaluated in memory on plain dictionaries.
TEST(StorePredicate, EveryPredicateOfTheApplicationParsesAndEvaluates) {
    // Only the first field is searchable. A subquery for searchable fields containing "blue"
    // therefore finds one, while "red" finds none although the text occurs: both conditions must
    // hold for the same element.
    Value fields = Value::array(
        {dict({{"entityFieldDescription", dict({{"searchable", true}})}, {"stringVal", "Light Blue"}}),
         dict({{"entityFieldDescription", dict({{"searchable", false}})}, {"stringVal", "Red"}})});
    // The starts lie one hour and three days after day. The window from day to one day later holds
    // the first; the window from one to two days later falls between them and holds none.
    Value conferences =
        Value::array({dict({{"startDate", day + 3600}}), dict({{"startDate", day + 86400 * 3}})});
    Value media = Value::array({dict({{"type", "photo"}}), dict({{"type", "video"}})});
    // The outer booths is an array and the inner one a dictionary, so the path
    // booths.booths.map.title first spreads over elements and then walks through nested keys to
    // "Hall North".
    Value booths =
        Value::array({dict({{"name", "B12"}, {"booths", dict({{"map", dict({{"title", "Hall North"}})}})}})});
    // Several rows fix rules that are easy to break. A key missing from the dictionary reads as
    // nil, so top != YES holds on an empty one. A number equals text that spells it: 15 is found
    // in a list of "12" and "15". BETWEEN includes its ends. LIKE respects case unless [c] is
    // given, so "vis*" takes "visit" and not "Visit". [cd] ignores case and accents in both texts,
    // so "ü" is found in "MUNCHEN".
    const Case cases[] = {
        {"%@ IN categories AND type == %@",
         {5, "x"},
         dict({{"categories", Value::array({5, 6})}, {"type", "x"}}),
         true},
        {"%@ IN categories", {7}, dict({{"categories", Value::array({5, 6})}}), false},
        {"%K != nil", {"name"}, dict({{"name", "a"}}), true},
        {"%K != nil", {"name"}, dict({}), false},
        {"%K CONTAINS[cd] %@", {"name", "ELA"}, dict({{"name", "Élan vital"}}), true},
        {"%d >= location AND %d <= end", {5, 5}, dict({{"location", 3}, {"end", 9}}), true},
        {"%d >= location AND %d <= end", {10, 10}, dict({{"location", 3}, {"end", 9}}), false},
        {"(name CONTAINS[cd] %@ OR SUBQUERY(entityFields, $f, $f.entityFieldDescription.searchable == YES "
         "AND "
         "($f.stringVal CONTAINS[cd] %@)).@count > 0) AND (module == %@)",
         {"zz", "blue", "m1"},
         dict({{"name", "x"}, {"entityFields", fields}, {"module", "m1"}}),
         true},
        {"(name CONTAINS[cd] %@ OR SUBQUERY(entityFields, $f, $f.entityFieldDescription.searchable == YES "
         "AND "
         "($f.stringVal CONTAINS[cd] %@)).@count > 0) AND (module == %@)",
         {"zz", "red", "m1"},
         dict({{"name", "x"}, {"entityFields", fields}, {"module", "m1"}}),
         false},
        {"(name CONTAINS[cd] %@) OR (#function CONTAINS[cd] %@) OR (company CONTAINS[cd] %@)",
         {"q", "direct", "q"},
         dict({{"name", "a"}, {"function", "Director"}, {"company", "b"}}),
         true},
        {"(name CONTAINS[cd] %@) OR (location CONTAINS[cd] %@)",
         {"q", "room"},
         dict({{"location", "Room 2"}}),
         true},
        {"(name CONTAINS[cd] %@) OR (price CONTAINS[cd] %@)", {"q", "9"}, dict({{"price", "19 €"}}), true},
        {"(name CONTAINS[cd] %@) OR (stand CONTAINS[cd] %@) OR (hall CONTAINS[cd] %@)",
         {"q", "q", "nord"},
         dict({{"hall", "Hall NORD"}}),
         true},
        {"ANY mediaItems.type == %@", {"video"}, dict({{"mediaItems", media}}), true},
        {"ANY mediaItems.type == %@", {"audio"}, dict({{"mediaItems", media}}), false},
        {"SELF.booths == %@", {dict({{"id", 1}})}, dict({{"booths", dict({{"id", 1}})}}), true},
        {"SUBQUERY(conferences, $s, $s.startDate BETWEEN {%@, %@}).@count > 0",
         {day, day + 86400},
         dict({{"conferences", conferences}}),
         true},
        {"SUBQUERY(conferences, $s, $s.startDate BETWEEN {%@, %@}).@count > 0",
         {day + 86400, day + 86400 * 2},
         dict({{"conferences", conferences}}),
         false},
        {"SUBQUERY(entityFields, $field, $field.entityFieldDescription.searchable == YES AND "
         "$field.stringVal "
         "CONTAINS[cd] %@).@count != 0",
         {"LIGHT"},
         dict({{"entityFields", fields}}),
         true},
        {"booths.@count > 0", {}, dict({{"booths", Value::array({1})}}), true},
        {"booths.@count > 0", {}, dict({{"booths", Value::array({})}}), false},
        {"display == YES", {}, dict({{"display", 1}}), true},
        {"endDate > %@ AND endDate <= %@", {day, day + 60}, dict({{"endDate", day + 60}}), true},
        {"endDate > %@ AND endDate <= %@", {day, day + 60}, dict({{"endDate", day}}), false},
        {"entityModule == %@ AND entityFieldDescription == %@ AND parent == %@ AND childrenCount > 0",
         {"m", "d", Any()},
         dict({{"entityModule", "m"}, {"entityFieldDescription", "d"}, {"childrenCount", 2}}),
         true},
        {"hidden == NO", {}, dict({{"hidden", false}}), true},
        {"hidden == NO", {}, dict({{"hidden", true}}), false},
        {"highlighted == YES", {}, dict({{"highlighted", true}}), true},
        {"id == %@", {12}, dict({{"id", "12"}}), true},
        {"id == %@", {"12"}, dict({{"id", 12}}), true},
        {"id == %@", {"12"}, dict({{"id", 13}}), false},
        {"id IN %@ AND visit == NIL", {Value::array({"12", "15"})}, dict({{"id", 15}}), true},
        {"id IN %@ AND visit == NIL",
         {Value::array({"12", "15"})},
         dict({{"id", 15}, {"visit", "v"}}),
         false},
        {"id IN %@", {Value::array({"12", "15"})}, dict({{"id", 15}}), true},
        {"id in %@", {Value::array({1, 2})}, dict({{"id", 3}}), false},
        {"lastLaunchedDate != nil", {}, dict({{"lastLaunchedDate", day}}), true},
        {"lastLaunchedDate == nil AND !id IN %@", {Value::array({1, 2})}, dict({{"id", 3}}), true},
        {"lastLaunchedDate == nil AND !id IN %@", {Value::array({1, 2})}, dict({{"id", 2}}), false},
        {"location >= %d AND location <= %d AND end >= %d AND end <= %d",
         {1, 5, 1, 9},
         dict({{"location", 2}, {"end", 9}}),
         true},
        {"location IN %@", {Value::array({"A", "B"})}, dict({{"location", "B"}}), true},
        {"location.length > 0 && location != %@", {"A"}, dict({{"location", "B"}}), true},
        {"location.length > 0 && location != %@", {"A"}, dict({{"location", ""}}), false},
        {"mapId == %@", {3}, dict({{"mapId", 3}}), true},
        {"mod LIKE %@", {"vis*"}, dict({{"mod", "visit"}}), true},
        {"mod LIKE %@", {"vis*"}, dict({{"mod", "Visit"}}), false},
        {"mod LIKE %@", {"v?sit"}, dict({{"mod", "visit"}}), true},
        {"module == %@", {"m"}, dict({{"module", "m"}}), true},
        {"name CONTAINS[cd] %@ OR ANY booths.name LIKE[cd] %@ or ANY booths.booths.map.title LIKE[cd] %@",
         {"zz", "zz", "*north*"},
         dict({{"name", "x"}, {"booths", booths}}),
         true},
        {"name CONTAINS[cd] %@ OR ANY booths.name LIKE[cd] %@ or ANY booths.booths.map.title LIKE[cd] %@",
         {"zz", "b1?", "zz"},
         dict({{"name", "x"}, {"booths", booths}}),
         true},
        {"name CONTAINS[cd] %@", {"cafe"}, dict({{"name", "Le Café"}}), true},
        {"options[SIZE] != 0", {}, dict({{"options", Value::array({1})}}), true},
        {"options[SIZE] != 0", {}, dict({{"options", Value::array({})}}), false},
        {"parent == %@ AND status != %@", {"p", 3}, dict({{"parent", "p"}, {"status", 2}}), true},
        {"parentCategory == %@ AND ANY mediaItems.type == %@",
         {"c", "photo"},
         dict({{"parentCategory", "c"}, {"mediaItems", media}}),
         true},
        {"parentCategory == %@ AND SUBQUERY(conferences, $s, $s.startDate BETWEEN {%@, %@}).@count > 0",
         {Any(), day, day + 86400},
         dict({{"conferences", conferences}}),
         true},
        {"parentCategory == %@ AND exhibitorsCount > 0",
         {"c"},
         dict({{"parentCategory", "c"}, {"exhibitorsCount", 0}}),
         false},
        {"parentCategory == %@ AND productsCount > 0",
         {"c"},
         dict({{"parentCategory", "c"}, {"productsCount", 4}}),
         true},
        {"parentCategory == nil AND SUBQUERY(conferences, $s, $s.startDate BETWEEN {%@, %@}).@count > 0",
         {day, day + 86400},
         dict({{"parentCategory", "c"}, {"conferences", conferences}}),
         false},
        {"paths CONTAINS[cd] %@", {"ab"}, dict({{"paths", "12,15,AB"}}), true},
        {"module == %@ AND paths CONTAINS[cd] %@",
         {"m", "16"},
         dict({{"module", "m"}, {"paths", "12,15"}}),
         false},
        {"poiSrc == %@", {"poi"}, dict({{"poiSrc", "poi"}}), true},
        {"self IN %@", {Value::array({dict({{"id", 1}})})}, dict({{"id", 1}}), true},
        {"sendingToVersion3 == NO", {}, dict({{"sendingToVersion3", 0}}), true},
        {"sendingToVersion4 == NO", {}, dict({{"sendingToVersion4", true}}), false},
        {"startDate <= %@ AND endDate >= %@",
         {day, day},
         dict({{"startDate", day - 1}, {"endDate", day}}),
         true},
        {"startDate =< %@ AND endDate >= %@",
         {day, day},
         dict({{"startDate", day + 1}, {"endDate", day}}),
         false},
        {"startDate > %@ AND startDate <= %@", {day, day + 10}, dict({{"startDate", day + 10}}), true},
        {"startDate BETWEEN {%@, %@}", {day, day + 10}, dict({{"startDate", day}}), true},
        {"startDate BETWEEN {%@, %@}", {day, day + 10}, dict({{"startDate", day + 11}}), false},
        {"title CONTAINS[cd] %@", {"ü"}, dict({{"title", "MUNCHEN"}}), true},
        {"top != YES", {}, dict({}), true},
        {"top == YES", {}, dict({{"top", true}}), true},
        {"visit != NIL AND startDate BETWEEN {%@, %@}",
         {day, day + 10},
         dict({{"visit", "v"}, {"startDate", day + 5}}),
         true},
        {"visit != NIL", {}, dict({}), false},
        {"visit != nil", {}, dict({{"visit", "v"}}), true},
        {"visit == NIL AND startDate BETWEEN {%@, %@}",
         {day, day + 10},
         dict({{"startDate", day + 5}}),
         true},
        {"visit == NIL", {}, dict({{"visit", "v"}}), false},
        {"name ENDSWITH[c] 'FÉ' AND NOT (rank < 2.5) || FALSEPREDICATE",
         {},
         dict({{"name", "café"}, {"rank", 3}}),
         true},
        {"ALL scores > 2 AND NONE scores == 9", {}, dict({{"scores", Value::array({3, 4})}}), true},
    };
    for (const auto& c : cases) {
        std::string error;
        auto p = Predicate::parse(c.format, c.args, &error);
        // A failed parse gives a false pointer that the next line would dereference, so the test
        // stops here instead of going on to the next row.
        ASSERT_TRUE(p) << c.format << ": " << error;
        EXPECT_EQ(p->evaluate(Any(c.subject)), c.expected) << c.format << " on " << c.subject.toJSON();
        // The canonical text parses back to the same filter.
        auto again = Predicate::parse(p->description(), {}, &error);
        if (c.args.empty()) {
            ASSERT_TRUE(again) << p->description() << ": " << error;
            // Compares two descriptions, not the description with the original format: the
            // canonical text may be spelled differently, but describing it a second time must
            // change nothing.
            EXPECT_EQ(again->description(), p->description());
        }
    }
}

// Covers two kinds of refusal: text that breaks the grammar and arguments that don't fit their
// placeholders. Both must give a false pointer and a message.
TEST(StorePredicate, MalformedTextIsRefusedWithAReason) {
    // The argument rows are a missing value for %@, a number where %K needs a key, and non-numeric
    // text for %d. The row "id == 1 garbage" starts with a complete comparison, so the parser must
    // check that it has used up the whole text. The SUBQUERY row names its variable without the
    // leading $.
    const std::pair<const char*, std::vector<Any>> cases[] = {
        {"id ==", {}},
        {"id == %@", {}},
        {"%K == 1", {Any(3)}},
        {"name CONTAINS[x] 'a'", {}},
        {"(id == 1", {}},
        {"id == 1 garbage", {}},
        {"SUBQUERY(items, x, x == 1).@count > 0", {}},
        {"'unterminated", {}},
        {"%d > 1", {Any("text")}},
    };
    for (const auto& [format, args] : cases) {
        std::string error;
        EXPECT_FALSE(Predicate::parse(format, args, &error)) << format;
        EXPECT_FALSE(error.empty()) << format;
    }
}

namespace {

// Six items with ids 1 to 6, linked to one module, visit and category in differing patterns, so
// that different conditions pick different subsets. The expected lists in the tests below follow
// from these patterns and change with them.
struct Fixture {
    std::shared_ptr<store::Model> model = makeModel();
    Store s;
    store::ObjectPtr module, visit, cat;
    // Kept in id order. The in-memory branch of ids() reports in this order, and it has to equal
    // the order of the sorted fetch.
    std::vector<store::ObjectPtr> items;

    explicit Fixture(const std::string& path) {
        s = openStore(model, path);
        auto& c = *s.context;
        module = c.insertObject("Module");
        module->setValue("id", "m1");
        visit = c.insertObject("Visit");
        // Gets an id but no name, and the module has no name either: cases such as $c.name == nil
        // and module.name == nil depend on that.
        cat = c.insertObject("Category");
        cat->setValue("id", 1);
        const char* names[] = {"Alpha", "beta", "Élan", "", "gamma", "Zeta"};
        // The id is i + 1, so even i gives odd ids. Ids 1, 3 and 5 are Product objects in the
        // category; 2, 4 and 6 are Exhibitor objects outside it. Ranks run 0, 1.5, 3, 4.5, 6, 7.5,
        // highlighted is true for ids 1 and 4, and start dates are one hour apart.
        for (int i = 0; i < 6; ++i) {
            auto o = insertItem(c, i % 2 ? "Exhibitor" : "Product", i + 1, names[i]);
            o->setValue("rank", i * 1.5);
            o->setValue("highlighted", i % 3 == 0);
            o->setValue("startDate", day + i * 3600.0);
            // Id 4 is the one item without a module, which module == nil must find and
            // items.@count == 5 must leave out.
            if (i != 3)
                o->setToOne("module", module);
            if (i < 2)
                o->setToOne("visit", visit);
            if (i % 2 == 0)
                o->addToMany("categories", cat);
            items.push_back(o);
        }
        // gtest's ASSERT macros can't be used in a constructor, so a failed save is recorded here
        // and the test goes on.
        EXPECT_TRUE(c.save());
    }

    // Answers the same question by two routes. With memory set, the predicate is evaluated on each
    // kept object; otherwise it becomes the filter of a fetch. Both give ids in ascending order,
    // so the vectors can be compared directly.
    std::vector<std::int64_t> ids(const store::PredicatePtr& p, bool memory) {
        std::vector<std::int64_t> out;
        if (memory) {
            for (const auto& o : items)
                if (p->evaluate(Any(o)))
                    out.push_back(o->attributeValue("id").asInt());
            return out;
        }
        // Asks for Item though the objects were inserted as Product and Exhibitor: a fetch for
        // Item has to return those as well.
        FetchRequest r("Item");
        r.predicate = p;
        // Without a sort the row order would be up to the store, and the comparison with the
        // expected list depends on order.
        r.sortDescriptors = {store::SortDescriptor("id")};
        for (const auto& o : s.context->fetch(r))
            out.push_back(o->attributeValue("id").asInt());
        return out;
    }
};

} // namespace

// The store's SQL and the in-memory evaluation agree, and both give the expected objects.
TEST(StorePredicate, FetchesAgreeWithMemory) {
    Fixture f(tempDir() + "/event.sqlite");
    // A second category with id 7 becomes the parent of the first. It has no items itself, so
    // paths through categories.parentCategory reach "Top Hall" only from items 1, 3 and 5.
    auto top = f.s.context->insertObject("Category");
    top->setValue("id", 7);
    top->setValue("name", "Top Hall");
    f.cat->setToOne("parentCategory", top);
    ASSERT_TRUE(f.s.context->save());
    using V = std::vector<std::int64_t>;
    // Cases worth tracing: rank >= 3 AND rank < 6 leaves ranks 3 and 4.5, so ids 3 and 4. ANY over
    // an empty relationship is false, so items without categories fail ANY categories.name == nil.
    // In the row joining categories.@count < 1 with ANY ... id != 8, ids 2, 4 and 6 enter by the
    // count and 1, 3 and 5 because 7 differs from 8. In the last two rows "hâll" finds "Hall" with
    // [cd] but not with [c], which keeps accents apart.
    const std::pair<store::PredicatePtr, V> cases[] = {
        {Predicate::format("id == %@", "3"), {3}},
        {Predicate::format("id IN %@", Value::array({"2", "4", 9})), {2, 4}},
        {Predicate::format("id != %@", 1), {2, 3, 4, 5, 6}},
        {Predicate::format("name CONTAINS[cd] %@", "ela"), {3}},
        {Predicate::format("name BEGINSWITH %@", "A"), {1}},
        {Predicate::format("name LIKE %@", "?eta"), {2, 6}},
        {Predicate::format("name == %@", ""), {4}},
        {Predicate::format("rank >= %@ AND rank < %@", 3, 6), {3, 4}},
        {Predicate::format("rank BETWEEN {%@, %@}", 1.5, 3), {2, 3}},
        {Predicate::format("highlighted == YES"), {1, 4}},
        {Predicate::format("startDate > %@", day + 3 * 3600.0), {5, 6}},
        {Predicate::format("module == %@", f.module), {1, 2, 3, 5, 6}},
        {Predicate::format("module == nil"), {4}},
        {Predicate::format("visit != NIL"), {1, 2}},
        {Predicate::format("self IN %@", Any(std::vector<Any>{f.items[0], f.items[5]})), {1, 6}},
        {Predicate::format("%@ IN categories", f.cat), {1, 3, 5}},
        {Predicate::format("ANY categories.id == %@", 1), {1, 3, 5}},
        {Predicate::format("ANY categories IN %@", Any(std::vector<Any>{f.cat})), {1, 3, 5}},
        {Predicate::format("ANY categories.name == nil AND NOT (%@ IN categories)", f.cat), {}},
        {Predicate::format("NOT (ANY categories.id == %@) AND id < %d", 1, 5), {2, 4}},
        {Predicate::format("categories.@count == 0 AND id > %d", 3), {4, 6}},
        {Predicate::format("module.id == %@", "m1"), {1, 2, 3, 5, 6}},
        {Predicate::format("NOT (name CONTAINS[c] %@) AND visit == nil", "A"), {4}},
        {Predicate::format("%K == %@", "name", "beta"), {2}},
        {Predicate::format("module.id BEGINSWITH %@", "m"), {1, 2, 3, 5, 6}},
        {Predicate::format("module.name == nil"), {1, 2, 3, 4, 5, 6}},
        {Predicate::format("SUBQUERY(categories, $c, $c.id == 1).@count > 0"), {1, 3, 5}},
        {Predicate::format("SUBQUERY(categories, $c, $c.id == 2).@count > 0"), {}},
        {Predicate::format(
             "SUBQUERY(categories, $c, $c.parentCategory.id == 7 AND $c.name == nil).@count > 0 "
             "OR name CONTAINS[cd] %@",
             "zeta"),
         {1, 3, 5, 6}},
        {Predicate::format("NOT (SUBQUERY(categories, $c, $c.parentCategory.id == 8).@count >= 1)"),
         {1, 2, 3, 4, 5, 6}},
        {Predicate::format("SUBQUERY(categories, $c, $c.id == 1).@count == 1 AND id < 3"), {1}},
        {Predicate::format(
             "categories.@count > 0 AND (name CONTAINS[cd] %@ OR ANY categories.parentCategory.id "
             "== 7)",
             "zeta"),
         {1, 3, 5}},
        {Predicate::format("categories.@count >= 1 AND ANY categories.parentCategory.name == nil"), {}},
        {Predicate::format("categories.@count < 1 OR ANY categories.parentCategory.id != 8"),
         {1, 2, 3, 4, 5, 6}},
        {Predicate::format("ANY categories.parentCategory.name LIKE[cd] %@", "*HÂLL*"), {1, 3, 5}},
        {Predicate::format("ANY categories.parentCategory.name LIKE[c] %@", "*hâll*"), {}},
    };
    for (const auto& [p, expected] : cases) {
        ASSERT_TRUE(p);
        // Each route is held against the expected list, not only against the other, so a mistake
        // common to both would still show.
        EXPECT_EQ(f.ids(p, false), expected) << p->description();
        EXPECT_EQ(f.ids(p, true), expected) << p->description();
    }
}

// Asks from the module's side, where the relationship holds many objects. The fixture has one
// module, so a fetch returns one object or none, however many items match.
TEST(StorePredicate, ToManyConditionsOnTheOwningSide) {
    Fixture f(tempDir() + "/event.sqlite");
    // The module's five items have ranks 0, 1.5, 3, 6 and 7.5. The condition rank > 6 is strict,
    // so only the last one makes ANY true.
    const std::pair<const char*, size_t> cases[] = {{"ANY items.name == 'beta'", 1},
                                                    {"ANY items.name == 'nothing'", 0},
                                                    {"ANY items.rank > 6", 1},
                                                    {"items.@count == 5", 1}};
    for (const auto& [format, expected] : cases) {
        FetchRequest r("Module");
        r.predicate = Predicate::format(format);
        EXPECT_EQ(f.s.context->fetch(r).size(), expected) << format;
        // With a single module, the expected fetch size doubles as the truth value in memory: 1
        // means the module matches, 0 that it doesn't.
        EXPECT_EQ(r.predicate->evaluate(Any(f.module)), expected == 1) << format;
    }
}

TEST(StorePredicate, OutsideTextNeverBecomesSqlOrAnUnplannedKey) {
    Fixture f(tempDir() + "/event.sqlite");
    // Quotes and statement ends, then the wildcards of SQL and of LIKE. No item name contains any
    // of these texts, so each search must come back empty; if % or _ kept its SQL meaning inside
    // CONTAINS, it would match the non-empty names.
    const char* hostile[] = {"x' OR '1'='1", "\"; DROP TABLE T_Item; --", "%", "_", "*"};
    for (const char* text : hostile) {
        EXPECT_TRUE(f.ids(Predicate::format("name == %@", text), false).empty()) << text;
        EXPECT_TRUE(f.ids(Predicate::format("name CONTAINS[cd] %@", text), false).empty()) << text;
        // A key that the model does not have finds nothing rather than reaching the SQL.
        EXPECT_TRUE(f.ids(Predicate::format("%K == %@", text, 1), false).empty()) << text;
    }
    EXPECT_EQ(f.s.context->count(FetchRequest("Item")), 6u);
}

// The pattern folded once for the store's rows decides as the plain text operation does, ASCII or not.
TEST(StorePredicate, AFoldedPatternMatchesAsTheTextOperation) {
    using store::detail::Op;
    const unsigned both = store::detail::CaseInsensitive | store::detail::DiacriticInsensitive;
    const Op ops[] = {Op::Equal, Op::NotEqual, Op::Contains, Op::BeginsWith, Op::EndsWith, Op::Like};
    // Pairs of subject and pattern. "abc" is longer than its subject "ab", "Straße" has a letter
    // that can fold to two, "**" has nothing between its wildcards, and "%" is special to SQL but
    // plain here.
    const std::pair<const char*, const char*> texts[] = {
        {"Alpha Hall", "hall"},
        {"Alpha Hall", "ALPHA"},
        {"Alpha", "alpha"},
        {"Élan", "ela"},
        {"elan", "ÉLAN"},
        {"ab", "abc"},
        {"", ""},
        {"Straße", "STRASSE"},
        {"x", ""},
        {"Zeta", "?eta"},
        {"a%b", "%"},
        {"hall", "Hall"},
        {"Alpha Hall", "*HALL*"},
        {"Élan", "*la*"},
        {"a*b", "*a*b*"},
        {"x", "**"},
        {"Straße", "*ss*"},
        {"ab", "*abc*"},
        // A first letter found more than once, in either case, before the text; at the end; a non-letter.
        {"Ro rOB", "rob"},
        {"Garobe", "OBE"},
        {"aaab", "AAB"},
        {"1-2", "-2"},
        {"Alpha Hall", "Hall "},
    };
    // The option sets are none, case only, and case with accents; ignoring accents alone isn't
    // tried.
    for (unsigned options : {0u, unsigned(store::detail::CaseInsensitive), both})
        for (Op op : ops)
            for (const auto& [subject, pattern] : texts) {
                // The pattern is prepared from options and text alone. The operation is named only
                // when matching, so one prepared pattern has to serve all six.
                store::detail::FoldedPattern folded(options, pattern);
                // The expected value comes from textOperation, so this shows that the two agree;
                // it doesn't fix which answer is right for a pair.
                EXPECT_EQ(folded.matches(op, subject),
                          store::detail::textOperation(op, options, subject, pattern))
                    << subject << " / " << pattern << " op " << int(op) << " options " << options;
            }
}
