// Thin RAII layer over the SQLite C interface, private to the store (never included by public headers).
#pragma once

#include "Platform/Foundation/Value.h"

#include <sqlite3.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

namespace store::sql {

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql, std::string* error);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool valid() const { return stmt_ != nullptr; }
    sqlite3_stmt* handle() const { return stmt_; }

    void reset();
    void bind(int index, const fnd::Value& value); // 1-based
    // The same without copying texts and data: the value must outlive the step that reads it, and the
    // parameter is bound again (or the statement reset through Database::cached) before the next step.
    void bindUncopied(int index, const fnd::Value& value);
    // Ready for the next step with the same parameters bound anew.
    void rewind() { sqlite3_reset(stmt_); }
    void bindInt(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
    void bindNull(int index) { sqlite3_bind_null(stmt_, index); }
    void bindText(int index, std::string_view text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(stmt_); }

    int columnCount() const { return sqlite3_column_count(stmt_); }
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    std::int64_t columnInt(int column) const { return sqlite3_column_int64(stmt_, column); }
    double columnReal(int column) const { return sqlite3_column_double(stmt_, column); }
    std::string columnText(int column) const;
    fnd::Bytes columnBlob(int column) const;
    // Storage class as it comes: null, integer, real, text, data.
    fnd::Value column(int column) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
};

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // flags: SQLITE_OPEN_* ; ":memory:" for a store without a file.
    bool open(const std::string& path, int flags, std::string* error);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    sqlite3* handle() const { return db_; }

    bool exec(std::string_view sql, std::string* error);
    // A prepared statement kept for the life of the connection, reset and with bindings cleared.
    Statement* cached(const std::string& sql, std::string* error);
    std::string lastError() const;

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

// Copies a store file's WAL back into the database on a thread of its own, with a connection of its own, so
// that a commit never waits for it. It takes over the writing connection's automatic checkpoint: a commit
// that leaves at least requestFrames frames in the WAL asks for a passive checkpoint, which never blocks the
// writer or its readers.
class Checkpointer {
public:
    struct Limits {
        int requestFrames = 1000; // SQLite's own automatic checkpoint threshold
        // A write that finds the WAL this large while a checkpoint is due waits for it, so that the write can
        // start the WAL over: without this, saves that always overlap a checkpoint would grow it without end.
        int waitFrames = 16384;
    };

    Checkpointer() = default;
    ~Checkpointer() { stop(); }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // writer is the open connection that commits to the file at path (in WAL mode); it must outlive stop().
    // Should the file not open a second time, the writer's commits checkpoint as before.
    void start(sqlite3* writer, const std::string& path, Limits limits);
    // Waits for a running checkpoint, ends the thread and gives the writer back SQLite's automatic
    // checkpoint. Nothing is lost: what is still in the WAL is read from there and copied when the last
    // connection closes.
    void stop();

    // Returns once no checkpoint is due or running.
    void wait();
    // Before a write transaction: waits for a due checkpoint when the WAL has grown past waitFrames.
    void beforeWrite();
    // What the last checkpoint left: frames in the WAL and frames copied back (-1 before the first).
    std::pair<int, int> lastResult() const;

private:
    static int walHook(void* self, sqlite3* db, const char* name, int frames);
    void run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool due_ = false, busy_ = false, stopping_ = false, failed_ = false;
    int walFrames_ = 0; // after the last commit, or 0 once a checkpoint copied them all
    std::pair<int, int> lastResult_{-1, -1};
    Limits limits_;
    std::string path_;
    sqlite3* writer_ = nullptr;
    Database db_;
    std::thread thread_;
};

std::string quote(std::string_view identifier);

} // namespace store::sql
