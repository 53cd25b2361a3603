// Importing the demo event scaled x100: simdjson parsing alone, JSON to values, mapping into a context, saving
// to a store file, tearing the context down, the walk of the parsed texts into rows and the raw save (the
// same rows inserted by a minimal SQLite loop). The run ends with the whole import's ratio to its floor (the
// parse, the walk into rows and the raw save), warm and cold (the first import of a fresh process against the
// floor's first run in a fresh process), and first measures the peak memory of one whole import.
// Every warm benchmark runs one untimed round first: on this machine the first touch of fresh memory costs
// more than the work itself, and the cold pair measures the first touch on both sides.
#include "Base/Model/EventModel.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/ImportOperation.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/JSONDOM.h"
#include "Platform/Foundation/TextFolding.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/FetchRequest.h"

#include "bench/FixedCount.h"
#include "bench/FloorRatio.h"
#include "tools/demoevent/Bzip2.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <malloc.h>
#include <map>
#include <optional>
#ifdef SARVIK_HEAP_MIMALLOC
#include <mimalloc.h>
#endif
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>
#include <vector>

extern char** environ;

namespace {

struct Texts {
    std::string event, modules;
};

// Set in a fresh process of the cold import: the folder where its parent wrote the texts out plainly, so
// that the process need not decompress them.
std::filesystem::path& plainTextsFolder() {
    static std::filesystem::path folder;
    return folder;
}

std::string readPlainFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// With the spare capacity that lets the parser read them in place, as the application's texts have.
Texts& textsInMemory() {
    static Texts t = [] {
        const std::filesystem::path& plain = plainTextsFolder();
        Texts out = plain.empty()
                        ? Texts{demoevent::readBzip2File(SARVIK_BENCH_EVENT "/Event.json").value_or(""),
                                demoevent::readBzip2File(SARVIK_BENCH_EVENT "/Modules.json").value_or("")}
                        : Texts{readPlainFile(plain / "Event.json"), readPlainFile(plain / "Modules.json")};
        out.event.reserve(out.event.size() + fnd::kJSONPadding);
        out.modules.reserve(out.modules.size() + fnd::kJSONPadding);
        return out;
    }();
    return t;
}

const Texts& texts() {
    return textsInMemory();
}

// One folder per run, removed at the end: benchmarks of other work trees may run at the same time. A fresh
// process of the cold import works in its parent's (coldChild).
std::filesystem::path& storeFolderSlot() {
    static std::filesystem::path dir;
    return dir;
}

const std::filesystem::path& storeFolder() {
    std::filesystem::path& dir = storeFolderSlot();
    if (dir.empty())
        dir = std::filesystem::temp_directory_path() / ("sarvik-import-bench-" + std::to_string(::getpid()));
    return dir;
}

std::string storePath(const char* name = "event.sqlite") {
    std::filesystem::create_directories(storeFolder());
    return (storeFolder() / name).string();
}

void removeStore(const std::string& path) {
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
}

struct Store {
    std::shared_ptr<store::Coordinator> coordinator;
    std::shared_ptr<store::Context> context;
    std::shared_ptr<HVEvent> event;
    ImportOperation parser;

    // In memory, or in a new store file of that name.
    explicit Store(bool file, const char* name = "event.sqlite") {
        coordinator = store::Coordinator::create(eventModel());
        if (file) {
            auto path = storePath(name);
            removeStore(path);
            coordinator->addStore(path);
        } else {
            coordinator->addInMemoryStore();
        }
        context = store::Context::create(coordinator);
        event = HVEvent::insertInManagedObjectContext(*context);
        parser.setEvent(event);
    }

    bool import(const fnd::Value& eventJSON, const fnd::Value& modulesJSON) {
        std::optional<HVError> error;
        return event->parseJSON(eventJSON, &parser, 3, &error) &&
               event->parseModulesJSON(modulesJSON, &parser, 4, &error);
    }

