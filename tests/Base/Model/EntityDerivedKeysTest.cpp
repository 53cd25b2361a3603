/*
 * Checks the values the model derives from imported data: section letter and day, category
 * colours, the five sorting slots, and child and visit counters, then the two sort descriptors
 * that order entities. The tests import a small JSON module and read the results; several then
 * change one side by a setter or a second import and save again, to show that the derived value
 * follows in that same save. Visit counters are the exception and move as soon as the link
 * changes, before a save. A later import in a test builds on the module left by the one before.
 */
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVExistsSortDescriptor.h"
#include "Base/Model/HVFieldSortDescriptor.h"
#include "Base/Model/HVVisitEntity.h"
#include "EntityModuleSupport.h"

#include <numeric>

namespace {

// Sections d1..d7; sorting modes: six "field" modes over d1..d6, one "field" mode without a field (sorting
// first by identifier, it must take no slot) and a "date" mode.
const char* sortedModule = R"({
    "structure": {"sections": [{"f": [{"id": "d1"}, {"id": "d2"}, {"id": "d3"}, {"id": "d4"}, {"id": "d5"},
                                      {"id": "d6"}, {"id": "d7"}]}]},
    "settings": {"sort": [
        {"sortId": 6, "type": "field", "fdid": "d6"}, {"sortId": 2, "type": "field", "fdid": "d2"},
        {"sortId": 9, "type": "date"}, {"sortId": 0, "type": "field"},
        {"sortId": 1, "type": "field", "fdid": "d1"}, {"sortId": 3, "type": "field", "fdid": "d3"},
        {"sortId": 4, "type": "field", "fdid": "d4"}, {"sortId": 5, "type": "field", "fdid": "d5"}]},
    "elements": {"list": [{"_id": "e", "name": "E", "f": [
        {"fdid": "d1", "s": "v1"}, {"fdid": "d2", "s": "v2"}, {"fdid": "d3", "s": "v3"}, {"fdid": "d4", "s": "v4"},
        {"fdid": "d5", "s": "v5"}, {"fdid": "d6", "s": "v6"}, {"fdid": "d7", "s": "v7"}]}]}})";

// Slot 1 comes first in the vector, so index 0 is sortingValue1; an unset slot reads as an empty
// string.
std::vector<std::string> slots(const HVEntity& entity) {
    return {entity.sortingValue1(), entity.sortingValue2(), entity.sortingValue3(), entity.sortingValue4(),
            entity.sortingValue5()};
}

// Gives the first match in the entity's own field order, skipping fields without a description,
// and null when none matches. A caller that dereferences the result at once must name a field the
// entity has.
std::shared_ptr<HVField> fieldOf(const HVEntity& entity, const std::string& fdid) {
    for (auto& field : entity.entityFields())
        if (field->entityFieldDescription() && field->entityFieldDescription()->id() == fdid)
            return field;
    return nullptr;
}

} // namespace

TEST_F(EntityModuleTest, SectionLetterAndDayBeforeSave) {
    // The time zone is set before the import because the day is the event's local one: in UTC the
    // same instant would give 2026-06-09.
    event->setTimezone("Pacific/Auckland");
    // 2026-06-09 20:00 UTC is the morning of 2026-06-10 in Auckland.
    ASSERT_TRUE(import(R"({"elements": {"list": [
        {"_id": "a", "name": "\u00e9cho", "start": 1781035200000},
        {"_id": "b", "name": "zeta"}, {"_id": "c"}]}})",
                       4));
    ASSERT_TRUE(context->save());
    // The letter is taken in upper case and without its accent, so the name starting with an
    // accented e goes under E. An entity without a name gets HVTerminator instead.
    EXPECT_EQ(entity("a")->sectionName(), "E");
    EXPECT_EQ(entity("a")->sectionDay(), "2026-06-10");
    EXPECT_EQ(entity("b")->sectionName(), "Z");
    EXPECT_TRUE(entity("b")->sectionDay().empty());
    EXPECT_EQ(entity("c")->sectionName(), std::string(HVTerminator));

    // Another time of the same day changes nothing and tells nobody.
    auto a = entity("a");
    int heard = 0;
    auto observation = a->observe("sectionDay", [&](store::Object&, const std::string&) { ++heard; });
    // JSON dates are in milliseconds, fnd::Date in seconds. One hour on is 21:00 UTC, which is
    // 09:00 on 2026-06-10 in Auckland, so the day comes out equal and the observer must not be
    // called.
    a->setStartDate(fnd::Value(fnd::Date(1781035200 + 3600)));
    ASSERT_TRUE(context->save());
    EXPECT_EQ(heard, 0);
    // A full day on moves the date to 2026-06-11. Date and name change before one save, and the
    // observer of sectionDay hears one change in all.
    a->setStartDate(fnd::Value(fnd::Date(1781035200 + 86400)));
    a->setName(fnd::Value("Bravo"));
    ASSERT_TRUE(context->save());
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(a->sectionDay(), "2026-06-11");
    EXPECT_EQ(a->sectionName(), "B");
    // A null date has no day, so the save empties the value rather than keeping the old one.
    a->setStartDate(fnd::Value());
    ASSERT_TRUE(context->save());
    EXPECT_TRUE(a->sectionDay().empty());
}

