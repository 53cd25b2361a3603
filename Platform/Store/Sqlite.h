// Thin RAII layer over the SQLite C interface, private to the store (never included by public headers).
#pragma once

#include "Platform/Foundation/Value.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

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

std::string quote(std::string_view identifier);

} // namespace store::sql