    // As the application imports the texts: the modules are read a kind at a time, and each kind's values go
    // as soon as they are imported, each kind's text with them. The texts are the import's own, as the
    // application's import owns them (`owned`, or else a copy made here): the event text goes once
    // imported, the modules text is handed to the reader of its kinds.
    bool importTexts(Texts* owned = nullptr) {
        std::optional<HVError> error;
        if (!event->parseJSON(fnd::parseJSON(owned ? owned->event : texts().event), &parser, 3, &error))
            return false;
        if (owned)
            std::string().swap(owned->event);
        std::string copy = owned ? std::string() : texts().modules;
        std::string& text = owned ? owned->modules : copy;
        fnd::JSONParts modules;
        if (!modules.split(text, "modules"))
            return false;
        std::string readError;
        const fnd::Value head = modules.head(&readError);
        if (!readError.empty())
            return false;
        modules.keep(std::move(text));
        return event->parseModulesJSON(head, modules, &parser, &error, &readError);
    }
};

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(texts().event.size() + texts().modules.size()));
}

// One whole import, as BM_WholeImport runs it, in a child process of its own: its peak resident memory is the
// import's alone, with the texts in memory as the application holds them, and none of what other benchmarks
// left behind. Registered first, so that the process forks before any other benchmark started a thread.
double residentMegabytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0 && line.size() > std::strlen(field) && line[std::strlen(field)] == ':')
            return std::stod(line.substr(std::strlen(field) + 1)) / 1024.0; // kB
    return 0;
}

bool wholeImport(Store& s, Texts* owned = nullptr) {
    return s.importTexts(owned) && s.context->save();
}

void BM_WholeImportPeakMemory(benchmark::State& state) {
    double figures[2] = {0, 0}; // resident at the start, peak
    for (auto _ : state) {
        int channel[2];
        if (::pipe(channel) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            // What the texts' decompression freed goes back, and the peak starts from here.
#ifdef SARVIK_HEAP_MIMALLOC
            mi_collect(true);
#else
            ::malloc_trim(0);
#endif
            std::ofstream("/proc/self/clear_refs") << "5";
            double measured[2] = {residentMegabytes("VmRSS"), 0};
            bool ok = false;
            {
                // The child's texts are its own copies: the import lets go of them as the application's does.
                auto s = std::make_unique<Store>(true);
                ok = wholeImport(*s, &textsInMemory());
                s.reset();
            }
            measured[1] = residentMegabytes("VmHWM");
            if (!ok || ::write(channel[1], measured, sizeof measured) != sizeof measured)
                ::_exit(1);
            ::_exit(0);
        }
        ::close(channel[1]);
        const bool read = child > 0 && ::read(channel[0], figures, sizeof figures) == sizeof figures;
        ::close(channel[0]);
        int status = 0;
        if (child > 0)
            ::waitpid(child, &status, 0);
        if (!read) {
            state.SkipWithError("the import in the child process failed");
            return;
        }
    }
    state.counters["start_MB"] = figures[0];
    state.counters["peak_MB"] = figures[1];
}
BENCHMARK(BM_WholeImportPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor: simdjson's DOM parse of the same texts.
void BM_SimdjsonParse(benchmark::State& state) {
    simdjson::dom::parser parser;
    fnd::json::Element warm;
    fnd::json::parseInPlace(parser, texts().modules, warm);
    for (auto _ : state) {
        fnd::json::Element a, b;
        benchmark::DoNotOptimize(fnd::json::parseInPlace(parser, texts().event, a));
        benchmark::DoNotOptimize(fnd::json::parseInPlace(parser, texts().modules, b));
    }
    setBytes(state);
}
BENCHMARK(BM_SimdjsonParse)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// JSON texts to Values (what the import reads).
void BM_ParseToValues(benchmark::State& state) {
    fnd::parseJSON(texts().event);
    fnd::parseJSON(texts().modules);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fnd::parseJSON(texts().event));
        benchmark::DoNotOptimize(fnd::parseJSON(texts().modules));
    }
    setBytes(state);
}
BENCHMARK(BM_ParseToValues)->Unit(benchmark::kMillisecond);

