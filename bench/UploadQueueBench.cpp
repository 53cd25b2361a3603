// The cost of adding a task to the upload queue and of finishing one, with 10, 100 and 1,000 tasks already
// waiting: each is one line appended to the queue's journal (and flushed to the disk), so the three sizes
// should cost the same. The host is unreachable, so nothing is sent. The floor is the plain way to do what
// an addition must: a line of the same length appended to a file and flushed to the disk; the ratios of the
// additions to it are printed after the table.
#include "bench/FixedCount.h"
#include "bench/FloorRatio.h"

#include "Base/Network/HVUploadQueue.h"
#include "Platform/Foundation/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path scratchDir() {
    auto dir = fs::temp_directory_path() / ("sarvik-upload-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

HVUploadTaskPtr task(const fs::path& dir, std::size_t n) {
    auto made = std::make_shared<HVUploadTask>();
    made->setFileKey("photo");
    made->setFilePath((dir / ("photo-" + std::to_string(n) + ".jpg")).string());
    made->setPath("api/data/photo");
    made->setParameters({{"idEvent", "42"}, {"caption", "A photo of stand " + std::to_string(n)}});
    made->setHeaders({{"Api-Key", "bench-key"}});
    return made;
}

// A queue of `waiting` tasks in a fresh folder, read back as a launch would.
struct Fixture {
    explicit Fixture(std::size_t waiting) {
        dir = scratchDir() / std::to_string(waiting);
        fs::remove_all(dir);
        fs::create_directories(dir);
        defaults = std::make_unique<fnd::UserDefaults>((dir / "defaults.plist").string());
        HVUploadQueueServices services;
        services.defaults = defaults.get();
        services.reachable = [] { return false; };
        queue = std::make_shared<HVUploadQueue>(services);
        for (std::size_t n = 0; n < waiting; ++n)
            queue->addTask(task(dir, n));
        queue->restore();
    }
    ~Fixture() { fs::remove_all(dir); }

    fs::path dir;
    std::unique_ptr<fnd::UserDefaults> defaults;
    std::shared_ptr<HVUploadQueue> queue;
};

void BM_AddTask(benchmark::State& state) {
    Fixture fixture(std::size_t(state.range(0)));
    std::size_t n = 1000000;
    for (auto _ : state)
        fixture.queue->addTask(task(fixture.dir, n++));
    state.counters["waiting"] = double(state.range(0));
}
BENCHMARK(BM_AddTask)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The floor: a line as long as an addition's, appended to a file of its own and flushed, as the journal
// appends (open, write, flush, close).
void BM_AppendLineFloor(benchmark::State& state) {
    const fs::path dir = scratchDir() / "floor";
    fs::create_directories(dir);
    const std::string path = (dir / "journal").string();
    // As long as the line an addition writes: the journal of a queue of one task holds one.
    std::size_t length = 0;
    {
        Fixture one(1);
        length = std::size_t(fs::file_size(one.dir / "HVUploadQueue.journal"));
    }
    const std::string line = "\n" + std::string(length, 'x');
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, line.data(), line.size()) != ssize_t(line.size()) || ::fdatasync(fd) != 0) {
            state.SkipWithError("the floor's file cannot be written");
            if (fd >= 0)
                ::close(fd);
            break;
        }
        ::close(fd);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_AppendLineFloor)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// Adding 1,000 tasks one after the other to an empty queue: the whole of what took 33 s when each addition
// rewrote the queue.
void BM_AddThousandTasks(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<Fixture>(0);
        state.ResumeTiming();
        for (std::size_t n = 0; n < 1000; ++n)
            fixture->queue->addTask(task(fixture->dir, n));
        state.PauseTiming();
        fixture.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddThousandTasks)->Unit(benchmark::kMillisecond)->Iterations(bench::fixedCount(3));

} // namespace

int main(int argc, char** argv) {
    const int status = bench::runWithFloors(
        argc, argv, {{"BM_AddTask/10", "BM_AppendLineFloor"}, {"BM_AddTask/1000", "BM_AppendLineFloor"}});
    // Each fixture removes its own folder; the run's folder goes with the run.
    std::error_code ignored;
    fs::remove_all(scratchDir(), ignored);
    return status;
}
