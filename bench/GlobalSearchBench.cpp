// One keystroke of the options panel's global search over the demo event scaled x10 and x100 (about 72,000
// searchable objects), from the text change to the results handed to the main thread by the last of its
// operations, which run on the panel's operation queue (goal at x100: 3 ms): a three-letter text that
// thousands of names hold, a four-letter one that a few hundred do, and a two- and a one-letter text, which
// no text index can answer. Then each kind's operations alone at x100, which shows the kind the keystroke
// waits for. The floor is the same searches as plain SQL on a connection of its own, one after another on one
// thread, each in the fastest of its plain forms (through the store's FTS5 indexes or by comparing every row;
// sorted by SQLite, read in the order of an ordered index, or read by the keys the indexes found), the
// modules' in one statement. Before it is timed, the
// floor's rows are checked against the search's own: the same hundred keys of each kind in the same order,
// and the same items. Before any figure, the store's results at x100 are checked against comparing every
// object in memory.
#include "Base/Model/HVEntityModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVSearchOperation.h"
#include "Base/UI/HVOptionsViewController.h"
#include "Base/UI/HVScreenServices.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/SearchBar.h"
#include "bench/FloorRatio.h"
#include "bench/ScaledEventStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

std::size_t searchableObjects(store::Context& context) {
    std::size_t count = 0;
    for (const char* entity :
         {"HVEntity", "HVExhibitor", "HVConference", "HVProduct", "HVSpeaker", "HVPartner", "HVMap"})
        count += context.count(store::FetchRequest(entity));
    return count;
}

// The searches of the keystroke, as the options panel asks them (an entity module's adds "AND (module ==
// %@)").
struct SearchKind {
    const char* entity;
    const char* format;
    const char* sortKey;
};
const SearchKind kSearchKinds[] = {
    {"HVExhibitor", "(name CONTAINS[cd] %@) OR (stand CONTAINS[cd] %@) OR (hall CONTAINS[cd] %@)", "name"},
    {"HVConference", "(name CONTAINS[cd] %@) OR (location CONTAINS[cd] %@)", "name"},
    {"HVProduct", "(name CONTAINS[cd] %@) OR (price CONTAINS[cd] %@)", "name"},
    {"HVSpeaker", "(name CONTAINS[cd] %@) OR (#function CONTAINS[cd] %@) OR (company CONTAINS[cd] %@)",
     "name"},
    {"HVPartner", "name CONTAINS[cd] %@", "name"},
    {"HVMap", "title CONTAINS[cd] %@", "title"},
    {"HVEntity",
     "name CONTAINS[cd] %@ OR SUBQUERY(entityFields, $f, $f.entityFieldDescription.searchable == YES AND "
     "($f.stringVal CONTAINS[cd] %@)).@count > 0",
     "name"},
};

// Every %@ of the kind's format is the text; `module` narrows the items to one entity module.
store::PredicatePtr kindPredicate(const SearchKind& kind, const std::string& text,
                                  const std::shared_ptr<store::Object>& module = nullptr) {
    std::vector<store::Any> arguments;
    for (const char* at = std::strstr(kind.format, "%@"); at; at = std::strstr(at + 2, "%@"))
        arguments.emplace_back(fnd::Value(text));
    if (!module)
        return store::Predicate::parse(kind.format, arguments);
    arguments.emplace_back(module);
    return store::Predicate::parse(std::string("(") + kind.format + ") AND (module == %@)", arguments);
}

// The search's own fetch of a kind, run in place: the keys it finds, in order.
std::shared_ptr<HVSearchOperation>
searchOperation(const SearchKind& kind, const store::PredicatePtr& predicate, std::size_t limit, int scale) {
    auto operation = std::make_shared<HVSearchOperation>();
    operation->setEntityName(kind.entity);
    operation->setPredicate(predicate);
    operation->setSortDescriptors({store::SortDescriptor(kind.sortKey)});
    operation->setFetchLimit(limit);
    operation->setPersistentStoreCoordinator(benchStore(scale).coordinator);
    operation->start();
    return operation;
}

// A word part that many names hold, typed as the third letter of a search, one that few do, and the first
// two letters and the first letter of a search.
constexpr const char* kTexts[] = {"rob", "quil", "ro", "o"};
constexpr const char* kText = kTexts[0];