TEST_F(EntityModuleTest, ColoursFollowTheCategories) {
    ASSERT_TRUE(
        import(R"({"categories": {"list": [{"_id": "r", "clr": "FF0000"}, {"_id": "r2", "clr": "FF0000"},
                                                    {"_id": "g", "clr": "00FF00"}, {"_id": "n"}]},
                           "elements": {"list": [{"_id": "e", "cats": ["r", "r2", "g", "n"]},
                                                 {"_id": "plain", "cats": ["n"]}]}})",
               4));
    ASSERT_TRUE(context->save());
    // The colours are distinct, sorted as text and joined by commas: two categories share FF0000,
    // which appears once, and "n" has no colour yet and adds nothing.
    EXPECT_EQ(entity("e")->colors(), "00FF00,FF0000");
    EXPECT_EQ(entity("plain")->colors(), "");
    // Only the category is touched here; the save has to carry the change on to the entities in
    // it.
    category("n")->setColor("0000FF");
    ASSERT_TRUE(context->save());
    EXPECT_EQ(entity("plain")->colors(), "0000FF");
    EXPECT_EQ(entity("e")->colors(), "0000FF,00FF00,FF0000");

    // A colour and an entity's categories changed in one save: the entity's colours take both, whichever
    // hook runs first.
    category("g")->setColor("123456");
    entity("plain")->addCategoriesObject(category("g"));
    // Entity e keeps FF0000 although r leaves, because r2 still brings the same colour.
    entity("e")->removeCategoriesObject(category("r"));
    ASSERT_TRUE(context->save());
    EXPECT_EQ(entity("plain")->colors(), "0000FF,123456");
    EXPECT_EQ(entity("e")->colors(), "0000FF,123456,FF0000");
}

TEST_F(EntityModuleTest, SixFieldModesFillFiveSlots) {
    ASSERT_TRUE(import(sortedModule, 4)) << error->localizedDescription();
    ASSERT_TRUE(context->save());
    auto e = entity("e");
    // Slots are filled by ascending sortId, not by place in the list: the mode with sortId 6 is
    // listed first, yet comes sixth among those with a field and finds no slot left.
    EXPECT_EQ(slots(*e), (std::vector<std::string>{"v1", "v2", "v3", "v4", "v5"}));
    auto slotted = HVEntity::slottedSortingModes(*module);
    ASSERT_EQ(slotted.size(), 5u);
    EXPECT_EQ(slotted[1]->idValue(), 2);
    // The date mode leads this order with the largest identifier, 9, so the full order is not by
    // identifier alone.
    EXPECT_EQ(HVEntity::orderedSortingModes(*module).front()->type(), "date");

    // Without sorting modes, or with none that reads a field, every slot is empty.
    for (const char* settings : {R"({"settings": {"sort": [{"sortId": 9, "type": "date"}]}})",
                                 R"({"settings": {"sort": []}})"}) {
        // Each round fills the slots anew and asserts it; otherwise the second round would start
        // from empty slots and prove nothing.
        ASSERT_TRUE(import(sortedModule, 4));
        ASSERT_TRUE(context->save());
        ASSERT_EQ(slots(*e), (std::vector<std::string>{"v1", "v2", "v3", "v4", "v5"}));
        ASSERT_TRUE(import(settings, 4));
        ASSERT_TRUE(context->save());
        EXPECT_EQ(slots(*e), std::vector<std::string>(5)) << settings;
    }
}

