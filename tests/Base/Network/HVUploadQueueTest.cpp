#include "NetworkTestSupport.h"

#include "Base/Network/HVUploadJournal.h"
#include "Base/Network/HVUploadQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Uuid.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using eventserver::Fault;

namespace {

class UploadQueueTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        folder = std::filesystem::path(std::getenv("SARVIK_TEST_TMP")) / ("upload-" + fnd::makeUuidString());
        std::filesystem::create_directories(folder);
        defaults = std::make_unique<fnd::UserDefaults>((folder / "defaults.plist").string());
    }
    void TearDown() override {
        defaults.reset();
        std::filesystem::remove_all(folder);
        NetworkTest::TearDown();
    }

    std::shared_ptr<HVUploadQueue> makeQueue() {
        HVUploadQueueServices services;
        services.reachable = [this] { return reachable; };
        services.defaults = defaults.get();
        services.serverAddress = [this] { return std::optional<std::string>(server->baseURL()); };
        return std::make_shared<HVUploadQueue>(services);
    }

    HVUploadTaskPtr makeTask(const std::string& name, const std::string& bytes, bool write = true) {
        auto path = (folder / name).string();
        if (write)
            std::ofstream(path, std::ios::binary) << bytes;
        auto task = std::make_shared<HVUploadTask>();
        task->setFileKey("photo");
        task->setFilePath(path);
        task->setPath("api/data/photo");
        task->setParameters({{"idEvent", "42"}, {"caption", "Hall 4 & friends"}});
        task->setHeaders({{"Api-Key", config->apiKey3()}});
        return task;
    }

    std::string journalPath() const { return (folder / "HVUploadQueue.journal").string(); }

    // The queue as a launch would find it on disk.
    std::vector<std::string> savedPaths() {
        std::vector<std::string> paths;
        for (const auto& task : HVUploadJournal(journalPath()).read())
            paths.push_back(std::filesystem::path(task->filePath()).filename().string());
        return paths;
    }

    static std::vector<std::string> names(const std::deque<HVUploadTaskPtr>& queue) {
        std::vector<std::string> result;
        for (const auto& task : queue)
            result.push_back(std::filesystem::path(task->filePath()).filename().string());
        return result;
    }

    bool runUntilIdleQueue(HVUploadQueue& queue) {
        return fnd::RunLoop::main().runUntil([&] { return !queue.isUploading(); }, 20);
    }

    std::filesystem::path folder;
    std::unique_ptr<fnd::UserDefaults> defaults;
    bool reachable = true;
};

} // namespace

TEST_F(UploadQueueTest, TasksOutliveARestartAndGoOutOneAtATimeAsMultipartPosts) {
    reachable = false;
    {
        auto queue = makeQueue();
        queue->restore();
        queue->addTask(makeTask("a.jpg", "JPEG-A"));
        queue->addTask(makeTask("b.jpg", "JPEG-B"));
        EXPECT_FALSE(queue->isUploading());
        // Saved at each addition: nothing is lost if the application dies now.
        EXPECT_EQ(savedPaths(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    }
    EXPECT_TRUE(server->requests("/api/data/photo").empty());

    reachable = true;
    server->addFault({Fault::Kind::Stall, "/api/data/photo", 0, "", 0, 1});
    auto queue = makeQueue();
    queue->restore();
    EXPECT_EQ(names(queue->queue()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    queue->start();
    ASSERT_TRUE(waitForRequests(1, "/api/data/photo"));
    // The second upload waits for the first.
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(server->requests("/api/data/photo").size(), 1u);
    // Released, the stalled post is answered 503: a waits for its retry behind b.
    server->clearFaults();
    ASSERT_TRUE(runUntilIdleQueue(*queue));
    EXPECT_DOUBLE_EQ(queue->pendingRetryDelay(), 5);
    fnd::RunLoop::main().advance(5);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return queue->queue().empty(); }, 20));

    auto requests = server->requests("/api/data/photo");
    ASSERT_EQ(requests.size(), 3u); // the stalled one, then b and a
    for (size_t i = 1; i < 3; ++i) {
        const auto& body = requests[i].body;
        std::string boundary = requests[i].header("Content-Type");
        EXPECT_NE(boundary.find("multipart/form-data; boundary=\"Boundary-"), std::string::npos);
        EXPECT_NE(body.find("Content-Disposition: form-data; filename=\"photo\"\r\n"
                            "Content-Type: application/octet-stream\r\n"
                            "Content-Transfer-Encoding: binary\r\n\r\n" +
                            std::string(i == 1 ? "JPEG-B" : "JPEG-A") + "\r\n"),
                  std::string::npos)
            << body;
        EXPECT_NE(
            body.find("Content-Disposition: form-data; name=\"caption\"\r\n\r\nHall%204%20%26%20friends\r\n"),
            std::string::npos)
            << body;
        EXPECT_EQ(requests[i].header("Content-Length"), std::to_string(body.size()));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "a.jpg"));
    EXPECT_FALSE(std::filesystem::exists(folder / "b.jpg"));
    EXPECT_TRUE(savedPaths().empty());
}