// The modules text read a kind at a time as the import reads it (split, taken over, each kind's values made
// and let go), without mapping them: the reading's share of the import, helper threads included.
void BM_ReadModulesInParts(benchmark::State& state) {
    auto read = [](std::string text) {
        fnd::JSONParts parts;
        if (!parts.split(text, "modules") || parts.head().isNull())
            return false;
        parts.keep(std::move(text));
        std::string error;
        for (std::size_t i = 0; i < parts.partCount(); ++i)
            if (parts.take(i, &error).isNull() || !error.empty())
                return false;
        return true;
    };
    read(texts().modules);
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = texts().modules;
        state.ResumeTiming();
        if (!read(std::move(text)))
            state.SkipWithError("reading failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(texts().modules.size()));
}
BENCHMARK(BM_ReadModulesInParts)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Mapping the parsed Values into a fresh context (no save).
void BM_Map(benchmark::State& state) {
    auto eventJSON = fnd::parseJSON(texts().event);
    auto modulesJSON = fnd::parseJSON(texts().modules);
    Store(false).import(eventJSON, modulesJSON);
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Store>(false);
        state.ResumeTiming();
        if (!s->import(eventJSON, modulesJSON))
            state.SkipWithError("import failed");
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Map)->Unit(benchmark::kMillisecond);

// Saving the imported context to a new store file.
void BM_Save(benchmark::State& state) {
    auto eventJSON = fnd::parseJSON(texts().event);
    auto modulesJSON = fnd::parseJSON(texts().modules);
    {
        Store warm(true);
        warm.import(eventJSON, modulesJSON);
        warm.context->save();
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Store>(true);
        s->import(eventJSON, modulesJSON);
        state.ResumeTiming();
        if (!s->context->save())
            state.SkipWithError("save failed");
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The whole import: texts to a saved store, and the context of some 300,000 objects torn down after it.
void BM_WholeImport(benchmark::State& state) {
    {
        Store warm(true);
        wholeImport(warm);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Store>(true);
        // The texts as the application holds them when it imports: its own, to let go of as it goes.
        Texts own = texts();
        state.ResumeTiming();
        if (!wholeImport(*s, &own))
            state.SkipWithError("import failed");
        s.reset();
    }
    setBytes(state);
}
BENCHMARK(BM_WholeImport)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The whole import of BM_WholeImport phase by phase: the process's CPU time and the pages it touched fresh
// in each (counters, per import), with reading and mapping apart and also summed (read_map). On this virtual
// machine the first touch of a page costs some 20 us, so the fresh pages show what of a phase is its memory
// rather than its work. Not a floor pair: a guide to where the whole import's time goes.
struct PhaseClock {
    double cpu = now();
    long faults = pageFaults();
    static double now() {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    static long pageFaults() {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    }
    // Adds the time and pages since the last lap to the phase's sums.
    void lap(double& cpuSum, double& faultSum) {
        const double c = now();
        const long f = pageFaults();
        cpuSum += (c - cpu) * 1e3;
        faultSum += double(f - faults);
        cpu = c;
        faults = f;
    }
};

// Reading and mapping of one kind of module, CPU ms summed over the imports: where a change pays most.
struct KindCost {
    double read = 0, map = 0;
};
using KindCosts = std::map<std::string, KindCost>;

// The import of Store::importTexts with its two kinds of work timed apart: reading (the texts into Values,
// kind by kind) and mapping (the Values onto store objects). The kinds are taken and mapped in turn as
// HVEvent::parseModulesJSON does; the modules' header goes through that method with no kind to read. Each
// kind's share goes to `kinds` too.
bool importTimed(Store& s, Texts& own, PhaseClock& clock, double* cpu, double* faults, KindCosts& kinds) {
    enum { Read, Map };
    std::optional<HVError> error;
    const fnd::Value eventJSON = fnd::parseJSON(own.event);
    std::string().swap(own.event);
    clock.lap(cpu[Read], faults[Read]);
    if (!s.event->parseJSON(eventJSON, &s.parser, 3, &error))
        return false;
    clock.lap(cpu[Map], faults[Map]);
    fnd::JSONParts modules, none;
    std::string readError;
    if (!modules.split(own.modules, "modules"))
        return false;
    const fnd::Value head = modules.head(&readError);
    if (!readError.empty())
        return false;
    modules.keep(std::move(own.modules));
    clock.lap(cpu[Read], faults[Read]);
    if (!s.event->parseModulesJSON(head, none, &s.parser, &error, &readError))
        return false;
    clock.lap(cpu[Map], faults[Map]);
    for (std::size_t i = 0; i < modules.partCount(); ++i) {
        const double readBefore = cpu[Read], mapBefore = cpu[Map];
        {
            const fnd::Value list = modules.take(i, &readError);
            if (!readError.empty())
                return false;
            clock.lap(cpu[Read], faults[Read]);
            if (!s.event->parseModulesWithName(modules.partKey(i), list, &s.parser, 4, &error))
                return false;
            clock.lap(cpu[Map], faults[Map]);
        }
        // The kind's values go before the next kind is read, as in the import; their release is reading.
        clock.lap(cpu[Read], faults[Read]);
        KindCost& kind = kinds[std::string(modules.partKey(i))];
        kind.read += cpu[Read] - readBefore;
        kind.map += cpu[Map] - mapBefore;
    }
    return true;
}

void BM_WholeImportPhases(benchmark::State& state) {
    {
        Store warm(true);
        wholeImport(warm);
    }
    // Reading and mapping, then the save, the context's teardown and the store's close.
    double cpu[5] = {}, faults[5] = {};
    KindCosts kinds;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Store>(true);
        Texts own = texts();
        state.ResumeTiming();
        PhaseClock clock;
        if (!importTimed(*s, own, clock, cpu, faults, kinds))
            state.SkipWithError("import failed");
        if (!s->context->save())
            state.SkipWithError("save failed");
        clock.lap(cpu[2], faults[2]);
        s->parser.setEvent(nullptr);
        s->event.reset();
        s->context.reset();
        clock.lap(cpu[3], faults[3]);
        s.reset();
        clock.lap(cpu[4], faults[4]);
    }
    const double n = double(state.iterations());
    const char* names[5] = {"read", "map", "save", "context_teardown", "close"};
    for (int i = 0; i < 5; ++i) {
        state.counters[std::string(names[i]) + "_cpu_ms"] = cpu[i] / n;
        state.counters[std::string(names[i]) + "_fresh_pages"] = faults[i] / n;
    }
    state.counters["read_map_cpu_ms"] = (cpu[0] + cpu[1]) / n;
    state.counters["read_map_fresh_pages"] = (faults[0] + faults[1]) / n;
    // The kinds that take a tenth of a percent or more of reading and mapping, costliest first.
    std::vector<std::pair<std::string, KindCost>> costliest(kinds.begin(), kinds.end());
    std::sort(costliest.begin(), costliest.end(), [](const auto& a, const auto& b) {
        return a.second.read + a.second.map > b.second.read + b.second.map;
    });
    std::printf("Reading and mapping by kind of module (CPU ms per import):\n");
    for (const auto& [name, cost] : costliest)
        if ((cost.read + cost.map) * 1000 >= cpu[0] + cpu[1])
            std::printf("  %-16s read %7.1f  map %7.1f\n", name.c_str(), cost.read / n, cost.map / n);
}
BENCHMARK(BM_WholeImportPhases)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(bench::fixedCount(3));

// Tearing down the context of a saved import, which holds some 300,000 objects.
void BM_ContextTeardown(benchmark::State& state) {
    std::size_t objects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Store>(true);
        wholeImport(*s);
        objects = 0;
        for (const auto& entity : s->context->model().entities())
            if (!entity->parent())
                objects += s->context->count(store::FetchRequest(entity->name()));
        // The store's copy of its journal into the file, which a thread of its own runs after a large save,
        // is not the context's.
        s->coordinator->waitForCheckpoint();
        state.ResumeTiming();
        s->parser.setEvent(nullptr);
        s->event.reset();
        s->context.reset();
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_ContextTeardown)->Unit(benchmark::kMillisecond);

// The rows the store wrote for the event, read back from a saved file, with the file's schema.
struct Rows {
    using Cell = std::variant<std::monostate, std::int64_t, double, std::string, std::vector<std::uint8_t>>;
    struct Table {
        std::string insert;
        std::size_t columns = 0;
        std::vector<Cell> cells; // row after row
    };
    // A text index (an FTS5 table of its own) and the column it is made from.
    struct TextIndex {
        std::string name, table, column;
        // A narrowed index holds only the rows whose to-one `key` leads to a row of `keyTable` with `flag`
        // set.
        std::string key, keyTable, flag;
        std::int64_t entries = 0; // as the store wrote it
    };
    std::vector<std::string> schema; // tables, then indexes
    std::vector<Table> tables;       // the rows of the ordinary tables, not the text indexes' own
    std::vector<TextIndex> textIndexes;
};

// The store names a text index "X_<table>_<column>", its column being "A_<attribute>", and a narrowed one
// "X_<table>_<column>_N_<to-one key>_<flag>", its key being "R_<relationship>" and its flag "A_<attribute>".
std::optional<Rows::TextIndex> textIndexNamed(const std::string& name) {
    const auto narrowed = name.find("_N_R_");
    const std::string base = name.substr(0, narrowed);
    const auto column = base.rfind("_A_");
    if (base.rfind("X_", 0) != 0 || column == std::string::npos || column < 2)
        return std::nullopt;
    Rows::TextIndex index;
    index.name = name;
    index.table = base.substr(2, column - 2);
    index.column = base.substr(column + 1);
    if (narrowed != std::string::npos) {
        const std::string narrowing = name.substr(narrowed + 3);
        const auto flag = narrowing.rfind("_A_");
        if (flag == std::string::npos)
            return std::nullopt;
        index.key = narrowing.substr(0, flag);
        index.flag = narrowing.substr(flag + 1);
    }
    return index;
}

// The one table besides `except` that has a column named `column`; empty when there is none or more than one.
std::string onlyTableWithColumn(sqlite3* db, const std::vector<std::string>& tables,
                                const std::string& except, const std::string& column) {
    std::string found;
    for (const auto& table : tables) {
        if (table == except)
            continue;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, column.c_str(), -1, SQLITE_TRANSIENT);
        const bool has = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
        if (has) {
            if (!found.empty())
                return {};
            found = table;
        }
    }
    return found;
}

std::int64_t countRows(sqlite3* db, const std::string& table) {
    sqlite3_stmt* st = nullptr;
    std::int64_t count = -1;
    if (sqlite3_prepare_v2(db, ("SELECT count(*) FROM \"" + table + "\"").c_str(), -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        count = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return count;
}

// The store file of one import, made once: the rows of the raw save, in this process and in the fresh
// processes of the cold floor.
const std::string& savedStoreFile() {
    static const std::string path = [] {
        {
            Store s(true, "rows.sqlite");
            s.import(fnd::parseJSON(texts().event), fnd::parseJSON(texts().modules));
            s.context->save();
        }
        return storePath("rows.sqlite");
    }();
    return path;
}

Rows rowsOf(const std::string& path) {
    Rows out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT "
                       "LIKE 'sqlite_%' ORDER BY type = 'index', rowid",
                       -1, &st, nullptr);
    std::vector<std::string> tableNames;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        // A text index is made as the file declares it and filled from its column: its own tables (the
        // finished index, whose names begin with the index's) are SQLite's to write, not copied.
        if (sql.rfind("CREATE VIRTUAL TABLE", 0) == 0) {
            if (auto index = textIndexNamed(name))
                out.textIndexes.push_back(*index);
            out.schema.push_back(sql);
            continue;
        }
        if (std::any_of(out.textIndexes.begin(), out.textIndexes.end(),
                        [&](const auto& index) { return name.rfind(index.name + "_", 0) == 0; }))
            continue;
        out.schema.push_back(sql);
        if (std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "table")
            tableNames.push_back(name);
    }
    sqlite3_finalize(st);
    for (auto& index : out.textIndexes) {
        index.entries = countRows(db, index.name);
        if (!index.key.empty())
            index.keyTable = onlyTableWithColumn(db, tableNames, index.table, index.flag);
    }
    for (const auto& name : tableNames) {
        Rows::Table table;
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + name + "\"").c_str(), -1, &st, nullptr);
        table.columns = static_cast<std::size_t>(sqlite3_column_count(st));
        table.insert = "INSERT INTO \"" + name + "\" VALUES (?";
        for (std::size_t i = 1; i < table.columns; ++i)
            table.insert += ", ?";
        table.insert += ")";
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < static_cast<int>(table.columns); ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    table.cells.emplace_back(std::int64_t(sqlite3_column_int64(st, c)));
                    break;
                case SQLITE_FLOAT:
                    table.cells.emplace_back(sqlite3_column_double(st, c));
                    break;
                case SQLITE_TEXT:
                    table.cells.emplace_back(
                        std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                    static_cast<std::size_t>(sqlite3_column_bytes(st, c))));
                    break;
                case SQLITE_BLOB: {
                    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, c));
                    table.cells.emplace_back(std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(st, c)));
                    break;
                }
                default:
                    table.cells.emplace_back();
                }
            }
        }
        sqlite3_finalize(st);
        out.tables.push_back(std::move(table));
    }
    sqlite3_close(db);
    return out;
}