TEST_F(EntityModuleTest, SaveHooksRegenerateSortingValues) {
    ASSERT_TRUE(import(sortedModule, 4));
    ASSERT_TRUE(context->save());
    auto e = entity("e");

    // A field's new text reaches its entity's slot in the same save.
    fieldOf(*e, "d2")->setStringVal("changed");
    ASSERT_TRUE(context->save());
    EXPECT_EQ(e->sortingValue2(), "changed");
    // The slot written during the save belongs to that save and leaves the entity with no pending
    // change.
    EXPECT_FALSE(e->hasChanges());

    // A sorting mode that names another field.
    for (auto& mode : module->sortingModes())
        if (mode->idValue() == 1)
            mode->setEntityFieldDescription(description("d7"));
    // Slot 1 belongs to the mode with sortId 1, which now reads d7 instead of d1.
    ASSERT_TRUE(context->save());
    EXPECT_EQ(e->sortingValue1(), "v7");

    // The module's new sorting modes.
    ASSERT_TRUE(import(R"({"settings": {"sort": [{"sortId": 1, "type": "field", "fdid": "d6"}]}})", 4));
    ASSERT_TRUE(context->save());
    // The one remaining mode fills slot 1 from d6, and slots 2 to 5 are cleared, not left with
    // their former texts.
    EXPECT_EQ(slots(*e), (std::vector<std::string>{"v6", "", "", "", ""}));

    // New fields of a listed entity.
    ASSERT_TRUE(import(R"({"elements": {"list": [{"_id": "e", "f": [{"fdid": "d6", "s": "new"}]}]}})", 4));
    ASSERT_TRUE(context->save());
    // The new d6 field supplies the slot; were the old one still the entity's first for d6, the
    // slot would read v6.
    EXPECT_EQ(e->sortingValue1(), "new");
}

TEST_F(EntityModuleTest, ASlotTakesTheFirstFieldOfItsDescription) {
    // Two fields for d1 (the first by identifier wins) and a field for d2 without a text, before one with.
    ASSERT_TRUE(import(R"({"structure": {"sections": [{"f": [{"id": "d1"}, {"id": "d2"}]}]},
        "settings": {"sort": [{"sortId": 1, "type": "field", "fdid": "d1"},
                              {"sortId": 2, "type": "field", "fdid": "d2"}]},
        "elements": {"list": [{"_id": "e", "f": [{"fdid": "d1", "s": "first"}, {"fdid": "d2", "i": 4},
                                                 {"fdid": "d1", "s": "second"}, {"fdid": "d2", "s": "later"}]}]}})",
                       4));
    ASSERT_TRUE(context->save());
    // The first d2 field holds the number 4 and no text. It is still the one chosen, so slot 2
    // stays empty and "later" is passed over.
    EXPECT_EQ(slots(*entity("e")), (std::vector<std::string>{"first", "", "", "", ""}));
    // The accessor gives an empty string for a null attribute, so the stored value is asked for to
    // tell null from empty.
    EXPECT_TRUE(entity("e")->attributeValue("sortingValue2").isNull());
}

