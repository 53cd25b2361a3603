#include "StoreFixture.h"

#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "Platform/Store/Sqlite.h"

#include <gtest/gtest.h>

using namespace storetest;
namespace fs = std::filesystem;

namespace {

// Enough rows for a WAL well past the thousand frames that ask for a checkpoint.
constexpr int kLargeRows = 2500;
constexpr std::size_t kBlobSize = 2500;

fnd::Bytes blobFor(int id) {
    return fnd::Bytes(kBlobSize, static_cast<std::uint8_t>(id % 251));
}

void insertLarge(store::Context& context, int first, int count) {
    for (int id = first; id < first + count; ++id)
        insertItem(context, "Item", id, "item " + std::to_string(id))
            ->setValue("blob", fnd::Value(blobFor(id)));
}

// A connection of the test's own, as another reader of the file would have.
struct Connection {
    store::sql::Database db;
    explicit Connection(const std::string& path) {
        std::string error;
        EXPECT_TRUE(db.open(path, SQLITE_OPEN_READWRITE, &error)) << error;
    }
    std::int64_t integer(const std::string& sql) {
        std::string error;
        store::sql::Statement st(db.handle(), sql, &error);
        EXPECT_TRUE(st.valid()) << error;
        return st.valid() && st.step() == SQLITE_ROW ? st.columnInt(0) : -1;
    }
    // Frames in the WAL and frames of them not yet copied back into the database.
    std::pair<int, int> walFrames() {
        integer("SELECT count(*) FROM sqlite_master"); // opens the WAL on this connection
        int frames = -1, copied = -1;
        EXPECT_EQ(
            sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied),
            SQLITE_OK);
        return {frames, frames - copied};
    }
};

std::uintmax_t fileSize(const std::string& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

} // namespace

TEST(Checkpoint, ALargeSaveIsReadableAtOnceAndCopiedBackAfterwards) {
    const std::string path = tempDir() + "/event.sqlite";
    auto s = openStore(makeModel(), path);
    insertLarge(*s.context, 1, kLargeRows);
    ASSERT_TRUE(s.context->save());
    {
        Connection other(path);
        EXPECT_EQ(other.integer("SELECT count(*) FROM T_Item"), kLargeRows);
        EXPECT_EQ(other.integer("SELECT sum(length(A_blob)) FROM T_Item"),
                  static_cast<std::int64_t>(kLargeRows * kBlobSize));
    }
    s.coordinator->waitForCheckpoint();
    // The rows now live in the database file itself, and nothing is left in the WAL to copy.
    EXPECT_GT(fileSize(path), kLargeRows * kBlobSize);
    Connection other(path);
    auto [frames, left] = other.walFrames();
    EXPECT_GT(frames, 1000);
    EXPECT_EQ(left, 0);

    // A store in memory has no WAL and nothing to wait for.
    auto memory = store::Coordinator::create(makeModel());
    ASSERT_TRUE(memory->addInMemoryStore());
    auto context = store::Context::create(memory);
    insertLarge(*context, 1, 10);
    ASSERT_TRUE(context->save());
    memory->waitForCheckpoint();
}

