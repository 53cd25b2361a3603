// Indexes of text columns by the three-letter runs of their folded texts (SQLite's FTS5 with its trigram
// tokenizer), which find the rows whose text holds a given part of three letters or more without reading
// every row. A row's entry is its column's text folded as "CONTAINS[cd]" folds it. Private to the store.
#pragma once

#include "Platform/Store/Sqlite.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace store::sql {

class TextIndex {
public:
    // The rows an index holds only: those whose key column leads to a row of another table with a boolean
    // column set.
    struct Narrowing {
        std::string key;   // the to-one's key column in the index's table
        std::string table; // the table it leads to
        std::string flag;  // that table's boolean column
        bool operator==(const Narrowing&) const = default;
    };

    TextIndex(std::string table, std::string column, std::optional<Narrowing> narrowing = std::nullopt);

    const std::string& table() const { return table_; }
    const std::string& column() const { return column_; }
    const std::optional<Narrowing>& narrowing() const { return narrowing_; }
    // The index's own (virtual) table.
    const std::string& name() const { return name_; }

    // In the current transaction: when the file lacks the index and the table holds texts, creates it and
    // fills it from them; a table without texts gets its index with the first (set). `remake` first drops
    // what the file has (made under another folding).
    bool make(Database& db, bool remake, std::string* error);
    // Fills the index again from the table's rows, creating it when the file lacks it.
    bool refill(Database& db, std::string* error);
    // The entry of one row as its column now holds `value`; a value that is no text leaves it without one.
    // A narrowed index reads the row as written instead (its text and where its key leads), and keeps an
    // entry only for a row it holds.
    bool set(Database& db, std::int64_t row, const fnd::Value& value, std::string* error);
    bool remove(Database& db, std::int64_t row, std::string* error) const;
    // Whether the file has the index, read again after a transaction that may have made it was rolled back.
    bool recheck(Database& db, std::string* error);
    // Whether the file has the index, when the caller has read it already.
    void knownPresent(bool present) { present_ = present; }

    // The condition that keeps the rows (Z_PK) whose entry holds every three-letter run of `pattern` (all
    // that hold it, and maybe others), with the one parameter it binds; nothing when the index cannot tell (a
    // pattern of fewer than three letters once folded) or when so many rows hold it that comparing row by
    // row finds them at less cost (see fewRows; `stopsAfter` as there); an empty condition when no row holds
    // it.
    std::optional<std::pair<std::string, std::string>> candidates(Database& db, std::string_view pattern,
                                                                  std::size_t stopsAfter) const;

    // The most rows holding a text that are cheaper read by their keys than found by comparing the rows of a
    // table of `tableRows`, read in the order of an index that lets the reading stop after `stopsAfter`
    // matches (0: every row is read).
    static std::int64_t fewRows(std::int64_t tableRows, std::size_t stopsAfter);

    // The folding the entries were made with, as the file records it: entries made under another are made
    // again when the file opens.
    static std::string foldingVersion();
    // Installs sv_index_fold(text) on a connection: the folded form an entry holds.
    static void installFunctions(sqlite3* db);

private:
    bool create(Database& db, std::string* error);

    // Up to this many rows holding a text are read by their keys when every row would be compared otherwise:
    // a row read by its key costs about six times as much as comparing a row read in the order of an index
    // (about 0.6 us against 0.1 us), and a search compares rows of an index that holds a part of its table.
    static constexpr std::int64_t kFewRows = 2000;
    static constexpr std::int64_t kKeyReadCost = 6;

    bool step(Database& db, const std::string& sql, std::int64_t row, const std::string* text,
              std::string* error) const;

    std::string table_;
    std::string column_;
    std::optional<Narrowing> narrowing_;
    std::string name_;
    // The condition on the table's rows that keeps those the index holds (with "AND"), empty for all.
    std::string held_;
    // The statements that write one entry and remove one, spelled once: saves run them row by row.
    std::string setSql_;
    std::string removeSql_;
    bool present_ = false; // the file has it
};

} // namespace store::sql
