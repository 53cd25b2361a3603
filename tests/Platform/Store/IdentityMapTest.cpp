/*
 * Runs the same random steps on an IdentityMap and on a std::map and requires equal answers
 * throughout. Each step picks an entity and a key, then erases, finds or makes, or plainly inserts
 * under that ID, and looks the ID up again. The std::map settles what the outcome must be, down to
 * which object is registered, and a closing walk over it shows that no entry got lost on the way.
 */
#include "StoreFixture.h"

#include "Platform/Store/IdentityMap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace storetest;

// Registrations (plain, or made on a missed look-up), lookups and removals agree with an ordered map, for
// keys that come in runs (inserts), with gaps (fetches of a subentity), or at random, in the tables of two
// inheritance trees.
TEST(StoreIdentityMap, AgreesWithAnOrderedMapWhateverTheKeys) {
    auto model = makeModel();
    const store::Entity* entities[] = {model->entityNamed("Item"), model->entityNamed("Exhibitor"),
                                       model->entityNamed("Category")};
    // Runs give 1, 1, 2, 2 and so on up to 15000, gaps give 1, 1, 25, 25, 49, so two neighbouring
    // steps share a key and the second can meet or erase what the first registered.
    struct Pattern {
        const char* name;
        std::int64_t (*key)(std::mt19937&, int step);
    } patterns[] = {
        {"runs", [](std::mt19937&, int step) { return std::int64_t(1 + step / 2); }},
        {"gaps", [](std::mt19937&, int step) { return std::int64_t(1 + 24 * (step / 2)); }},
        {"random", [](std::mt19937& random, int) { return std::int64_t(1 + random() % 100000); }},
    };
    for (const auto& pattern : patterns) {
        store::IdentityMap map;
        std::map<std::pair<int, std::int64_t>, store::ObjectPtr> reference;
        std::mt19937 random(7);
        for (int step = 0; step < 30000; ++step) {
            const store::Entity* entity = entities[random() % 3];
            const std::int64_t key = pattern.key(random, step);
            const store::ObjectID id(entity, key, 1);
            // Keyed by the root's index, so entities of one tree with equal keys count as a single
            // entry.
            const std::pair<int, std::int64_t> at{entity->root()->index(), key};
            if (random() % 5 == 0) {
                ASSERT_EQ(map.erase(id), reference.erase(at) > 0) << pattern.name << step;
            } else if (random() % 2 == 0) {
                // Registers only what is not registered yet, and makes an object only then.
                bool made = false;
                store::ObjectPtr object = map.findOrInsert(id, [&] {
                    made = true;
                    return std::make_shared<store::Object>();
                });
                ASSERT_EQ(made, !reference.count(at)) << pattern.name << step;
                if (made)
                    reference[at] = object;
                ASSERT_EQ(object.get(), reference[at].get()) << pattern.name << step;
            } else if (!reference.count(at)) {
                auto object = std::make_shared<store::Object>();
                map.insert(id, object);
                reference[at] = object;
            }
            const store::ObjectPtr* found = map.find(id);
            ASSERT_EQ(found ? found->get() : nullptr, reference.count(at) ? reference[at].get() : nullptr)
                << pattern.name << step;
        }
        ASSERT_EQ(map.size(), reference.size()) << pattern.name;
        for (const auto& [at, object] : reference) {
            // Only the root's index was kept, so what Exhibitor registered is looked up as Item
            // and must still be found.
            const store::Entity* entity =
                at.first == entities[2]->root()->index() ? entities[2] : entities[0];
            const store::ObjectPtr* found = map.find(store::ObjectID(entity, at.second, 1));
            ASSERT_TRUE(found && found->get() == object.get()) << pattern.name << at.second;
        }
    }
}
