// The keys a subquery found, read by SQL through the table-valued function sv_keys(handle), and kept in a
// fetch share for the fetches of the same search: a search that asks the same subquery in several fetches
// (the global search's one fetch per module, each with "the items whose fields hold the text") reads the
// subquery's rows once. Private to the store.
#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/Store/FetchRequest.h"

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace store {

struct FetchShare::Kept {
    std::mutex mutex;
    // The store the keys were read from, and its count of writes then: another, or a later write, forgets
    // them.
    const void* store = nullptr;
    std::uint64_t writes = 0;
    std::unordered_map<std::string, std::shared_ptr<const std::vector<std::int64_t>>> byQuery;
    // A text index's answer for a text (TextIndex::candidates), by index, bound and text.
    std::unordered_map<std::string, std::optional<std::pair<std::string, std::string>>> candidates;
};

namespace sql {

class Database;

using KeySet = std::shared_ptr<const std::vector<std::int64_t>>;

// The key sets one fetch's statement reads, by handle: given, or read from their subquery when the statement
// first asks for them (a statement that stops early may never need them). Used under the coordinator's lock.
class FoundKeys {
public:
    // Installs sv_keys on a connection: "Z_PK IN (SELECT value FROM sv_keys(?))" with a handle bound. db runs
    // the subqueries; both must outlive the connection.
    void install(Database& db);

    std::int64_t add(KeySet keys);
    // A set read when first asked for, then handed to `read`.
    std::int64_t add(std::string sql, std::vector<fnd::Value> binds, std::function<void(const KeySet&)> read);
    // The keys of a handle, in ascending order (empty for a handle unknown); null when its subquery failed.
    const std::vector<std::int64_t>* keys(std::int64_t handle);
    // Before each fetch.
    void clear() { sets_.clear(); }

private:
    struct Set {
        KeySet keys;
        std::string sql; // while not read
        std::vector<fnd::Value> binds;
        std::function<void(const KeySet&)> read;
    };
    Database* db_ = nullptr;
    std::vector<Set> sets_;
};

// The key under which a share keeps what `sql` finds with `binds`; nothing when a bind cannot be told apart
// from another by it.
std::optional<std::string> shareKey(const std::string& sql, const std::vector<fnd::Value>& binds);
// What `sql` finds (its first column, nulls left out), in ascending order without repeats; nothing when the
// statement fails.
KeySet readKeys(Database& db, const std::string& sql, const std::vector<fnd::Value>& binds);

} // namespace sql
} // namespace store
