/*
 * Wraps SQLite's C interface: prepared statements with typed binding and reading, a connection
 * with a cache of statements keyed by their SQL, and a checkpointer that moves WAL checkpoints off
 * the committing thread. After a commit the writer's connection calls walHook, which notes the
 * WAL's length and, from the request limit on, wakes run on a thread with its own connection. wait
 * and beforeWrite block on the same condition variable until that work is done. The flags that tie
 * these together change under the checkpointer's mutex, which is released around SQLite calls and
 * the join.
 */
#include "Platform/Store/Sqlite.h"

#include "Platform/Foundation/Assert.h"
#include "Platform/Foundation/Log.h"

#include <system_error>

namespace store::sql {

// The length is passed because a string_view need not end in a zero. With no tail pointer, text
// after the first statement is ignored.
Statement::Statement(sqlite3* db, std::string_view sql, std::string* error) {
    int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = std::string(sqlite3_errmsg(db)) + " in " + std::string(sql);
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

// Resetting alone keeps the bound values, so without the clearing a parameter left unbound next
// time would reuse the last run's value instead of NULL.
void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

void Statement::bind(int index, const fnd::Value& value) {
    switch (value.type()) {
    case fnd::Value::Type::Null:
        sqlite3_bind_null(stmt_, index);
        break;
    case fnd::Value::Type::Bool:
    case fnd::Value::Type::Integer:
        sqlite3_bind_int64(stmt_, index, value.asInt());
        break;
    case fnd::Value::Type::Real:
        sqlite3_bind_double(stmt_, index, value.asReal());
        break;
    case fnd::Value::Type::Date:
        sqlite3_bind_double(stmt_, index, value.asDate().seconds);
        break;
    case fnd::Value::Type::Text:
        bindText(index, value.asText());
        break;
    case fnd::Value::Type::Data: {
        const auto& d = value.asData();
        // SQLite takes its own copy here, so the value may go before the statement runs.
        sqlite3_bind_blob64(stmt_, index, d.data(), d.size(), SQLITE_TRANSIENT);
        break;
    }
    default:
        SARVIK_ASSERT(false,
                      "a collection never reaches a column directly: transformable values are encoded first");
        sqlite3_bind_null(stmt_, index);
        break;
    }
}

// Text and data are bound by pointer: the value must stay alive and unchanged until the statement
// has run and the parameter is bound anew or cleared. Other types hold no buffer worth sparing and
// take the usual way.
void Statement::bindUncopied(int index, const fnd::Value& value) {
    if (value.isText()) {
        const auto& text = value.asText();
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    } else if (value.isData()) {
        const auto& d = value.asData();
        sqlite3_bind_blob64(stmt_, index, d.data(), d.size(), SQLITE_STATIC);
    } else {
        bind(index, value);
    }
}

std::string Statement::columnText(int column) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // Asked after the text, since fetching it may convert the value and change its length. Using
    // the length also keeps zero bytes inside the text.
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(p, n) : std::string();
}

fnd::Bytes Statement::columnBlob(int column) const {
    auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? fnd::Bytes(p, p + n) : fnd::Bytes();
}

// Goes by the storage class SQLite holds, not by what was bound: a date comes back as a real and a
// bool as an integer, so the caller must know the intended type. The class is read first because a
// conversion would make it undefined.
fnd::Value Statement::column(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return fnd::Value(columnInt(column));
    case SQLITE_FLOAT:
        return fnd::Value(columnReal(column));
    case SQLITE_TEXT:
        return fnd::Value(columnText(column));
    case SQLITE_BLOB:
        return fnd::Value(columnBlob(column));
    default:
        return {};
    }
}

Database::~Database() {
    close();
}

bool Database::open(const std::string& path, int flags, std::string* error) {
    // SQLite counts every allocation under one process-wide lock unless told otherwise: connections
    // writing on several threads would take turns at it. Nothing here reads the counts. Too late (and
    // harmless) once SQLite was started by anyone else.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)configured;
    close();
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        // A failed open usually still yields a handle, which has to be closed; its message is
        // copied out before that.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    // Later calls then answer extended codes, such as 517 (5 | 2 << 8) for a busy snapshot instead
    // of plain 5, so comparing with a primary code needs the low byte.
    sqlite3_extended_result_codes(db_, 1);
    return true;
}

void Database::close() {
    // The statements go first: sqlite3_close_v2 would otherwise keep the connection open behind
    // the scenes until the last one was finalized.
    cache_.clear();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool Database::exec(std::string_view sql, std::string* error) {
    char* message = nullptr;
    // May hold several statements; the first that fails ends the run, and those before it keep
    // their effect unless a transaction is rolled back.
    int rc = sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        if (error)
            *error = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return false;
    }
    return true;
}

// The cache owns the statement, and the pointer holds until close. The same SQL gives the same
// statement, reset, so asking again while a caller still steps through it would cut that caller
// short.
Statement* Database::cached(const std::string& sql, std::string* error) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) {
        it->second->reset();
        return it->second.get();
    }
    auto stmt = std::make_unique<Statement>(db_, sql, error);
    if (!stmt->valid())
        return nullptr;
    auto* raw = stmt.get();
    cache_.emplace(sql, std::move(stmt));
    return raw;
}

