#include "StoreFixture.h"

#include "Platform/Store/FetchRequest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace storetest;
namespace fs = std::filesystem;

TEST(StoreFile, VersionIdentifiersAreReadBeforeOpening) {
    std::string dir = tempDir();
    EXPECT_FALSE(store::Coordinator::metadataForStore(dir + "/none.sqlite"));
    {
        auto s = openStore(makeModel({"4", "5"}), dir + "/event.sqlite");
        insertItem(*s.context, "Item", 1, "kept");
        ASSERT_TRUE(s.context->save());
    }
    auto meta = store::Coordinator::metadataForStore(dir + "/event.sqlite");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->versionIdentifiers, (std::vector<std::string>{"4", "5"}));
    EXPECT_FALSE(meta->uuid.empty());
    // Opening with a newer model keeps the rows and records the new versions; the identity stays.
    auto s = openStore(makeModel({"4", "5", "6"}), dir + "/event.sqlite");
    EXPECT_EQ(s.context->count(store::FetchRequest("Item")), 1u);
    auto after = store::Coordinator::metadataForStore(dir + "/event.sqlite");
    EXPECT_EQ(after->versionIdentifiers.back(), "6");
    EXPECT_EQ(after->uuid, meta->uuid);
}

TEST(StoreFile, ADamagedFileIsMovedAsideAndANewStoreCreated) {
    std::string dir = tempDir();
    std::string path = dir + "/event.sqlite";
    std::string garbage(8192, 'x');
    std::ofstream(path, std::ios::binary) << "not a store at all" << garbage;
    auto coordinator = store::Coordinator::create(makeModel());
    std::string error;
    ASSERT_TRUE(coordinator->addStore(path, &error)) << error;
    ASSERT_FALSE(coordinator->movedAsidePath().empty());
    EXPECT_EQ(coordinator->movedAsidePath().rfind(path + ".damaged-", 0), 0u);
    std::ifstream aside(coordinator->movedAsidePath(), std::ios::binary);
    std::string head(18, '\0');
    aside.read(head.data(), 18);
    EXPECT_EQ(head, "not a store at all");
    auto context = store::Context::create(coordinator);
    insertItem(*context, "Item", 1, "new");
    EXPECT_TRUE(context->save());
    // A store in a folder that cannot exist fails without moving anything.
    auto nowhere = store::Coordinator::create(makeModel());
    EXPECT_FALSE(nowhere->addStore(dir + "/missing/folder/event.sqlite", &error));
    EXPECT_TRUE(nowhere->movedAsidePath().empty());
    // Without a store, fetches fail empty and saves fail.
    auto scratch = store::Context::create(nowhere);
    auto o = insertItem(*scratch, "Item", 1, "scratch");
    EXPECT_EQ(o->attributeValue("name").asText(), "scratch");
    EXPECT_TRUE(scratch->fetch(store::FetchRequest("Item"), &error).empty());
    EXPECT_FALSE(scratch->save(&error));
}

TEST(StoreFile, AKillDuringASaveLoopLeavesTheLastCommittedSave) {
    std::string path = tempDir() + "/event.sqlite";
    auto model = makeModel();
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipefd[0]);
        auto s = openStore(model, path);
        for (int round = 1;; ++round) {
            for (int i = 0; i < 200; ++i)
                insertItem(*s.context, "Item", round, "row " + std::to_string(i));
            if (!s.context->save())
                _exit(2);
            // Tell the parent which round is committed.
            if (write(pipefd[1], &round, sizeof round) != sizeof round)
                _exit(3);
        }
    }
    close(pipefd[1]);
    int committed = 0, round = 0;
    while (committed < 5 && read(pipefd[0], &round, sizeof round) == sizeof round)
        committed = round;
    kill(child, SIGKILL);
    // Rounds reported after the kill was decided may still arrive; the store holds at least those.
    while (read(pipefd[0], &round, sizeof round) == sizeof round)
        committed = round;
    int status = 0;
    waitpid(child, &status, 0);
    close(pipefd[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    auto s = openStore(model, path);
    EXPECT_TRUE(s.coordinator->movedAsidePath().empty());
    auto rows = s.context->count(store::FetchRequest("Item"));
    // Whole saves only: every round has all of its 200 rows.
    EXPECT_EQ(rows % 200, 0u);
    EXPECT_GE(rows, static_cast<size_t>(committed) * 200);
    EXPECT_LE(rows, static_cast<size_t>(committed + 1) * 200);
}