// A module recomputes all its entities at once: each slot still takes its own entity's first field of the
// description, as the entity would on its own.
TEST_F(EntityModuleTest, AModuleFillsEachEntitysSlotsFromItsOwnFields) {
    ASSERT_TRUE(import(R"({"structure": {"sections": [{"f": [{"id": "d1"}, {"id": "d2"}, {"id": "d3"}]}]},
        "settings": {"sort": [{"sortId": 1, "type": "field", "fdid": "d1"},
                              {"sortId": 2, "type": "field", "fdid": "d2"}]},
        "elements": {"list": [
            {"_id": "a", "f": [{"fdid": "d3", "s": "a3"}, {"fdid": "d2", "s": "a2"}, {"fdid": "d1", "s": "a1"}]},
            {"_id": "b", "f": [{"fdid": "d2", "s": "b2"}]},
            {"_id": "c", "f": [{"fdid": "d1", "i": 4}, {"fdid": "d2", "s": "c2"}, {"fdid": "d1", "s": "c1"}]},
            {"_id": "d"}]}})",
                       4))
        << error->localizedDescription();
    ASSERT_TRUE(context->save());
    // Entity a lists its fields in reverse, so each value must be matched by description, not by
    // place. In c the first d1 field has only a number, hence an empty slot 1 although c1 follows.
    // The gaps of b and d would show a text taken from a neighbour.
    const std::pair<const char*, std::vector<std::string>> expected[] = {
        {"a", {"a1", "a2", "", "", ""}},
        {"b", {"", "b2", "", "", ""}},
        {"c", {"", "c2", "", "", ""}},
        {"d", {"", "", "", "", ""}},
    };
    const auto slotted = HVEntity::slottedSortingModes(*module);
    for (const auto& [id, values] : expected) {
        auto e = entity(id);
        ASSERT_TRUE(e) << id;
        EXPECT_EQ(slots(*e), values) << id;
        // Recomputing equal values must write nothing; a slot the module had chosen differently
        // would turn up as a change here.
        e->generateSortingValues(slotted);
        EXPECT_FALSE(e->hasChanges()) << id << ": on its own the entity chooses the same texts";
    }
}

TEST_F(EntityModuleTest, ChildrenAreCountedOnceUpTheTree) {
    ASSERT_TRUE(import(R"({"categories": {"list": [{"_id": "p"}, {"_id": "s1", "parent": "p"},
                                                    {"_id": "s2", "parent": "p"}, {"_id": "s11", "parent": "s1"}]},
                           "elements": {"list": [{"_id": "x", "cats": ["s1", "s2"]}, {"_id": "y", "cats": ["s11"]},
                                                 {"_id": "z", "cats": ["p", "s2"]}]}})",
                       4));
    ASSERT_TRUE(context->save());
    // Entity x is in s1 and s2, y in s11 below s1, z in p and s2. So p counts x, y and z, each
    // once although x and z reach it by two ways; s1 counts x and y, s2 counts x and z.
    EXPECT_EQ(category("p")->childrenCountValue(), 3);
    EXPECT_EQ(category("s1")->childrenCountValue(), 2);
    EXPECT_EQ(category("s2")->childrenCountValue(), 2);
    EXPECT_EQ(category("s11")->childrenCountValue(), 1);
    ASSERT_TRUE(import(R"({"elements": {"delete": ["y"], "list": [{"_id": "x", "cats": []}]}})", 4));
    ASSERT_TRUE(context->save());
    // Only z is left under p: y is deleted, and the empty "cats" list takes x out of its
    // categories.
    EXPECT_EQ(category("p")->childrenCountValue(), 1);
    EXPECT_EQ(category("s1")->childrenCountValue(), 0);
    EXPECT_EQ(category("s11")->childrenCountValue(), 0);
}

TEST_F(EntityModuleTest, VisitCountersMoveOnlyOnTransitionsAndStayAtOrAboveZero) {
    ASSERT_TRUE(import(R"({"categories": {"list": [{"_id": "p"}, {"_id": "s1", "parent": "p"},
                                                    {"_id": "s2", "parent": "p"}, {"_id": "other"}]},
                           "elements": {"list": [{"_id": "x", "cats": ["s1", "s2"]}]}})",
                       4));
    auto x = entity("x");
    // The order is the parent, its two children, and a category that x is not in, whose counter
    // must stay 0.
    auto counts = [&] {
        return std::vector<int>{category("p")->visitCountValue(), category("s1")->visitCountValue(),
                                category("s2")->visitCountValue(), category("other")->visitCountValue()};
    };
    // The arguments are the state before and after. Only a difference between them counts: false
    // to true adds one to each category of the entity and to their parents, true to false takes
    // one off.
    x->visitDidChange(false, true);
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1, 0})); // the parent is reached twice, counted once
    x->visitDidChange(true, true);
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1, 0}));
    x->visitDidChange(true, false);
    // The second withdrawal finds the counters at 0 and may not take them to -1.
    x->visitDidChange(true, false);
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0, 0}));
    x->visitDidChange(false, false);
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0, 0}));
    // Without a visit entry a deletion leaves the counters alone.
    category("p")->setVisitCountValue(2);
    context->deleteObject(x);
    EXPECT_EQ(category("p")->visitCountValue(), 2);
    EXPECT_FALSE(x->hasVisit());
    ASSERT_TRUE(context->save());
}

