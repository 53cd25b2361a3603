// Damaged store files of each kind: found at open or in use, moved aside, and the visitor's own rows carried
// into the new store as far as they still read, then tied again to the content they belonged to.
#include "StoreFixture.h"

#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Object.h"
#include "Platform/Store/Predicate.h"
#include "Platform/Store/Relink.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <map>

using namespace storetest;
namespace fs = std::filesystem;

namespace {

// Content (items) and the visitor's notes on them.
std::shared_ptr<store::Model> notesModel() {
    auto model = std::make_shared<store::Model>();
    model->entity("Item")
        .attribute("id", AttributeType::Int32)
        .attribute("name", AttributeType::String)
        .toOne("note", "Note", "item");
    // The inverse pair is declared from both sides, so tying a note to its item also sets the
    // item's own "note". The relink checks further down rest on that.
    model->entity("Note")
        .attribute("text", AttributeType::String)
        .attribute("rating", AttributeType::Int16)
        .toOne("item", "Item", "note");
    // A fetch of "Note" also returns photo notes, because PhotoNote has Note as its parent. This
    // is why one fetch can count all 600.
    model->entity("PhotoNote").parent("Note").attribute("path", AttributeType::String);
    model->setVersionIdentifiers({"1"});
    std::string error;
    EXPECT_TRUE(model->finish(&error)) << error;
    return model;
}

// Large enough for the notes to fill well over ten leaf pages: 600 texts of about 310 bytes come
// to some 186 KB, or about 45 pages if a page is 4096 bytes. Damaging one page then loses some
// notes and leaves others.
constexpr int kNotes = 600;

// The number makes each text unique, so a row carried under the wrong key shows up. The long run
// of one letter only adds bulk: note 27 is "note 27 " followed by 300 times 'b', as 27 % 26 is 1.
std::string noteText(int i) {
    return "note " + std::to_string(i) + " " + std::string(300, char('a' + i % 26));
}

std::shared_ptr<store::Coordinator> carrying(const std::shared_ptr<store::Model>& model) {
    auto coordinator = store::Coordinator::create(model);
    // Must be set before addStore, since the damage is found and the rows are copied during that
    // call. Naming "Note" covers PhotoNote as well; "id" is the attribute by which a carried note
    // finds its item again.
    coordinator->setCarryOver({{"Note"}, "id"});
    return coordinator;
}

// A closed store of 600 notes (every tenth a photo note), each on its own item, the items written after the
// notes so that the notes fill the first pages.
void writeStore(const std::string& path) {
    auto model = notesModel();
    auto coordinator = carrying(model);
    ASSERT_TRUE(coordinator->addStore(path));
    auto context = store::Context::create(coordinator);
    // Holds the notes across the two saves, so that item i can be tied to note i in the second
    // loop.
    std::vector<store::ObjectPtr> notes;
    for (int i = 0; i < kNotes; ++i) {
        // Numbers 0, 10, 20 up to 590 become photo notes, 60 in all.
        auto note = context->insertObject(i % 10 ? "Note" : "PhotoNote");
        note->setAttributeValue("text", fnd::Value(noteText(i)));
        note->setAttributeValue("rating", fnd::Value(i % 5));
        notes.push_back(note);
    }
    // Saving the notes on their own first gives them their keys, 1 to 600 in order, and the
    // earlier pages of the file.
    ASSERT_TRUE(context->save());
    for (int i = 0; i < kNotes; ++i) {
        auto item = context->insertObject("Item");
        // Ids start at 1000 so that they can't be mistaken for primary keys: note 0 has key 1 and
        // belongs to item 1000.
        item->setAttributeValue("id", fnd::Value(1000 + i));
        item->setAttributeValue("name", fnd::Value("item " + std::to_string(i)));
        notes[std::size_t(i)]->setToOne("item", item);
    }
    ASSERT_TRUE(context->save());
    // The tests damage the main file directly. Pages still waiting in the write-ahead log would
    // hide that damage or be missing from the page list, so they have to be in the main file
    // first.
    coordinator->waitForCheckpoint();
}

// The pages (numbered from 1) that hold rows of a table.
std::vector<int> leafPages(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    std::vector<int> pages;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // Interior and overflow pages are left out, so each page listed holds rows. The order by
        // page number makes the middle entry a page from the middle of the table.
        std::string sql =
            "SELECT pageno FROM dbstat WHERE name = '" + table + "' AND pagetype = 'leaf' ORDER BY pageno";
        // Needs an SQLite built with the dbstat table. Without it the prepare fails and the list
        // stays empty; the statement is then still null, which finalize accepts.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                pages.push_back(sqlite3_column_int(st, 0));
        sqlite3_finalize(st);
    }
    // Closed even when the open failed, because SQLite can hand out a handle in that case too.
    sqlite3_close(db);
    return pages;
}