const Rows& savedRows() {
    static const Rows rows = rowsOf(savedStoreFile());
    return rows;
}

// The text as a text index holds it: folded as "CONTAINS[cd]" compares.
void rawSaveFold(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string folded =
        fnd::fold(std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                   static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))),
                  fnd::FoldCase | fnd::FoldDiacritics);
    sqlite3_result_text(ctx, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// The raw save: the same rows into a file with the same tables, written the fastest plain way that does the
// store's work on one thread: the rollback journal and the 2 MB cache of the store's large save (each page is
// written once, into the file), the rows by a minimal loop of prepared inserts in one transaction, each text
// index filled from its column's folded texts by one statement, then the indexes built over the rows before
// the commit. The store's save, too, writes every table on the saving thread; the CPU ratio counts every
// thread of the process all the same. The file and its tables are made before `timing(true)`, the writing
// ends with `timing(false)`; with `check`, the text indexes are then checked against the store's. Returns
// the first error, or nothing.
std::string rawSave(const Rows& rows, const std::string& path, bool check,
                    const std::function<void(bool)>& timing) {
    std::string error;
    auto fail = [&](const std::string& what) {
        if (error.empty())
            error = what;
    };
    sqlite3* db = nullptr;
    removeStore(path);
    std::filesystem::remove(path + "-journal");
    // Without a mutex of the connection's own, as the store opens its files.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    sqlite3_create_function_v2(db, "raw_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, rawSaveFold,
                               nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-2000",
                 nullptr, nullptr, nullptr);
    auto isTable = [](const std::string& sql) {
        return sql.rfind("CREATE TABLE", 0) == 0 || sql.rfind("CREATE VIRTUAL TABLE", 0) == 0;
    };
    for (const auto& sql : rows.schema)
        if (isTable(sql) && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sqlite3_errmsg(db));
    timing(true);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& table : rows.tables) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, table.insert.c_str(), -1, &st, nullptr);
        for (std::size_t i = 0; i < table.cells.size(); i += table.columns) {
            for (std::size_t c = 0; c < table.columns; ++c) {
                const int at = static_cast<int>(c) + 1;
                const Rows::Cell& cell = table.cells[i + c];
                if (const auto* n = std::get_if<std::int64_t>(&cell))
                    sqlite3_bind_int64(st, at, *n);
                else if (const auto* d = std::get_if<double>(&cell))
                    sqlite3_bind_double(st, at, *d);
                else if (const auto* t = std::get_if<std::string>(&cell))
                    sqlite3_bind_text(st, at, t->data(), static_cast<int>(t->size()), SQLITE_STATIC);
                else if (const auto* b = std::get_if<std::vector<std::uint8_t>>(&cell))
                    sqlite3_bind_blob(st, at, b->data(), static_cast<int>(b->size()), SQLITE_STATIC);
                else
                    sqlite3_bind_null(st, at);
            }
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    for (const auto& index : rows.textIndexes) {
        if (!index.key.empty() && index.keyTable.empty())
            fail("cannot tell which table " + index.name + " is narrowed by");
        const std::string narrowing = index.key.empty()
                                          ? std::string()
                                          : " AND \"" + index.key + "\" IN (SELECT Z_PK FROM \"" +
                                                index.keyTable + "\" WHERE \"" + index.flag + "\" = 1)";
        const std::string fill = "INSERT INTO \"" + index.name + "\" (rowid, v) SELECT Z_PK, raw_fold(\"" +
                                 index.column + "\") FROM \"" + index.table + "\" WHERE typeof(\"" +
                                 index.column + "\") = 'text'" + narrowing + " ORDER BY Z_PK";
        if (sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sqlite3_errmsg(db));
    }
    for (const auto& sql : rows.schema)
        if (!isTable(sql) && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sqlite3_errmsg(db));
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("raw save failed");
    timing(false);
    // The floor's text indexes hold what the store's do.
    if (check)
        for (const auto& index : rows.textIndexes)
            if (countRows(db, index.name) != index.entries)
                fail("the raw save's " + index.name + " differs from the store's");
    sqlite3_close(db);
    return error;
}