// ---- Sort descriptors

TEST_F(EntityModuleTest, VisitCountersFollowEverySideOfTheVisitLink) {
    ASSERT_TRUE(import(R"({"categories": {"list": [{"_id": "p"}, {"_id": "s", "parent": "p"}]},
                           "elements": {"list": [{"_id": "x", "cats": ["s"]}, {"_id": "y", "cats": ["s"]}]}})",
                       4));
    // Both entities sit in s, so p and s carry the same number in each check: how many entities of
    // s have a visit entry.
    auto counts = [&] {
        return std::vector<int>{category("p")->visitCountValue(), category("s")->visitCountValue()};
    };
    // A new entry linked from its own side, as the list screens and the visit import link it.
    auto first = HVVisitEntity::insertInManagedObjectContext(*context);
    // Setting the link counts at once, without a save.
    first->setEntityObject(entity("x"));
    EXPECT_EQ(counts(), (std::vector<int>{1, 1}));
    // Moving the entry to another entity takes the first out of the count and puts the second in.
    first->setEntityObject(entity("y"));
    // The totals are 1 and 1 before and after the move, so the cleared link on x is what shows
    // that the first entity was left.
    EXPECT_FALSE(entity("x")->hasVisit());
    EXPECT_EQ(counts(), (std::vector<int>{1, 1}));
    // The entity's own setter with an entry that already names it counts once.
    auto second = HVVisitEntity::insertInManagedObjectContext(*context);
    entity("x")->setVisit(second);
    EXPECT_EQ(second->entityObject(), entity("x"));
    EXPECT_EQ(counts(), (std::vector<int>{2, 2}));
    // Unlinking from the entry's side, then deleting an entry, then deleting a planned entity.
    second->setEntityObject(nullptr);
    EXPECT_EQ(counts(), (std::vector<int>{1, 1}));
    // Linked again so that the deletion starts from an entry that counts.
    entity("x")->setVisit(second);
    context->deleteObject(second);
    EXPECT_EQ(counts(), (std::vector<int>{1, 1}));
    // The first entry is still linked to y; deleting the entity takes its visit out of the
    // counters too.
    context->deleteObject(entity("y"));
    EXPECT_EQ(counts(), (std::vector<int>{0, 0}));
    ASSERT_TRUE(context->save());
    // The save must not count the same changes a second time.
    EXPECT_EQ(counts(), (std::vector<int>{0, 0}));
}