void BM_GlobalSearchKeystroke(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    const char* text = kTexts[state.range(1)];
    state.SetLabel(text);
    auto services = servicesFor(scale);
    HVScreenServices::setShared(services);
    auto panel = std::make_shared<HVOptionsViewController>();
    panel->setManagedObjectContext(services->context);
    ui::SearchBar bar;
    for (auto _ : state) {
        panel->textDidChange(bar, text);
        panel->operationQueue().waitUntilAllOperationsAreFinished();
        // The completions' hand-overs of the results to the main thread, which shows them.
        fnd::RunLoop::main().runUntilIdle();
        state.PauseTiming();
        panel->textDidChange(bar, "");
        fnd::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(searchableObjects(*services->context));
    panel.reset();
    fnd::RunLoop::main().runUntilIdle();
    HVScreenServices::setShared(nullptr);
}
BENCHMARK(BM_GlobalSearchKeystroke)
    ->ArgsProduct({{10, 100}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// Each kind's operations of the keystroke alone on the panel's queue at x100, for each text of the keystroke,
// to see which one the keystroke waits for.
const std::pair<const char*, void (HVOptionsViewController::*)(const std::string&)> kKinds[] = {
    {"entities", &HVOptionsViewController::queueSearchOperationForEntityModulesWithText},
    {"exhibitors", &HVOptionsViewController::queueSearchOperationForExhibitorsWithText},
    {"conferences", &HVOptionsViewController::queueSearchOperationForConferencesWithText},
    {"products", &HVOptionsViewController::queueSearchOperationForProductsWithText},
    {"speakers", &HVOptionsViewController::queueSearchOperationForSpeakersWithText},
    {"partners", &HVOptionsViewController::queueSearchOperationForPartnersWithText},
    {"maps", &HVOptionsViewController::queueSearchOperationForMapsWithText},
};

void BM_GlobalSearchOneKind(benchmark::State& state) {
    const auto& [name, queue] = kKinds[state.range(0)];
    const char* text = kTexts[state.range(1)];
    state.SetLabel(std::string(name) + " " + text);
    auto services = servicesFor(100);
    HVScreenServices::setShared(services);
    auto panel = std::make_shared<HVOptionsViewController>();
    panel->setManagedObjectContext(services->context);
    ui::SearchBar bar;
    for (auto _ : state) {
        state.PauseTiming();
        panel->textDidChange(bar, "");
        fnd::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
        (panel.get()->*queue)(text);
        panel->operationQueue().waitUntilAllOperationsAreFinished();
    }
    panel.reset();
    fnd::RunLoop::main().runUntilIdle();
    HVScreenServices::setShared(nullptr);
}
BENCHMARK(BM_GlobalSearchOneKind)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The exhibitors' fetch alone, in place.
void BM_ExhibitorSearchOperationInPlace(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    auto& store = benchStore(scale);
    for (auto _ : state) {
        auto operation = std::make_shared<HVSearchOperation>();
        operation->setEntityName("HVExhibitor");
        operation->setPredicate(store::Predicate::format(
            "(name CONTAINS[cd] %@) OR (stand CONTAINS[cd] %@) OR (hall CONTAINS[cd] %@)", kText, kText,
            kText));
        operation->setSortDescriptors({store::SortDescriptor("name")});
        operation->setFetchLimit(100);
        operation->setPersistentStoreCoordinator(store.coordinator);
        operation->start();
        benchmark::DoNotOptimize(operation->resultsIds().size());
    }
}
BENCHMARK(BM_ExhibitorSearchOperationInPlace)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The plain forms of a search: through the text indexes or by comparing every row's text, each as SQLite
// plans it or walking the model's ordered index in the order of the sort until the hundredth row (where the
// model has one over the search's columns); or the rows the text indexes find read first by their keys, then
// sorted.
enum class Form { Indexed, Compared, IndexedInOrder, ComparedInOrder, IndexedByKeys };
constexpr int kForms = 5;

bool usesTextIndex(Form form) {
    return form == Form::Indexed || form == Form::IndexedInOrder || form == Form::IndexedByKeys;
}

// The keys that a column's text index finds holding the text (?1, the text as an FTS5 phrase). `narrowed`
// names what the index of the column is narrowed by, when it is one of those.
std::string keysFound(const char* table, const char* column, const char* narrowed = "") {
    const std::string index = std::string("\"X_T_") + table + "_A_" + column + narrowed + "\"";
    return "SELECT rowid FROM " + index + " WHERE " + index + " MATCH ?1";
}

// The rows holding the text in a column: found in the column's index, or by comparing the column's text in
// lower case (?3).
std::string holding(const char* table, const char* column, bool indexed, const char* narrowed = "") {
    if (!indexed)
        return std::string("instr(lower(\"A_") + column + "\"), ?3) > 0";
    return "Z_PK IN (" + keysFound(table, column, narrowed) + ")";
}

// A kind's search as one statement in the form: the rows holding the text in any of its columns, sorted, a
// hundred. Empty where the form does not apply: walking an ordered index needs `ordered`, the model's ordered
// index over the same columns (the sort key first).
std::string kindSql(const char* table, std::initializer_list<const char*> columns, const char* sortKey,
                    Form form, bool ordered) {
    const std::string name = std::string("\"T_") + table + "\"";
    const std::string order = std::string(" ORDER BY \"A_") + sortKey + "\", Z_PK LIMIT 100";
    if (form == Form::IndexedByKeys) {
        std::string found;
        for (const char* column : columns)
            found += (found.empty() ? "" : " UNION ") + keysFound(table, column);
        return "WITH \"found\"(k) AS MATERIALIZED (" + found + ") SELECT Z_PK FROM \"found\" CROSS JOIN " +
               name + " ON Z_PK = k" + order;
    }
    const bool inOrder = form == Form::IndexedInOrder || form == Form::ComparedInOrder;
    if (inOrder && !ordered)
        return {};
    std::string sql = "SELECT Z_PK FROM " + name;
    if (inOrder) {
        sql += std::string(" INDEXED BY \"I_T_") + table;
        for (const char* column : columns)
            sql += std::string("_A_") + column;
        sql += "\"";
    }
    sql += " WHERE ";
    const char* glue = "";
    for (const char* column : columns) {
        sql += glue + holding(table, column, usesTextIndex(form));
        glue = " OR ";
    }
    return sql + order;
}

// Every module's search as one statement in the form: the items whose names hold the text, or whose
// searchable fields do (the fields' index narrowed to the searchable fields holds those alone), each module's
// hundred. The items holding the text in their fields are found once for all modules, or, walking each
// module's items in the order of the ordered index of module and name, asked of each item's own fields. Read
// by their keys, the items found through either index are read once for all modules.
std::string entitiesSql(const std::vector<sqlite3_int64>& modules, Form form) {
    const char* narrowed = "_N_R_entityFieldDescription_A_searchable";
    const std::string searchable =
        "\"R_entityFieldDescription\" IN (SELECT Z_PK FROM \"T_HVFieldDescription\" "
        "WHERE \"A_searchable\" = 1)";
    const bool indexed = usesTextIndex(form);
    std::string sql, from = " FROM \"T_HVEntity\"", holds;
    switch (form) {
    case Form::IndexedByKeys:
        sql = "WITH \"found\"(k) AS MATERIALIZED (" + keysFound("HVEntity", "name") +
              " UNION SELECT \"R_parent\" FROM \"T_HVField\" WHERE Z_PK IN (" +
              keysFound("HVField", "stringVal", narrowed) + ")) ";
        from = " FROM \"found\" CROSS JOIN \"T_HVEntity\" ON Z_PK = k";
        holds = "1";
        break;
    case Form::ComparedInOrder:
        from += " INDEXED BY \"I_T_HVEntity_R_module_A_name\"";
        holds = holding("HVEntity", "name", false) +
                " OR EXISTS (SELECT 1 FROM \"T_HVField\" WHERE \"R_parent\" = \"T_HVEntity\".Z_PK AND " +
                holding("HVField", "stringVal", false) + " AND " + searchable + ")";
        break;
    default:
        if (form == Form::IndexedInOrder)
            from += " INDEXED BY \"I_T_HVEntity_R_module_A_name\"";
        sql = "WITH \"owners\" AS MATERIALIZED (SELECT \"R_parent\" FROM \"T_HVField\" WHERE " +
              (indexed ? holding("HVField", "stringVal", true, narrowed)
                       : holding("HVField", "stringVal", false) + " AND " + searchable) +
              ") ";
        holds = holding("HVEntity", "name", indexed) + " OR Z_PK IN \"owners\"";
    }
    const char* glue = "";
    for (sqlite3_int64 module : modules) {
        sql += std::string(glue) + "SELECT * FROM (SELECT Z_PK" + from +
               " WHERE \"R_module\" = " + std::to_string(module) + " AND (" + holds +
               ") ORDER BY \"A_name\", Z_PK LIMIT 100)";
        glue = " UNION ALL ";
    }
    return sql;
}

// One search of the floor: its plain forms (a null statement where the form does not apply), and the
// fastest of them once measured.
struct FloorSearch {
    sqlite3_stmt* forms[kForms] = {};
    sqlite3_stmt* fastest = nullptr;

    std::size_t run(sqlite3_stmt* st, const std::string& phrase, const std::string& text) const {
        sqlite3_bind_text(st, 1, phrase.data(), static_cast<int>(phrase.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 3, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        std::size_t rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            ++rows;
        sqlite3_reset(st);
        return rows;
    }

    std::vector<sqlite3_int64> keys(sqlite3_stmt* st, const std::string& phrase,
                                    const std::string& text) const {
        sqlite3_bind_text(st, 1, phrase.data(), static_cast<int>(phrase.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 3, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        std::vector<sqlite3_int64> found;
        while (sqlite3_step(st) == SQLITE_ROW)
            found.push_back(sqlite3_column_int64(st, 0));
        sqlite3_reset(st);
        return found;
    }
};

// Whether the floor's searches find what the keystroke shows: each kind's hundred keys in the search's order,
// and the entity modules' hundreds (the floor reads them in another order of the modules). Empty when they
// do; else what differs.
std::string floorDiffersFromTheSearch(int scale, const std::string& text,
                                      const std::vector<FloorSearch>& searches, const std::string& phrase) {
    auto keysOf = [](const std::vector<store::ObjectID>& ids) {
        std::vector<sqlite3_int64> keys;
        for (const auto& id : ids)
            keys.push_back(id.primaryKey());
        return keys;
    };
    auto services = servicesFor(scale);
    std::vector<sqlite3_int64> items;
    const SearchKind& entities = kSearchKinds[std::size(kSearchKinds) - 1];
    for (const auto& module : services->running->entityModules()) {
        auto found = keysOf(
            searchOperation(entities,
                            kindPredicate(entities, text, std::static_pointer_cast<store::Object>(module)),
                            100, scale)
                ->resultsIds());
        items.insert(items.end(), found.begin(), found.end());
    }
    auto floorItems = searches[0].keys(searches[0].fastest, phrase, text);
    std::sort(items.begin(), items.end());
    std::sort(floorItems.begin(), floorItems.end());
    if (floorItems != items)
        return "the entity modules' items";
    for (std::size_t kind = 0; kind + 1 < std::size(kSearchKinds); ++kind) {
        const auto& search = searches[kind + 1];
        if (search.keys(search.fastest, phrase, text) !=
            keysOf(searchOperation(kSearchKinds[kind], kindPredicate(kSearchKinds[kind], text), 100, scale)
                       ->resultsIds()))
            return kSearchKinds[kind].entity;
    }
    return {};
}

// The floor: the keystroke's searches as plain SQL, each prepared once and run one after another on a
// connection of its own, each in the fastest of its plain forms (Form): the rows found through the store's
// FTS5 indexes (all that hold the text's runs of three letters, unchecked), or every row's text compared in
// lower case (which folds less than the search does; the only way for a text of fewer than three letters);
// SQLite sorting what it found, or walking the model's ordered index in the order of the sort until it has
// its hundred, or reading the rows the indexes found by their keys first. The text is given folded already,
// as the indexes hold their texts.
void BM_GlobalSearchKeystrokeFloor(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    const std::string text = kTexts[state.range(1)];
    state.SetLabel(text);
    auto& store = benchStore(scale);
    store.coordinator->waitForCheckpoint();
    sqlite3* db = nullptr;
    sqlite3_open_v2((store.folder / "event.sqlite").c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    // The store's own reading cache, and the file's pages read where the system holds them rather than
    // copied.
    sqlite3_exec(db, "PRAGMA cache_size=-32768; PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
    std::vector<sqlite3_int64> modules;
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT DISTINCT \"R_module\" FROM \"T_HVEntity\"", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            modules.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
    std::vector<std::vector<std::string>> sql(7);
    for (int f = 0; f < kForms; ++f) {
        const Form form = Form(f);
        sql[0].push_back(entitiesSql(modules, form));
        sql[1].push_back(kindSql("HVExhibitor", {"name", "stand", "hall"}, "name", form, true));
        sql[2].push_back(kindSql("HVConference", {"name", "location"}, "name", form, true));
        sql[3].push_back(kindSql("HVProduct", {"name", "price"}, "name", form, true));
        sql[4].push_back(kindSql("HVSpeaker", {"name", "function", "company"}, "name", form, true));
        sql[5].push_back(kindSql("HVPartner", {"name"}, "name", form, false));
        sql[6].push_back(kindSql("HVMap", {"title"}, "title", form, false));
    }
    // Every three-letter run of the text (ASCII here), as the index keeps no positions.
    std::string phrase;
    for (std::size_t c = 0; c + 3 <= text.size(); ++c)
        phrase += (c ? " AND \"" : "\"") + text.substr(c, 3) + "\"";
    std::vector<FloorSearch> searches(sql.size());
    for (std::size_t i = 0; i < sql.size(); ++i) {
        auto& search = searches[i];
        for (int form = 0; form < kForms; ++form) {
            // The text index cannot answer a text of fewer than three letters.
            if (sql[i][form].empty() || (usesTextIndex(Form(form)) && text.size() < 3))
                continue;
            if (sqlite3_prepare_v2(db, sql[i][form].c_str(), -1, &search.forms[form], nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(db));
                return;
            }
        }
        // The fastest form over a few runs of each, in the thread's CPU time: a run that waited for a
        // processor on a loaded machine does not pick a slow form.
        auto threadSeconds = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
        };
        double best[kForms];
        std::fill(std::begin(best), std::end(best), 1e9);
        for (int round = 0; round < 5; ++round)
            for (int form = 0; form < kForms; ++form) {
                if (!search.forms[form])
                    continue;
                const double started = threadSeconds();
                search.run(search.forms[form], phrase, text);
                best[form] = std::min(best[form], threadSeconds() - started);
            }
        search.fastest = search.forms[std::min_element(std::begin(best), std::end(best)) - std::begin(best)];
    }
    if (auto differs = floorDiffersFromTheSearch(scale, text, searches, phrase); !differs.empty()) {
        state.SkipWithError(("the floor does not find what the search finds: " + differs).c_str());
        return;
    }
    std::size_t rows = 0;
    // The keystroke's searches read in one transaction: the connection takes its lock and checks its cache
    // once.
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const auto& search : searches)
            rows += search.run(search.fastest, phrase, text);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    benchmark::DoNotOptimize(rows);
    for (auto& search : searches)
        for (auto* st : search.forms)
            sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_GlobalSearchKeystrokeFloor)
    ->ArgsProduct({{10, 100}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// Every kind's search at x100, without the limit, against the predicate evaluated in memory on every object
// of the kind: the store's indexes must find exactly what the comparison does. Fails the run otherwise.
void BM_IndexedResultsEqualTheScan(benchmark::State& state) {
    auto services = servicesFor(100);
    auto& context = *services->context;
    std::size_t compared = 0;
    for (auto _ : state) {
        for (const char* text : {"rob", "quil", "RHÔNE", "ngin", "sal", "o", "zzq"})
            for (const auto& kind : kSearchKinds) {
                auto predicate = kindPredicate(kind, text);
                auto operation = searchOperation(kind, predicate, 0, 100);
                std::vector<store::ObjectPtr> scanned;
                for (auto& object : context.fetch(store::FetchRequest(kind.entity)))
                    if (predicate->evaluate(store::Any(object)))
                        scanned.push_back(object);
                store::sortObjects(scanned, {store::SortDescriptor(kind.sortKey)});
                std::vector<store::ObjectID> expected;
                for (const auto& object : scanned)
                    expected.push_back(object->objectID());
                if (operation->resultsIds() != expected) {
                    state.SkipWithError(
                        (std::string(kind.entity) + " differs from the scan for " + text).c_str());
                    return;
                }
                compared += expected.size();
            }
    }
    state.counters["results"] = static_cast<double>(compared);
}
BENCHMARK(BM_IndexedResultsEqualTheScan)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runWithFloors(argc, argv,
                                {{"BM_GlobalSearchKeystroke/100/0", "BM_GlobalSearchKeystrokeFloor/100/0"},
                                 {"BM_GlobalSearchKeystroke/100/1", "BM_GlobalSearchKeystrokeFloor/100/1"},
                                 {"BM_GlobalSearchKeystroke/100/2", "BM_GlobalSearchKeystrokeFloor/100/2"},
                                 {"BM_GlobalSearchKeystroke/100/3", "BM_GlobalSearchKeystrokeFloor/100/3"}});
}
