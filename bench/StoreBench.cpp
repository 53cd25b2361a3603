// Speed of the object store against plain SQLite: a large save, a filtered and sorted fetch, a sectioned
// list. The reads' floor is plain SQLite stepping through the same rows and reading the columns the store
// reads (identity, entity, sort keys), unsorted; SQLite's own ORDER BY of them is shown beside it.
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/FetchedResultsController.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/Predicate.h"

#include "FixedCount.h"
#include "FloorRatio.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using store::AttributeType;

constexpr int kWideColumns = 15;

std::string scratchDir() {
    auto dir = fs::temp_directory_path() / ("sarvik-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir.string();
}

std::string freshPath(const char* name) {
    std::string path = scratchDir() + "/" + name;
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(path + suffix);
    return path;
}

// 15 attributes, mostly texts, like the exhibitor entity.
std::shared_ptr<store::Model> wideModel() {
    auto model = std::make_shared<store::Model>();
    auto e = model->entity("Wide");
    e.attribute("id", AttributeType::Int32)
        .attribute("rank", AttributeType::Double)
        .attribute("highlighted", AttributeType::Bool);
    for (int i = 3; i < kWideColumns; ++i)
        e.attribute("text" + std::to_string(i), AttributeType::String);
    model->setVersionIdentifiers({"1"});
    model->finish();
    return model;
}

std::string text(int row, int column) {
    return "Value " + std::to_string(row) + " of column " + std::to_string(column) + " with some length";
}

void BM_StoreSave100k(benchmark::State& state) {
    auto model = wideModel();
    std::shared_ptr<store::Coordinator> coordinator;
    std::shared_ptr<store::Context> context;
    auto open = [&] {
        context.reset();
        coordinator.reset();
        coordinator = store::Coordinator::create(model);
        coordinator->addStore(freshPath("wide.sqlite"));
        context = store::Context::create(coordinator);
    };
    auto insertAndSave = [&] {
        for (int row = 0; row < 100000; ++row) {
            auto o = context->insertObject("Wide");
            o->setAttributeAt(0, row);
            o->setAttributeAt(1, row * 0.5);
            o->setAttributeAt(2, row % 7 == 0);
            for (int c = 3; c < kWideColumns; ++c)
                o->setAttributeAt(c, text(row, c));
        }
        return context->save();
    };
    // Two untimed rounds first. The floor touches little fresh memory; the objects take some hundred
    // megabytes, whose first touch costs more on this machine than their save, and which the allocator has
    // given back to the system by the time a round follows the floor's. After one such round the next still
    // touched some 7,500 fresh pages (the teardown's memory is not all free again when the next round
    // starts), and took half again to twice as long; after two, the rounds touch none.
    for (int warm = 0; warm < 2; ++warm) {
        open();
        insertAndSave();
    }
    for (auto _ : state) {
        // Tearing down the previous round is not part of the measure.
        state.PauseTiming();
        open();
        state.ResumeTiming();
        if (!insertAndSave())
            state.SkipWithError("save failed");
    }
}
// Three saves a round on each side: one iteration of about half a second each let the library run a second
// batch when the first came out under its minimum time, so a slow first save was kept and a fast one run
// again, and a round could not average out a load spike that hit one side.
BENCHMARK(BM_StoreSave100k)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(bench::fixedCount(3));

// The store's own schema for the wide model: its tables, then its indexes.
struct WideSchema {
    std::vector<std::string> tables, indexes;
};

const WideSchema& wideSchema() {
    static const WideSchema schema = [] {
        WideSchema out;
        const std::string path = freshPath("schema.sqlite");
        {
            auto coordinator = store::Coordinator::create(wideModel());
            coordinator->addStore(path);
        }
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT type, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE "
                           "'sqlite_%' ORDER BY rowid",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            (type == "table" ? out.tables : out.indexes)
                .emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }();
    return schema;
}

// The floor: the same rows into the store's own tables, the fastest plain way on one thread: the rollback
// journal and 2 MB cache of the store's large save, one prepared statement, one transaction, the indexes
// built after the rows. Closing either file is not timed.
void BM_RawSqlite100k(benchmark::State& state) {
    const WideSchema& schema = wideSchema();
    std::string insert = "INSERT INTO T_Wide (Z_PK, Z_ENT, A_id, A_rank, A_highlighted";
    std::string values = "?, ?, ?, ?, ?";
    for (int c = 3; c < kWideColumns; ++c) {
        insert += ", A_text" + std::to_string(c);
        values += ", ?";
    }
    insert += ") VALUES (" + values + ")";
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = freshPath("raw.sqlite");
        fs::remove(path + "-journal");
        sqlite3* db = nullptr;
        // Without a mutex of the connection's own, as the store opens its files.
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-2000",
                     nullptr, nullptr, nullptr);
        for (const auto& sql : schema.tables)
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_close(db);
            return;
        }
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        // The row's texts live until its step: SQLite reads them in place.
        std::string values[kWideColumns];
        for (int row = 0; row < 100000; ++row) {
            sqlite3_bind_int64(st, 1, row + 1);
            sqlite3_bind_int64(st, 2, 1);
            sqlite3_bind_int64(st, 3, row);
            sqlite3_bind_double(st, 4, row * 0.5);
            sqlite3_bind_int64(st, 5, row % 7 == 0);
            for (int c = 3; c < kWideColumns; ++c) {
                values[c] = text(row, c);
                sqlite3_bind_text(st, c + 3, values[c].data(), static_cast<int>(values[c].size()),
                                  SQLITE_STATIC);
            }
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        for (const auto& sql : schema.indexes)
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError("raw save failed");
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RawSqlite100k)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(bench::fixedCount(3));