void overwrite(const std::string& path, std::size_t offset, const std::string& bytes) {
    // Opening with both in and out keeps the existing content; out alone would truncate the file
    // and turn each kind of damage into a short file.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff(offset));
    file.write(bytes.data(), std::streamsize(bytes.size()));
}

std::size_t pageSize(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char header[18] = {};
    file.read(reinterpret_cast<char*>(header), 18);
    // The size is stored big-endian in two bytes: 0x10 0x00 gives 4096. 65536 doesn't fit and is
    // stored as 1. Callers need the header intact, so they ask for the size before overwriting
    // anything.
    const std::size_t size = std::size_t(header[16]) << 8 | header[17];
    return size == 1 ? 65536 : size;
}

// The notes of a store by their key: text and whether it is a photo note.
std::map<std::int64_t, std::pair<std::string, bool>> notesOf(store::Context& context) {
    // Ordered by key, so the last entry has the highest key, which the test of new keys uses.
    std::map<std::int64_t, std::pair<std::string, bool>> out;
    for (const auto& note : context.fetch(store::FetchRequest("Note")))
        out[note->objectID().primaryKey()] = {std::string(note->attributeValue("text").asText()),
                                              note->entity().name() == "PhotoNote"};
    return out;
}

} // namespace

TEST(StoreDamage, EachKindIsMovedAsideAndTheNotesThatReadAreCarriedOver) {
    enum class Expect { All, Some, None };
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> damage;
        Expect kept;
        bool itemsRead = false; // the items the notes point to still read
    };
    const Case cases[] = {
        {"garbage in a page of notes",
         [](const std::string& path) {
             auto pages = leafPages(path, "T_Note");
             ASSERT_GT(pages.size(), 10u);
             const std::size_t size = pageSize(path);
             // Pages count from 1, so page p starts at (p - 1) * size: page 40 of 4096 bytes
             // starts at 159744. Only this one page is lost, and the items stay readable.
             overwrite(path, std::size_t(pages[pages.size() / 2] - 1) * size, std::string(size, '\x5A'));
         },
         Expect::Some, true},
        {"damaged header", [](const std::string& path) { overwrite(path, 0, std::string(100, '\x13')); },
         Expect::None},
        {"cut short",
         [](const std::string& path) {
             auto pages = leafPages(path, "T_Note");
             // Page p ends at p * size, so the middle page of notes is the last one kept. The
             // later notes go, and so do the items, which were written after them.
             fs::resize_file(path, std::size_t(pages[pages.size() / 2]) * pageSize(path));
         },
         Expect::Some},
        {"zero-filled",
         [](const std::string& path) {
             // The length stays the same, which sets this case apart from the emptied file below.
             const auto size = fs::file_size(path);
             overwrite(path, 0, std::string(size, '\0'));
         },
         Expect::None},
        // Not a new store: SQLite writes a header with a store's first statement.
        {"emptied", [](const std::string& path) { fs::resize_file(path, 0); }, Expect::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempDir() + "/event.sqlite";
        writeStore(path);
        std::map<std::int64_t, std::pair<std::string, bool>> before;
        {
            // The baseline is read through a store that the inner scope closes again before the
            // file is damaged.
            auto s = openStore(notesModel(), path);
            before = notesOf(*s.context);
            ASSERT_EQ(before.size(), std::size_t(kNotes));
        }
        c.damage(path);

        auto coordinator = carrying(notesModel());
        std::string error;
        // Damage doesn't make the open fail: the old file is moved aside and a new store takes its
        // place at the same path. Only movedAsidePath tells the two outcomes apart.
        ASSERT_TRUE(coordinator->addStore(path, &error)) << error;
        ASSERT_FALSE(coordinator->movedAsidePath().empty());
        EXPECT_TRUE(fs::exists(coordinator->movedAsidePath()));
        const auto& report = coordinator->carryOverReport();
        auto context = store::Context::create(coordinator);
        auto after = notesOf(*context);
        // Whatever came over is the visitor's note as it was, under its own key and entity.
        for (const auto& [key, note] : after)
            EXPECT_EQ(before.at(key), note) << key;
        // Counts are kept per entity, and an entity may have no entry, where at() would throw.
        const std::int64_t copied = (report.copied.count("Note") ? report.copied.at("Note") : 0) +
                                    (report.copied.count("PhotoNote") ? report.copied.at("PhotoNote") : 0);
        EXPECT_EQ(copied, std::int64_t(after.size()));
        switch (c.kept) {
        case Expect::All:
            EXPECT_EQ(after.size(), before.size());
            EXPECT_TRUE(report.incomplete.empty());
            break;
        case Expect::Some:
            EXPECT_GT(after.size(), 0u);
            EXPECT_LT(after.size(), before.size());
            EXPECT_TRUE(report.incomplete.count("Note") || report.incomplete.count("PhotoNote"));
            break;
        // Both entities must be named as incomplete, so that a total loss can't pass for a store
        // that never had notes.
        case Expect::None:
            EXPECT_TRUE(after.empty());
            EXPECT_EQ(report.incomplete, (std::set<std::string>{"Note", "PhotoNote"}));
            break;
        }
        // The content is gone with the damaged file; a new import brings it back and the notes find their
        // items again by id.
        EXPECT_EQ(context->count(store::FetchRequest("Item")), 0u);
        // Stands in for the new import: the same ids, 1000 to 1599, on new objects. The items have
        // to exist before relinking can find them.
        for (int i = 0; i < kNotes; ++i) {
            auto item = context->insertObject("Item");
            item->setAttributeValue("id", fnd::Value(1000 + i));
        }
        // Written without an item, to check the key it gets and to show that relinking concerns
        // carried notes only.
        auto note = context->insertObject("Note");
        note->setAttributeValue("text", fnd::Value("written after"));
        ASSERT_TRUE(context->save(&error)) << error;
        if (!after.empty()) {
            EXPECT_GT(note->objectID().primaryKey(), after.rbegin()->first)
                << "new keys never reuse carried ones";
        }
        // A link whose item still read waits for it; with the items cut off, the notes stay without them.
        const auto pending = coordinator->pendingLinks().size();
        // In the case of one garbage page each surviving note has a pending link; in the others
        // there are none.
        EXPECT_EQ(pending, c.itemsRead ? after.size() : 0u);
        auto tied = store::relinkCarriedObjects(*context);
        EXPECT_EQ(tied.size(), pending);
        ASSERT_TRUE(context->save(&error)) << error;
        // Forgotten only after the save has succeeded, so a link stays pending until its tie is
        // stored.
        coordinator->forgetPendingLinks(tied);
        EXPECT_TRUE(coordinator->pendingLinks().empty());
        for (const auto& carried : context->fetch(store::FetchRequest("Note"))) {
            if (carried == note || !c.itemsRead)
                continue;
            auto item = carried->toOne("item");
            // For example, the note with key 37 was number 36 and must be back on item 1036.
            ASSERT_TRUE(item);
            // Note n was written on item 1000 + n, with keys given in order from 1.
            EXPECT_EQ(item->attributeValue("id").asInt(), 1000 + carried->objectID().primaryKey() - 1);
            EXPECT_EQ(item->toOne("note"), carried) << "the inverse follows";
        }
    }
}

