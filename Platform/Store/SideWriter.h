// Tables of one large save written beside the store on helper threads, a group of them into a file of its
// own, and copied into the store's file by SQLite's table-to-table copy, which moves each finished record and
// index entry as it is instead of building the row again. Private to the store.
#pragma once

#include "Platform/Store/Sqlite.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace store::sql {

struct SideTable {
    std::string name; // as the store's file names it
    // Its CREATE TABLE, then its CREATE INDEX statements, as the file holds them.
    std::vector<std::string> schema;
    std::string insert;   // the statement that writes one row
    std::size_t cost = 0; // a rough measure of the writing, to share the tables out evenly
    // Writes every row through the prepared insert; on a helper thread, reading only what the save holds.
    std::function<bool(Statement& insert, std::string* error)> write;
};

class SideWriter {
public:
    SideWriter() = default;
    // Waits for the groups being written, detaches their files from the store's connection (outside any
    // transaction) and removes them.
    ~SideWriter();
    SideWriter(const SideWriter&) = delete;
    SideWriter& operator=(const SideWriter&) = delete;

    // Outside any transaction of `db`: shares `tables` out into at most `groups` files beside `storePath`,
    // attaches the files to `db` and starts writing them on the global queue's threads. Once started, `db`'s
    // write transaction must begin deferred: an immediate one would lock the files the helpers write. On
    // failure nothing is left attached or started.
    bool start(Database& db, const std::string& storePath, std::vector<SideTable> tables, std::size_t groups,
               std::string* error);
    bool active() const { return static_cast<bool>(state_); }
    // Inside the store's write transaction: copies every side table into the store, each group as soon as it
    // is written; a group that no helper has started yet is written here.
    bool copy(std::string* error);

    // Removes the side files a save that never ended left beside `storePath`.
    static void removeLeftovers(const std::string& storePath);

private:
    void finish();

    struct State;
    std::shared_ptr<State> state_;
    Database* db_ = nullptr;
};

} // namespace store::sql