TEST(Checkpoint, SavesAndFetchesDuringACheckpointStayCorrect) {
    const std::string path = tempDir() + "/event.sqlite";
    auto s = openStore(makeModel(), path);
    std::uintmax_t walAfterFirstRound = 0;
    for (int round = 0; round < 4; ++round) {
        const int first = 1 + round * kLargeRows;
        insertLarge(*s.context, first, kLargeRows);
        ASSERT_TRUE(s.context->save());
        // While the copy of that save runs: small saves that update, delete and insert, and fetches.
        store::FetchRequest request("Item");
        request.predicate = store::Predicate::format("id == %@", first);
        auto found = s.context->fetch(request);
        ASSERT_EQ(found.size(), 1u);
        found.front()->setValue("name", std::string("renamed"));
        request.predicate = store::Predicate::format("id == %@", first + 1);
        auto gone = s.context->fetch(request);
        ASSERT_EQ(gone.size(), 1u);
        s.context->deleteObject(gone.front());
        insertItem(*s.context, "Exhibitor", -round - 1, "small");
        ASSERT_TRUE(s.context->save());
        auto fresh = store::Context::create(s.coordinator);
        // One item deleted and one exhibitor (an item too) inserted per round.
        EXPECT_EQ(fresh->count(store::FetchRequest("Item")),
                  static_cast<std::size_t>((round + 1) * kLargeRows));
        request.predicate = store::Predicate::format("id == %@", first);
        auto renamed = fresh->fetch(request);
        ASSERT_EQ(renamed.size(), 1u);
        EXPECT_EQ(renamed.front()->attributeValue("name").asText(), "renamed");
        EXPECT_EQ(renamed.front()->attributeValue("blob").asData(), blobFor(first));
        s.coordinator->waitForCheckpoint();
        // Each save after a finished copy starts the WAL over: it stays the size of one large save.
        if (round == 0)
            walAfterFirstRound = fileSize(path + "-wal");
        else
            EXPECT_LE(fileSize(path + "-wal"), walAfterFirstRound + walAfterFirstRound / 4) << round;
    }
    s = {};
    auto reopened = openStore(makeModel(), path);
    EXPECT_EQ(reopened.context->count(store::FetchRequest("Item")), static_cast<std::size_t>(4 * kLargeRows));
    EXPECT_EQ(reopened.context->count(store::FetchRequest("Exhibitor")), 4u);
}

TEST(Checkpoint, DestroyingTheCoordinatorRightAfterASaveLosesNothing) {
    const std::string path = tempDir() + "/event.sqlite";
    auto model = makeModel();
    for (int round = 0; round < 2; ++round) {
        auto s = openStore(model, path);
        insertLarge(*s.context, 1 + round * kLargeRows, kLargeRows);
        ASSERT_TRUE(s.context->save());
    }
    // The last connection to close copied the WAL back and removed it.
    EXPECT_FALSE(fs::exists(path + "-wal"));
    auto s = openStore(model, path);
    EXPECT_EQ(s.context->count(store::FetchRequest("Item")), static_cast<std::size_t>(2 * kLargeRows));
    store::FetchRequest request("Item");
    request.predicate = store::Predicate::format("id == %@", 2 * kLargeRows);
    auto last = s.context->fetch(request);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last.front()->attributeValue("blob").asData(), blobFor(2 * kLargeRows));
}

// Writes that keep overlapping a checkpoint would grow the WAL without end; past the limit a write waits for
// the copy and starts the WAL over.
TEST(Checkpoint, TheWalStaysBoundedUnderSteadyWrites) {
    const std::string path = tempDir() + "/steady.sqlite";
    store::sql::Database writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error)) << error;
    ASSERT_TRUE(writer.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                            "CREATE TABLE t (k INTEGER PRIMARY KEY, v BLOB)",
                            &error))
        << error;
    const int pageSize = static_cast<int>(Connection(path).integer("PRAGMA page_size"));
    store::sql::Checkpointer checkpointer;
    checkpointer.start(writer.handle(), path, {10, 50});
    const std::string row(pageSize - 200, 'x');
    std::int64_t key = 0;
    for (int commit = 0; commit < 200; ++commit) {
        checkpointer.beforeWrite();
        ASSERT_TRUE(writer.exec("BEGIN IMMEDIATE", &error)) << error;
        for (int i = 0; i < 15; ++i) {
            store::sql::Statement st(writer.handle(), "INSERT INTO t VALUES (?, ?)", &error);
            st.bindInt(1, ++key);
            st.bindText(2, row);
            ASSERT_EQ(st.step(), SQLITE_DONE) << writer.lastError();
        }
        ASSERT_TRUE(writer.exec("COMMIT", &error)) << error;
    }
    checkpointer.wait();
    auto [frames, copied] = checkpointer.lastResult();
    EXPECT_EQ(frames, copied);
    // At most the limit plus one commit (and a few frames of the table's inner pages).
    EXPECT_LE(fileSize(path + "-wal"), static_cast<std::uintmax_t>(100 * (pageSize + 24) + 32));
    checkpointer.stop();
    EXPECT_EQ(Connection(path).integer("SELECT count(*) FROM t"), key);
}