void BM_RawSave(benchmark::State& state) {
    const Rows& rows = savedRows();
    std::size_t count = 0;
    for (const auto& table : rows.tables)
        count += table.columns ? table.cells.size() / table.columns : 0;
    const std::string path = storePath("raw.sqlite");
    if (auto error = rawSave(rows, path, true, [](bool) {}); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto error = rawSave(rows, path, false, [&](bool start) {
            if (start)
                state.ResumeTiming();
            else
                state.PauseTiming();
        });
        state.ResumeTiming();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["rows"] = static_cast<double>(count);
    state.counters["text_indexes"] = static_cast<double>(rows.textIndexes.size());
}
BENCHMARK(BM_RawSave)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The rows a parsed document is walked into, as any import maps what it parsed onto what it stores: each
// object a row of its members' plain values (texts copied), an array's plain values a row of their own, one
// row after another in blocks of cells that are never moved; objects and arrays inside are walked in turn.
struct WalkedRows {
    static constexpr std::size_t kBlock = 1 << 16;
    std::vector<std::vector<Rows::Cell>> blocks;
    std::vector<std::size_t> rowStarts;
    std::size_t cellCount = 0;

    template <typename... Value> void add(Value&&... value) {
        if (blocks.empty() || blocks.back().size() == kBlock) {
            blocks.emplace_back();
            blocks.back().reserve(kBlock);
        }
        blocks.back().emplace_back(std::forward<Value>(value)...);
        ++cellCount;
    }
};

// Adds the element's value as a cell; false when it is an object or an array.
bool addCell(fnd::json::Element element, WalkedRows& rows) {
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::STRING:
        rows.add(std::string(fnd::json::asText(element)));
        return true;
    case Type::INT64:
    case Type::UINT64:
    case Type::BOOL:
        rows.add(fnd::json::asInt(element));
        return true;
    case Type::DOUBLE:
        rows.add(fnd::json::asReal(element));
        return true;
    case Type::NULL_VALUE:
        rows.add();
        return true;
    default:
        return false;
    }
}