TEST(StoreDamage, DamageFoundInUseMovesTheStoreAsideAtTheNextOpenWithAllTheNotes) {
    const std::string path = tempDir() + "/event.sqlite";
    writeStore(path);
    // Content pages only: the check of the notes at open passes.
    auto pages = leafPages(path, "T_Item");
    ASSERT_GE(pages.size(), 4u);
    const std::size_t size = pageSize(path);
    // Skips the 8-byte page header and overwrites the start of the cell pointers behind it, so the
    // page still looks like a leaf but its first rows can't be found.
    for (int page : pages)
        overwrite(path, std::size_t(page - 1) * size + 8, std::string(64, '\xEE'));
    {
        auto coordinator = carrying(notesModel());
        ASSERT_TRUE(coordinator->addStore(path));
        std::vector<std::string> told;
        coordinator->setDamageObserver([&](const std::string& problem) { told.push_back(problem); });
        EXPECT_TRUE(coordinator->movedAsidePath().empty());
        EXPECT_FALSE(coordinator->isDamaged());
        auto context = store::Context::create(coordinator);
        std::string error;
        // The fetch reports the damage three ways: through the error string, through isDamaged and
        // through the observer, which has been called by the time the fetch returns.
        context->fetch(store::FetchRequest("Item"), &error);
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(coordinator->isDamaged());
        // Told as the statement finds it, once.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("malformed"), std::string::npos) << told[0];
        context->fetch(store::FetchRequest("Item"), &error);
        EXPECT_EQ(told.size(), 1u);
    }
    // This coordinator has seen no damage itself, and the notes read well, so the decision to move
    // the file must come from what the first one left behind.
    auto coordinator = carrying(notesModel());
    ASSERT_TRUE(coordinator->addStore(path));
    ASSERT_FALSE(coordinator->movedAsidePath().empty());
    EXPECT_FALSE(fs::exists(path + "-damaged"));
    EXPECT_TRUE(coordinator->carryOverReport().incomplete.empty());
    auto context = store::Context::create(coordinator);
    EXPECT_EQ(context->count(store::FetchRequest("Note")), std::size_t(kNotes));
    // The links to items whose rows no longer read are dropped; the notes stay.
    EXPECT_LT(coordinator->pendingLinks().size(), std::size_t(kNotes));
}