std::string Database::lastError() const {
    return db_ ? sqlite3_errmsg(db_) : "no database";
}

void Checkpointer::start(sqlite3* writer, const std::string& path, Limits limits) {
    stop();
    {
        std::lock_guard lock(mutex_);
        path_ = path;
        limits_ = limits;
        writer_ = writer;
        due_ = busy_ = stopping_ = failed_ = false;
        walFrames_ = 0;
        lastResult_ = {-1, -1};
    }
    // The hook replaces the automatic checkpoint, which SQLite implements with the same hook. The thread and
    // its connection come with the first checkpoint: most stores never need one. Set outside our lock: SQLite
    // calls the hook holding the connection's mutex, and the hook takes ours.
    sqlite3_wal_hook(writer, &Checkpointer::walHook, this);
}

void Checkpointer::stop() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        if (!writer_)
            return;
        stopping_ = true;
        // Taken out under the lock but joined outside it, since run needs the mutex to see
        // stopping_.
        thread = std::move(thread_);
    }
    changed_.notify_all();
    if (thread.joinable())
        thread.join();
    db_.close();
    // Replaces our hook, so the writer no longer calls into this object; the writer must therefore
    // still be open here.
    sqlite3_wal_autocheckpoint(writer_, Limits().requestFrames);
    std::lock_guard lock(mutex_);
    writer_ = nullptr;
    // run may leave with a request still due; clearing it releases whoever waits.
    due_ = busy_ = false;
    changed_.notify_all();
}

void Checkpointer::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !due_ && !busy_; });
}

// Holds a writer back only when the WAL is long and a checkpoint is due or running. With none
// pending it returns at once, however long the WAL is.
void Checkpointer::beforeWrite() {
    std::unique_lock lock(mutex_);
    if (walFrames_ >= limits_.waitFrames)
        changed_.wait(lock, [this] { return !due_ && !busy_; });
}

std::pair<int, int> Checkpointer::lastResult() const {
    std::lock_guard lock(mutex_);
    return lastResult_;
}

// Runs on the committing thread after the commit is done, so it answers SQLITE_OK throughout: an
// error code would reach the caller as if the commit had failed.
int Checkpointer::walHook(void* self, sqlite3* db, const char*, int frames) {
    auto* c = static_cast<Checkpointer*>(self);
    bool failed = false;
    {
        std::lock_guard lock(c->mutex_);
        c->walFrames_ = frames;
        if (frames < c->limits_.requestFrames || c->stopping_)
            return SQLITE_OK;
        failed = c->failed_;
        if (!failed) {
            c->due_ = true;
            // No exception may cross SQLite's frames: without a thread, commits checkpoint as before.
            if (!c->thread_.joinable()) {
                try {
                    c->thread_ = std::thread([c] { c->run(); });
                } catch (const std::system_error&) {
                    failed = c->failed_ = true;
                    c->due_ = false;
                }
            }
        }
    }
    if (failed) {
        // Without a thread and connection of its own, the commit checkpoints as SQLite would have.
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    c->changed_.notify_all();
    return SQLITE_OK;
}

void Checkpointer::run() {
    std::unique_lock lock(mutex_);
    const std::string path = path_;
    lock.unlock();
    std::string message;
    // Reading the schema opens the WAL on this connection before the checkpoint needs it.
    if (!db_.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, &message) ||
        !db_.exec("PRAGMA synchronous=NORMAL; SELECT count(*) FROM sqlite_master", &message)) {
        fnd::log("The store {} checkpoints on commit: {}", path, message);
        db_.close();
        lock.lock();
        // Stays set until the next start, so later commits past the limit checkpoint in the hook.
        // Clearing due_ frees those waiting for this thread.
        failed_ = true;
        due_ = false;
        changed_.notify_all();
        return;
    }
    lock.lock();
    for (;;) {
        changed_.wait(lock, [this] { return due_ || stopping_; });
        if (stopping_)
            return;
        // Cleared before the checkpoint, so a commit during it can ask for another round; busy_ is
        // set under the same lock, so waiters see no gap between the two.
        due_ = false;
        busy_ = true;
        lock.unlock();
        // A passive checkpoint does not wait for readers and may copy only part, say 900 of 1200
        // frames; walFrames_ then keeps its value. After a failure both can be -1 and thus equal,
        // which is why rc is tested too.
        int frames = -1, copied = -1;
        int rc =
            sqlite3_wal_checkpoint_v2(db_.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
        lock.lock();
        busy_ = false;
        lastResult_ = {frames, copied};
        // Everything copied: the next write starts the WAL over.
        if (rc == SQLITE_OK && frames == copied && !due_)
            walFrames_ = 0;
        changed_.notify_all();
    }
}

// Doubles each quote inside the name, so a"b becomes "a""b" and cannot end the identifier early.
std::string quote(std::string_view identifier) {
    std::string out = "\"";
    for (char c : identifier) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace store::sql