void walkIntoRows(fnd::json::Element element, WalkedRows& rows) {
    using Type = simdjson::dom::element_type;
    const bool isObject = element.type() == Type::OBJECT;
    if (!isObject && element.type() != Type::ARRAY)
        return;
    rows.rowStarts.push_back(rows.cellCount);
    bool nested = false;
    if (isObject) {
        const simdjson::dom::object object = element.get_object().value_unsafe();
        for (const auto field : object)
            nested = !addCell(field.value, rows) || nested;
        if (nested)
            for (const auto field : object)
                walkIntoRows(field.value, rows);
    } else {
        const simdjson::dom::array array = element.get_array().value_unsafe();
        for (const fnd::json::Element item : array)
            nested = !addCell(item, rows) || nested;
        if (nested)
            for (const fnd::json::Element item : array)
                walkIntoRows(item, rows);
    }
    // A row without values is no row.
    if (rows.rowStarts.back() == rows.cellCount)
        rows.rowStarts.pop_back();
}

// Both texts walked into rows, and the rows let go.
std::size_t walkAndLetGo(fnd::json::Element event, fnd::json::Element modules, std::size_t* cells = nullptr) {
    WalkedRows walked;
    walkIntoRows(event, walked);
    walkIntoRows(modules, walked);
    if (cells)
        *cells = walked.cellCount;
    return walked.rowStarts.size();
}