// 20,000 named objects with section letters, stored once for the read benchmarks.
std::string listStorePath() {
    static const std::string path = freshPath("list.sqlite");
    return path;
}

std::shared_ptr<store::Coordinator> listStore() {
    static std::shared_ptr<store::Coordinator> coordinator;
    if (coordinator)
        return coordinator;
    auto model = std::make_shared<store::Model>();
    model->entity("Entry")
        .attribute("id", AttributeType::Int32)
        .attribute("name", AttributeType::String)
        .attribute("sectionName", AttributeType::String)
        .attribute("hall", AttributeType::String)
        .attribute("rank", AttributeType::Double)
        .attribute("highlighted", AttributeType::Bool);
    model->finish();
    coordinator = store::Coordinator::create(model);
    coordinator->addStore(listStorePath());
    auto context = store::Context::create(coordinator);
    for (int row = 0; row < 20000; ++row) {
        auto o = context->insertObject("Entry");
        std::string name =
            std::string(1, static_cast<char>('A' + (row * 7919) % 26)) + "ntry " + std::to_string(row);
        o->setAttributeAt(0, row);
        o->setAttributeAt(1, name);
        o->setAttributeAt(2, name.substr(0, 1));
        o->setAttributeAt(3, "Hall " + std::to_string(row % 5));
        o->setAttributeAt(4, (row % 100) * 1.0);
        o->setAttributeAt(5, row % 9 == 0);
    }
    context->save();
    return coordinator;
}