TEST_F(EntityModuleTest, FieldSortDescriptorIsATotalOrder) {
    ASSERT_TRUE(import(R"({"structure": {"sections": [{"f": [{"id": "t"}]}]},
        "elements": {"list": [
          {"_id": "1", "name": "Echo", "f": [{"fdid": "t", "s": "b"}]},
          {"_id": "2", "name": "Delta", "f": [{"fdid": "t", "s": "A"}]},
          {"_id": "3", "name": "charlie"},
          {"_id": "4", "name": "Bravo", "f": [{"fdid": "t", "s": "\u00e1"}]},
          {"_id": "5", "name": "alpha"},
          {"_id": "6", "name": "Same", "f": [{"fdid": "t", "s": "\u00c9t\u00e9"}]},
          {"_id": "7", "name": "same", "f": [{"fdid": "t", "s": "ete"}]}]}})",
                       4));
    // Built with ascending false, yet the order checked below runs from the smallest text upwards:
    // the flag does not turn it round.
    auto descriptor = HVFieldSortDescriptor::sortDescriptorWithKey("sortingValue1", false, description("t"));
    std::vector<store::ObjectPtr> objects;
    for (const char* id : {"1", "2", "3", "4", "5", "6", "7"})
        objects.push_back(entity(id));
    // Categories are not entities and so come after all of them. The second one is needed only to
    // compare two such objects with each other.
    auto other = HVEntityCategory::insertInManagedObjectContext(*context);
    auto another = HVEntityCategory::insertInManagedObjectContext(*context);
    objects.push_back(other);

    // Antisymmetric and transitive over every pair and triple.
    for (auto& a : objects)
        for (auto& b : objects) {
            // The pairs include each object with itself, where the result has to be 0.
            EXPECT_EQ(descriptor.compareObject(a, b), -descriptor.compareObject(b, a));
            for (auto& c : objects)
                if (descriptor.compareObject(a, b) <= 0 && descriptor.compareObject(b, c) <= 0) {
                    EXPECT_LE(descriptor.compareObject(a, c), 0);
                }
        }
    EXPECT_EQ(descriptor.compareObject(entity("6"), entity("7")), 0); // case and accents alike, names alike
    EXPECT_EQ(descriptor.compareObject(other, another), 0);

    // Whatever the input order: texts (ties by name), then entities without the text, then the rest.
    std::vector<std::size_t> order(objects.size());
    // Holds indices into objects, so that the input order of a round can be compared with its
    // result.
    std::iota(order.begin(), order.end(), 0);
    for (int round = 0; round < 5; ++round) {
        std::vector<store::ObjectPtr> shuffled;
        for (auto i : order)
            shuffled.push_back(objects[i]);
        descriptor.sort(shuffled);
        std::vector<std::string> names;
        // Only entities are cast and asked for a name; the category shows as a dash.
        for (auto& o : shuffled)
            names.push_back(o == other ? "-" : std::static_pointer_cast<HVEntity>(o)->name());
        auto sixFirst =
            std::find(names.begin(), names.end(), "Same") < std::find(names.begin(), names.end(), "same");
        // Indices 5 and 6 are the entities with identifiers 6 and 7, because the list starts at 0.
        auto sixBefore = std::find(order.begin(), order.end(), 5) < std::find(order.begin(), order.end(), 6);
        EXPECT_EQ(sixFirst, sixBefore); // equal entities keep their order
        // These two may stand either way round, depending on the input, so they leave before the
        // comparison with the fixed order.
        std::erase(names, "same");
        std::erase(names, "Same");
        EXPECT_EQ(names, (std::vector<std::string>{"Bravo", "Delta", "Echo", "alpha", "charlie", "-"}));
        // Makes a new, repeatable order for the next round: 0 to 7 becomes 3 4 5 6 7 0 1 2 and
        // then 6 5 4 3 7 0 1 2, which already puts index 6 before 5.
        std::rotate(order.begin(), order.begin() + 3, order.end());
        std::reverse(order.begin(), order.begin() + 4);
    }

    // Asking for the reverse leaves the flag at false and keeps the field description along with
    // the key.
    auto copy = descriptor.reversedSortDescriptor();
    EXPECT_EQ(copy.key(), "sortingValue1");
    EXPECT_FALSE(copy.ascending());
    EXPECT_EQ(copy.fieldDescription(), description("t"));
    EXPECT_EQ(descriptor.storeSortDescriptor().keyPath(), "sortingValue1");
}

TEST_F(EntityModuleTest, ExistsSortDescriptorPutsPresentValuesFirst) {
    ASSERT_TRUE(import(R"({"elements": {"list": [
          {"_id": "1", "name": "b"}, {"_id": "2", "name": "C", "start": 1781035200000},
          {"_id": "3", "name": "a"}, {"_id": "4", "name": "B", "start": 1781035200000}]}})",
                       4));
    HVExistsSortDescriptor descriptor("startDate", false);
    std::vector<store::ObjectPtr> objects{entity("1"), entity("2"), entity("3"), entity("4")};
    // Entities 2 and 4 have a start and go ahead; within each group the name decides, giving B, C
    // and then a, b.
    descriptor.reversedSortDescriptor().sort(objects);
    std::vector<std::string> names;
    for (auto& o : objects)
        names.push_back(std::static_pointer_cast<HVEntity>(o)->name());
    EXPECT_EQ(names, (std::vector<std::string>{"B", "C", "a", "b"}));
    for (auto& a : objects)
        for (auto& b : objects)
            EXPECT_EQ(descriptor.compareObject(a, b), -descriptor.compareObject(b, a));
}