// The floor's walk of the parsed texts into rows (their parse is BM_SimdjsonParse's).
void BM_WalkIntoRows(benchmark::State& state) {
    simdjson::dom::parser eventParser, modulesParser;
    fnd::json::Element event, modules;
    if (!fnd::json::parseInPlace(eventParser, texts().event, event) ||
        !fnd::json::parseInPlace(modulesParser, texts().modules, modules)) {
        state.SkipWithError("the texts do not parse");
        return;
    }
    std::size_t rows = walkAndLetGo(event, modules), cells = 0;
    for (auto _ : state)
        rows = walkAndLetGo(event, modules, &cells);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_WalkIntoRows)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The first import of a fresh process, and the floor's first parse, walk and raw save in a fresh process:
// what a visitor waits for at an event's first import, every page the work touches being new. Each run is
// this program started anew (coldChild) with only its inputs read (the texts, the floor's rows), which
// reports its wall and CPU time of the work (the import's teardown and the floor's letting go included).
struct ColdRun {
    double wall = -1, cpu = 0; // seconds; a negative wall when the run failed
};

// The work's clock in a fresh process: the sum of its timed spans.
struct ColdClock {
    ColdRun sum{0, 0};
    double wallStart = 0, cpuStart = 0;
    static double clock(clockid_t id) {
        timespec t{};
        ::clock_gettime(id, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    void start() {
        wallStart = clock(CLOCK_MONOTONIC);
        cpuStart = clock(CLOCK_PROCESS_CPUTIME_ID);
    }
    void stop() {
        sum.wall += clock(CLOCK_MONOTONIC) - wallStart;
        sum.cpu += clock(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    }
};

// The child's side: the cold import or floor named by `what`; prints "cold <wall> <cpu>" on success.
int coldChild(std::string_view what) {
    Texts& own = textsInMemory();
    if (own.event.empty() || own.modules.empty())
        return 1;
    ColdClock clock;
    if (what == "import") {
        auto s = std::make_unique<Store>(true, "cold.sqlite");
        clock.start();
        if (!wholeImport(*s, &own))
            return 1;
        s.reset();
        clock.stop();
    } else if (what == "floor") {
        const Rows rows = rowsOf(storePath("rows.sqlite"));
        if (rows.tables.empty())
            return 1;
        clock.start();
        {
            simdjson::dom::parser eventParser, modulesParser;
            fnd::json::Element event, modules;
            if (!fnd::json::parseInPlace(eventParser, own.event, event) ||
                !fnd::json::parseInPlace(modulesParser, own.modules, modules))
                return 1;
            walkAndLetGo(event, modules);
        }
        clock.stop();
        const std::string error = rawSave(rows, storePath("coldraw.sqlite"), false, [&](bool start) {
            if (start)
                clock.start();
            else
                clock.stop();
        });
        if (!error.empty())
            return 1;
    } else {
        return 1;
    }
    std::printf("cold %.9f %.9f\n", clock.sum.wall, clock.sum.cpu);
    return 0;
}

// The parent's side: the texts written out plainly and the floor's rows made once, then this program started
// on them.
ColdRun runCold(const char* what) {
    static const bool prepared = [] {
        std::filesystem::create_directories(storeFolder());
        std::ofstream(storeFolder() / "Event.json", std::ios::binary) << texts().event;
        std::ofstream(storeFolder() / "Modules.json", std::ios::binary) << texts().modules;
        return !savedStoreFile().empty();
    }();
    if (!prepared)
        return {};
    int out[2];
    if (::pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = "/proc/self/exe", flag = std::string("--cold=") + what,
                folder = storeFolder().string();
    char* argv[] = {program.data(), flag.data(), folder.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    ColdRun run;
    const auto at = said.find("cold ");
    if (at == std::string::npos || std::sscanf(said.c_str() + at, "cold %lf %lf", &run.wall, &run.cpu) != 2)
        return {};
    return run;
}

void coldRun(benchmark::State& state, const char* what) {
    for (auto _ : state) {
        const ColdRun run = runCold(what);
        if (run.wall < 0) {
            state.SkipWithError((std::string("the cold ") + what + " failed").c_str());
            break;
        }
        state.SetIterationTime(run.wall);
        state.counters["program_cpu_ms"] = run.cpu * 1e3;
    }
}

void BM_ColdImport(benchmark::State& state) {
    coldRun(state, "import");
}
BENCHMARK(BM_ColdImport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_ColdFloor(benchmark::State& state) {
    coldRun(state, "floor");
}
BENCHMARK(BM_ColdFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // A fresh process of the cold import or floor, in its parent's folder, reading the texts written there.
    if (argc == 3 && std::string_view(argv[1]).rfind("--cold=", 0) == 0) {
        storeFolderSlot() = argv[2];
        plainTextsFolder() = argv[2];
        return coldChild(std::string_view(argv[1]).substr(7));
    }
    // Decompress the event before any benchmark runs, so no timing includes it.
    if (texts().event.empty() || texts().modules.empty()) {
        std::fprintf(stderr, "ImportBench: cannot read the event in %s\n", SARVIK_BENCH_EVENT);
        return 1;
    }
    // Named here, by this process: the peak memory's child process would otherwise name it after its own id,
    // and leave it behind.
    storeFolder();
    const int status =
        bench::runWithFloors(argc, argv,
                             {{"BM_WholeImport", "BM_SimdjsonParse+BM_WalkIntoRows+BM_RawSave"},
                              {"BM_ColdImport", "BM_ColdFloor"},
                              {"BM_Save", "BM_RawSave"}});
    std::error_code ignored;
    std::filesystem::remove_all(storeFolder(), ignored);
    return status;
}