void BM_Fetch20kFilteredSorted(benchmark::State& state) {
    auto coordinator = listStore();
    auto predicate = store::Predicate::format("highlighted == NO AND rank >= %@", 0);
    size_t found = 0;
    std::shared_ptr<store::Context> context;
    const bool warm = state.range(0);
    for (auto _ : state) {
        if (!warm || !context) {
            state.PauseTiming();
            context.reset();
            context = store::Context::create(coordinator, store::Context::Type::Private);
            state.ResumeTiming();
        }
        store::FetchRequest request("Entry");
        request.predicate = predicate;
        request.sortDescriptors = {store::SortDescriptor("hall"),
                                   store::SortDescriptor::caseInsensitive("name")};
        request.fetchBatchSize = 20;
        found = context->fetch(request).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["objects"] = static_cast<double>(found);
}
// 0: a new context each time (every object is built); 1: the context already holds the objects.
BENCHMARK(BM_Fetch20kFilteredSorted)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->MeasureProcessCPUTime();

void BM_FetchedResults20kSections(benchmark::State& state) {
    auto coordinator = listStore();
    size_t sections = 0;
    std::shared_ptr<store::Context> context;
    for (auto _ : state) {
        state.PauseTiming();
        context.reset();
        context = store::Context::create(coordinator, store::Context::Type::Private);
        state.ResumeTiming();
        store::FetchRequest request("Entry");
        request.sortDescriptors = {store::SortDescriptor("sectionName"),
                                   store::SortDescriptor::caseInsensitive("name")};
        request.fetchBatchSize = 20;
        store::FetchedResultsController frc(request, context, "sectionName");
        frc.performFetch();
        sections = frc.sections().size();
        benchmark::DoNotOptimize(frc.sectionIndexTitles());
    }
    state.counters["sections"] = static_cast<double>(sections);
}
BENCHMARK(BM_FetchedResults20kSections)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Steps through a query on the list store's file, reading each row's columns as the store does; the
// number of rows.
std::size_t rawQuery(sqlite3* db, const char* query) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, query, -1, &st, nullptr) != SQLITE_OK)
        return 0;
    std::size_t rows = 0, bytes = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        bytes += static_cast<std::size_t>(sqlite3_column_int64(st, 0) + sqlite3_column_int64(st, 1));
        for (int c = 2; c < columns; ++c) {
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
        }
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(bytes);
    return rows;
}

void rawRead(benchmark::State& state, const std::string& query) {
    listStore();
    sqlite3* db = nullptr;
    sqlite3_open_v2(listStorePath().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    std::size_t rows = 0;
    for (auto _ : state)
        rows = rawQuery(db, query.c_str());
    sqlite3_close(db);
    state.counters["objects"] = static_cast<double>(rows);
}

constexpr const char* kFilteredRows = "SELECT Z_PK, Z_ENT, A_hall, A_name FROM T_Entry "
                                      "WHERE Z_ENT = 1 AND A_highlighted = 0 AND A_rank >= 0";
constexpr const char* kSectionRows = "SELECT Z_PK, Z_ENT, A_sectionName, A_name FROM T_Entry";

void BM_FloorRawFiltered20k(benchmark::State& state) {
    rawRead(state, kFilteredRows);
}
BENCHMARK(BM_FloorRawFiltered20k)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_RawFiltered20kSqlOrder(benchmark::State& state) {
    rawRead(state, std::string(kFilteredRows) + " ORDER BY A_hall, A_name COLLATE NOCASE");
}
BENCHMARK(BM_RawFiltered20kSqlOrder)->Unit(benchmark::kMillisecond);

void BM_FloorRawSections20k(benchmark::State& state) {
    rawRead(state, kSectionRows);
}
BENCHMARK(BM_FloorRawSections20k)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_RawSections20kSqlOrder(benchmark::State& state) {
    rawRead(state, std::string(kSectionRows) + " ORDER BY A_sectionName, A_name COLLATE NOCASE");
}
BENCHMARK(BM_RawSections20kSqlOrder)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    int status = bench::runWithFloors(argc, argv,
                                      {{"BM_StoreSave100k", "BM_RawSqlite100k"},
                                       {"BM_Fetch20kFilteredSorted/0", "BM_FloorRawFiltered20k"},
                                       {"BM_Fetch20kFilteredSorted/1", "BM_FloorRawFiltered20k"},
                                       {"BM_FetchedResults20kSections", "BM_FloorRawSections20k"}});
    std::error_code error;
    fs::remove_all(scratchDir(), error);
    return status;
}