TEST_F(UploadQueueTest, FailuresBackOffDoublingAndTheNetworkComingBackResetsTheWait) {
    server->addFault({Fault::Kind::Status, "/api/data/photo", 500, R"({"error":"busy"})", 0, 3});
    auto queue = makeQueue();
    queue->restore();
    queue->addTask(makeTask("a.jpg", "A"));
    queue->addTask(makeTask("b.jpg", "B"));
    ASSERT_TRUE(waitForRequests(1, "/api/data/photo"));
    ASSERT_TRUE(runUntilIdleQueue(*queue));
    // The failed task went to the end, its file kept; nothing is retried before the wait is over.
    EXPECT_EQ(names(queue->queue()), (std::vector<std::string>{"b.jpg", "a.jpg"}));
    EXPECT_EQ(savedPaths(), (std::vector<std::string>{"b.jpg", "a.jpg"}));
    EXPECT_TRUE(std::filesystem::exists(folder / "a.jpg"));
    EXPECT_DOUBLE_EQ(queue->pendingRetryDelay(), 5);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(server->requests("/api/data/photo").size(), 1u);

    fnd::RunLoop::main().advance(5);
    ASSERT_TRUE(waitForRequests(2, "/api/data/photo"));
    ASSERT_TRUE(runUntilIdleQueue(*queue));
    EXPECT_DOUBLE_EQ(queue->pendingRetryDelay(), 10);
    fnd::RunLoop::main().advance(9);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(server->requests("/api/data/photo").size(), 2u);

    // The host coming back (from the monitor's own thread) cuts the wait short.
    std::thread monitor([&] { queue->hostBecameReachable(); });
    monitor.join();
    EXPECT_FALSE(queue->isUploading()); // nothing happens off the main thread
    ASSERT_TRUE(waitForRequests(3, "/api/data/photo"));
    ASSERT_TRUE(runUntilIdleQueue(*queue));
    EXPECT_DOUBLE_EQ(queue->pendingRetryDelay(), 5); // the wait started again from the first step
    fnd::RunLoop::main().advance(5);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return queue->queue().empty(); }, 20));
    EXPECT_EQ(server->requests("/api/data/photo").size(), 5u);
}

TEST_F(UploadQueueTest, StopKeepsTheCurrentTaskAtTheHeadAndStartResumesIt) {
    server->addFault({Fault::Kind::Stall, "/api/data/photo", 0, "", 0, 1});
    auto queue = makeQueue();
    queue->restore();
    queue->addTask(makeTask("a.jpg", "A"));
    queue->addTask(makeTask("b.jpg", "B"));
    ASSERT_TRUE(waitForRequests(1, "/api/data/photo"));
    EXPECT_TRUE(queue->isUploading());

    std::thread monitor([&] { queue->hostBecameUnreachable(); });
    monitor.join();
    reachable = false;
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(queue->isUploading());
    EXPECT_FALSE(queue->currentTask());
    EXPECT_EQ(names(queue->queue()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    server->clearFaults();

    queue->start(); // unreachable: nothing
    EXPECT_FALSE(queue->isUploading());
    reachable = true;
    queue->start();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return queue->queue().empty(); }, 20));
    auto requests = server->requests("/api/data/photo");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[1].body.find("\r\n\r\nA\r\n"), std::string::npos);
    EXPECT_NE(requests[2].body.find("\r\n\r\nB\r\n"), std::string::npos);
}

