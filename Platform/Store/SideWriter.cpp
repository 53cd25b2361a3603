#include "Platform/Store/SideWriter.h"

#include "Platform/Foundation/DispatchQueue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace store::sql {

namespace {

// At most this many files: SQLite attaches ten databases to a connection.
constexpr std::size_t kMaxGroups = 8;

std::string sidePath(const std::string& storePath, std::size_t n) {
    return storePath + "-side" + std::to_string(n + 1);
}

void removeFile(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(path + "-journal", ignored);
}

} // namespace

struct SideWriter::State {
    struct Group {
        std::string path, alias;
        std::vector<SideTable> tables;
        std::size_t cost = 0;
        bool attached = false;
        std::atomic<bool> taken{false}; // by the helper or the store's thread that writes it
        // Under State::mutex.
        bool written = false;
        std::string error;
    };

    // The file is the save's alone and goes once it ends: no journal, no syncing, the rows in one transaction
    // and the indexes built after them, in one sorted pass each. Rows appended in key order need few pages
    // of cache, and a helper's cache adds to the peak memory of the import it serves.
    static std::string write(const Group& group) {
        Database db;
        std::string error;
        if (!db.open(group.path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, &error) ||
            !db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-512; BEGIN",
                     &error))
            return error;
        for (const auto& table : group.tables) {
            if (table.schema.empty() || !db.exec(table.schema.front(), &error))
                return error.empty() ? "no schema for " + table.name : error;
            Statement insert(db.handle(), table.insert, &error);
            if (!insert.valid() || !table.write(insert, &error))
                return error;
            for (std::size_t i = 1; i < table.schema.size(); ++i)
                if (!db.exec(table.schema[i], &error))
                    return error;
        }
        if (!db.exec("COMMIT", &error))
            return error;
        return {};
    }

    std::vector<std::unique_ptr<Group>> groups;
    std::mutex mutex;
    std::condition_variable changed;

    // Writes `group` unless another thread took it first.
    void writeIfFree(Group& group) {
        if (group.taken.exchange(true))
            return;
        std::string error = write(group);
        std::lock_guard lock(mutex);
        group.written = true;
        group.error = std::move(error);
        changed.notify_all();
    }
};

bool SideWriter::start(Database& db, const std::string& storePath, std::vector<SideTable> tables,
                       std::size_t groups, std::string* error) {
    groups = std::min({groups, tables.size(), kMaxGroups});
    if (groups == 0)
        return true;
    auto state = std::make_shared<State>();
    for (std::size_t n = 0; n < groups; ++n) {
        auto group = std::make_unique<State::Group>();
        group->path = sidePath(storePath, n);
        group->alias = "z_side_" + std::to_string(n + 1);
        state->groups.push_back(std::move(group));
    }
    // The largest first, each to the group with the least so far.
    std::stable_sort(tables.begin(), tables.end(),
                     [](const auto& a, const auto& b) { return a.cost > b.cost; });
    for (auto& table : tables) {
        auto& least = *std::min_element(state->groups.begin(), state->groups.end(),
                                        [](const auto& a, const auto& b) { return a->cost < b->cost; });
        least->cost += table.cost;
        least->tables.push_back(std::move(table));
    }
    db_ = &db;
    state_ = state;
    for (auto& group : state->groups) {
        removeFile(group->path);
        Statement attach(db.handle(), "ATTACH DATABASE ? AS " + group->alias, error);
        if (!attach.valid()) {
            finish();
            return false;
        }
        attach.bindText(1, group->path);
        if (attach.step() != SQLITE_DONE) {
            if (error)
                *error = db.lastError();
            finish();
            return false;
        }
        group->attached = true;
    }
    for (auto& group : state->groups)
        fnd::DispatchQueue::global().async([state, g = group.get()] { state->writeIfFree(*g); });
    return true;
}

bool SideWriter::copy(std::string* error) {
    if (!state_)
        return true;
    auto& state = *state_;
    const std::size_t none = state.groups.size();
    std::vector<bool> copied(none, false);
    auto pick = [&] {
        for (std::size_t n = 0; n < none; ++n)
            if (!copied[n] && state.groups[n]->written)
                return n;
        return none;
    };
    for (std::size_t left = none; left > 0; --left) {
        // A written group first, else one that no helper has started, else the next to be written.
        std::size_t n;
        std::unique_lock lock(state.mutex);
        while ((n = pick()) == none) {
            auto free = std::find_if(state.groups.begin(), state.groups.end(),
                                     [](const auto& g) { return !g->taken.load(); });
            if (free == state.groups.end()) {
                state.changed.wait(lock);
                continue;
            }
            lock.unlock();
            state.writeIfFree(**free);
            lock.lock();
        }
        copied[n] = true;
        const State::Group& group = *state.groups[n];
        lock.unlock();
        if (!group.error.empty()) {
            if (error)
                *error = "writing beside the store: " + group.error;
            return false;
        }
        for (const auto& table : group.tables) {
            // A plain INSERT of SELECT *, so that SQLite copies the records and index entries as they are.
            const std::string name = quote(table.name);
            if (!db_->exec("INSERT INTO main." + name + " SELECT * FROM " + group.alias + "." + name, error))
                return false;
        }
    }
    return true;
}

SideWriter::~SideWriter() {
    finish();
}

void SideWriter::finish() {
    if (!state_)
        return;
    auto& state = *state_;
    for (auto& group : state.groups)
        if (!group->taken.exchange(true)) {
            std::lock_guard lock(state.mutex);
            group->written = true;
        }
    {
        std::unique_lock lock(state.mutex);
        state.changed.wait(lock, [&] {
            return std::all_of(state.groups.begin(), state.groups.end(),
                               [](const auto& g) { return g->written; });
        });
    }
    for (auto& group : state.groups) {
        if (group->attached)
            db_->exec("DETACH DATABASE " + group->alias, nullptr);
        removeFile(group->path);
    }
    state_.reset();
}

void SideWriter::removeLeftovers(const std::string& storePath) {
    for (std::size_t n = 0; n < kMaxGroups; ++n)
        removeFile(sidePath(storePath, n));
}

} // namespace store::sql