TEST(StoreDamage, AHealthyStoreOpensAsItIs) {
    const std::string path = tempDir() + "/event.sqlite";
    writeStore(path);
    auto coordinator = carrying(notesModel());
    ASSERT_TRUE(coordinator->addStore(path));
    EXPECT_TRUE(coordinator->movedAsidePath().empty());
    // Nothing is reported as copied because the notes never left their file; the count below finds
    // them in place.
    EXPECT_TRUE(coordinator->carryOverReport().copied.empty());
    EXPECT_TRUE(coordinator->pendingLinks().empty());
    auto context = store::Context::create(coordinator);
    EXPECT_EQ(context->count(store::FetchRequest("Note")), std::size_t(kNotes));
}

// Damage that the check at open does not see (it reads only the carried tables) is told by the first
// statement that meets it: whatever kind, reading the whole store either moves it aside at open or tells the
// observer.
TEST(StoreDamage, DamageThatOpensIsToldByTheFirstStatementThatMeetsIt) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> damage;
    };
    const Case cases[] = {
        {"garbage in a middle page of items",
         [](const std::string& path) {
             auto pages = leafPages(path, "T_Item");
             ASSERT_GT(pages.size(), 2u);
             const std::size_t size = pageSize(path);
             overwrite(path, std::size_t(pages[pages.size() / 2] - 1) * size, std::string(size, '\x5A'));
         }},
        {"garbage in the last page",
         [](const std::string& path) {
             const std::size_t size = pageSize(path);
             // Which table owns the last page isn't fixed here, so the checks below accept either
             // outcome.
             overwrite(path, fs::file_size(path) - size, std::string(size, '\xA5'));
         }},
        {"ten chunks of garbage",
         [](const std::string& path) {
             // The ten chunks start after page 1, which holds the file header, and are spread
             // evenly. With pages of 4096 bytes and a file of 409600, the first starts at 40913
             // and the last at 372270, well inside the file.
             const std::size_t size = fs::file_size(path), page = pageSize(path);
             for (std::size_t i = 1; i <= 10; ++i)
                 overwrite(path, page + (size - page - 512) * i / 11, std::string(512, char(0x31 + i)));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempDir() + "/event.sqlite";
        writeStore(path);
        c.damage(path);
        auto coordinator = carrying(notesModel());
        ASSERT_TRUE(coordinator->addStore(path));
        std::vector<std::string> told;
        coordinator->setDamageObserver([&](const std::string& problem) { told.push_back(problem); });
        auto context = store::Context::create(coordinator);
        std::string error;
        // Reads a value from each object as well, in case the fetch alone didn't load it. The
        // error isn't checked, since a store moved aside at open reads without one.
        for (const char* entity : {"Item", "Note", "PhotoNote"})
            for (const auto& object : context->fetch(store::FetchRequest(entity), &error))
                object->attributeValue(std::string_view(entity) == "Item" ? "name" : "text");
        // Several statements may meet damage, yet the observer hears of it once. After a move the
        // new store is whole, so it must hear nothing.
        if (coordinator->movedAsidePath().empty()) {
            EXPECT_EQ(told.size(), 1u);
            EXPECT_TRUE(coordinator->isDamaged());
        } else {
            EXPECT_TRUE(told.empty());
        }
    }
}

TEST(StoreSpace, ReleasingSpaceEmptiesTheWalAndKeepsWhatWasCommitted) {
    const std::string path = tempDir() + "/event.sqlite";
    auto coordinator = carrying(notesModel());
    ASSERT_TRUE(coordinator->addStore(path));
    auto context = store::Context::create(coordinator);
    for (int i = 0; i < 50; ++i)
        context->insertObject("Note")->setAttributeValue("text", fnd::Value(noteText(i)));
    ASSERT_TRUE(context->save());
    // Without something in the log to begin with, finding it empty afterwards would prove nothing.
    ASSERT_GT(fs::file_size(path + "-wal"), 0u);
    std::string error;
    EXPECT_TRUE(coordinator->releaseSpace(&error)) << error;
    // file_size throws for a missing file, so this also checks that the log was cut to zero length
    // and not deleted.
    EXPECT_EQ(fs::file_size(path + "-wal"), 0u);
    // A second context has none of the first one's objects, so its count comes from the store.
    auto reader = store::Context::create(coordinator);
    EXPECT_EQ(reader->count(store::FetchRequest("Note")), 50u);

    // The message text decides, with or without words around it: SQLite's own wording and the
    // system's both count as full, while damage must not.
    EXPECT_TRUE(store::Coordinator::isStorageFullError("Unable to save: database or disk is full"));
    EXPECT_TRUE(store::Coordinator::isStorageFullError("write of side file: No space left on device"));
    EXPECT_FALSE(store::Coordinator::isStorageFullError("database disk image is malformed"));
}