TEST_F(UploadQueueTest, RestoreMergesSavedAndUnsavedTasksByFilePath) {
    reachable = false;
    auto first = makeQueue();
    first->addTask(makeTask("a.jpg", "A"));
    first->addTask(makeTask("b.jpg", "B"));

    // Another queue knows b (changed) and c; the saved list wins for b and c comes after it.
    auto second = makeQueue();
    auto b = makeTask("b.jpg", "B");
    b->setParameters({{"caption", "newer"}});
    second->addTask(b);
    auto c = makeTask("c.jpg", "C");
    second->addTask(c);
    defaults->setArchivedObject(fnd::Archived::array({first->queue()[0], first->queue()[1]}),
                                HVUploadQueue::UserDefaultsKey);
    second->restore();
    EXPECT_EQ(names(second->queue()), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(second->queue()[1]->parameters().at("caption"), "Hall 4 & friends");
    EXPECT_EQ(second->queue()[1]->headers().at("Api-Key"), config->apiKey3());

    // The queue an older version kept in the defaults came over once: it is gone from there.
    EXPECT_TRUE(defaults->objectForKey(HVUploadQueue::UserDefaultsKey).isNull());
    // A damaged one keeps what memory holds.
    defaults->setData({'x', 'y'}, HVUploadQueue::UserDefaultsKey);
    second->restore();
    EXPECT_EQ(names(second->queue()), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    auto fresh = makeQueue();
    fresh->restore();
    EXPECT_EQ(names(fresh->queue()), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
}

// Each attempt of a task carries the same key; the stand-in takes a post once and answers a repeat as before.
TEST_F(UploadQueueTest, EveryAttemptOfATaskCarriesItsIdentifier) {
    server->addFault({Fault::Kind::Status, "/api/data/photo", 500, R"({"error":"busy"})", 0, 1});
    auto queue = makeQueue();
    queue->restore();
    queue->addTask(makeTask("a.jpg", "A"));
    const std::string identifier = queue->queue().front()->identifier();
    EXPECT_EQ(identifier.size(), 36u);
    ASSERT_TRUE(waitForRequests(1, "/api/data/photo"));
    ASSERT_TRUE(runUntilIdleQueue(*queue));
    fnd::RunLoop::main().advance(5);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return queue->queue().empty(); }, 20));
    auto requests = server->requests("/api/data/photo");
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.header(HVUploadQueue::IdempotencyHeader), identifier);
        EXPECT_FALSE(request.repeated) << "a failed post was not taken";
    }
    // A post with a key the stand-in took already is answered as before, without being taken again.
    auto again = makeTask("again.jpg", "A");
    again->setIdentifier(identifier);
    queue->addTask(again);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return queue->queue().empty(); }, 20));
    ASSERT_EQ(server->requests("/api/data/photo").size(), 3u);
    EXPECT_TRUE(server->requests("/api/data/photo")[2].repeated);
    EXPECT_FALSE(std::filesystem::exists(folder / "again.jpg")) << "its answer completed the task";
}

TEST_F(UploadQueueTest, AJournalLineCutShortByACrashIsIgnored) {
    reachable = false;
    auto queue = makeQueue();
    queue->restore();
    queue->addTask(makeTask("a.jpg", "A"));
    queue->addTask(makeTask("b.jpg", "B"));
    std::ofstream(journalPath(), std::ios::app) << "{\"add\":{\"id\":\"x\",\"filePath\":\"/tmp/c";
    EXPECT_EQ(savedPaths(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    queue->addTask(makeTask("c.jpg", "C"));
    EXPECT_EQ(savedPaths(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
}

// A start and an end with nothing changed since the file was last written leave it as it is, rather than
// waiting for the disk to take the same bytes again; a change is written.
TEST_F(UploadQueueTest, ASaveWithNothingChangedLeavesTheJournalAsItIs) {
    reachable = false;
    auto fileIdentity = [&] {
        struct stat status {};
        EXPECT_EQ(::stat(journalPath().c_str(), &status), 0);
        return status.st_ino;
    };
    auto queue = makeQueue();
    queue->restore();
    queue->addTask(makeTask("a.jpg", "A"));
    queue->save();
    const auto written = fileIdentity();

    auto next = makeQueue();
    next->restore();
    next->save();
    EXPECT_EQ(fileIdentity(), written);
    EXPECT_EQ(savedPaths(), (std::vector<std::string>{"a.jpg"}));

    next->addTask(makeTask("b.jpg", "B"));
    next->save();
    EXPECT_NE(fileIdentity(), written);
    EXPECT_EQ(savedPaths(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    auto last = makeQueue();
    last->restore();
    EXPECT_EQ(names(last->queue()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST_F(UploadQueueTest, ATaskWhoseFileIsMissingIsDroppedWithALogLine) {
    std::vector<std::string> lines;
    auto previous = fnd::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    auto queue = makeQueue();
    queue->restore();
    reachable = false;
    queue->addTask(makeTask("gone.jpg", "", false));
    queue->addTask(makeTask("b.jpg", "B"));
    reachable = true;
    queue->start();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return queue->queue().empty(); }, 20));
    fnd::setLogSink(previous);

    auto requests = server->requests("/api/data/photo");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find("\r\n\r\nB\r\n"), std::string::npos);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) {
                               return line.find("Dropping the upload of") != std::string::npos &&
                                      line.find("gone.jpg") != std::string::npos;
                           }),
              lines.end());
    EXPECT_TRUE(savedPaths().empty());
}

namespace {

// The launch that is killed: it runs the queue kept in SARVIK_UPLOAD_CHILD_FOLDER against the server at
// SARVIK_UPLOAD_CHILD_SERVER for at most 20 seconds. Skipped unless started by the test below.
TEST(UploadQueueKilledLaunch, RunsTheQueue) {
    const char* folder = std::getenv("SARVIK_UPLOAD_CHILD_FOLDER");
    const char* server = std::getenv("SARVIK_UPLOAD_CHILD_SERVER");
    if (!folder || !server)
        GTEST_SKIP() << "started only by APostInFlightAtAKillIsTakenOnce";
    fnd::UserDefaults defaults((std::filesystem::path(folder) / "defaults.plist").string());
    HVUploadQueueServices services;
    services.defaults = &defaults;
    services.serverAddress = [server] { return std::optional<std::string>(server); };
    auto queue = std::make_shared<HVUploadQueue>(services);
    queue->restore();
    queue->start();
    fnd::RunLoop::main().runUntil([&] { return queue->queue().empty(); }, 20);
}

} // namespace

// A kill -9 while a post is in flight, after the server took it: the next launch sends it again with the
// same key, the stand-in knows it, and the upload is taken once. One child, killed once, every wait bounded.
TEST_F(UploadQueueTest, APostInFlightAtAKillIsTakenOnce) {
    reachable = false;
    {
        auto queue = makeQueue();
        queue->restore();
        queue->addTask(makeTask("a.jpg", "JPEG-A"));
    }
    reachable = true;
    server->addFault({Fault::Kind::TakeThenStall, "/api/data/photo", 0, "", 0, 1});

    const std::string folderVariable = "SARVIK_UPLOAD_CHILD_FOLDER=" + folder.string();
    const std::string serverVariable = "SARVIK_UPLOAD_CHILD_SERVER=" + server->baseURL();
    std::vector<std::string> environment = {folderVariable, serverVariable};
    for (char** variable = environ; *variable; ++variable)
        environment.emplace_back(*variable);
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=UploadQueueKilledLaunch.RunsTheQueue";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    // Killed once the stand-in took the post, before its answer leaves.
    // The stand-in wakes this process's loop when it keeps the answer.
    bool taken = fnd::RunLoop::main().runUntil([&] { return server->keptAnswerCount() == 1; }, 60);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(taken);
    ASSERT_TRUE(WIFSIGNALED(status));
    server->clearFaults();
    EXPECT_EQ(savedPaths(), std::vector<std::string>{"a.jpg"}) << "its completion was never recorded";

    // The next launch sends it again; the stand-in answers as before without taking it a second time.
    auto queue = makeQueue();
    queue->restore();
    queue->start();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return queue->queue().empty(); }, 20));
    auto requests = server->requests("/api/data/photo");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header(HVUploadQueue::IdempotencyHeader), requests[1].header(HVUploadQueue::IdempotencyHeader));
    EXPECT_FALSE(requests[0].repeated);
    EXPECT_TRUE(requests[1].repeated);
    EXPECT_EQ(server->keptAnswerCount(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / "a.jpg"));
    EXPECT_TRUE(savedPaths().empty());
}
