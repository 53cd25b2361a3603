#include "Platform/Store/TextIndex.h"

#include "Platform/Foundation/TextFolding.h"

#include <unicode/utf8.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace store::sql {

namespace {

// Case and diacritics folded, as "CONTAINS[cd]" compares texts.
std::string folded(std::string_view text) {
    return fnd::fold(text, fnd::FoldCase | fnd::FoldDiacritics);
}

void sqlIndexFold(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_null(ctx);
        return;
    }
    auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::string out = folded(std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// Characters, not bytes: the tokenizer's runs are of three characters. -1 when the text is not UTF-8.
int characters(std::string_view text) {
    int count = 0;
    const auto n = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < n; ++count) {
        UChar32 c;
        U8_NEXT(text.data(), i, n, c);
        if (c < 0)
            return -1;
    }
    return count;
}

} // namespace

TextIndex::TextIndex(std::string table, std::string column, std::optional<Narrowing> narrowing)
    : table_(std::move(table)), column_(std::move(column)), narrowing_(std::move(narrowing)),
      name_("X_" + table_ + "_" + column_ +
            (narrowing_ ? "_N_" + narrowing_->key + "_" + narrowing_->flag : std::string())),
      held_(narrowing_ ? " AND " + quote(narrowing_->key) + " IN (SELECT Z_PK FROM " +
                             quote(narrowing_->table) + " WHERE " + quote(narrowing_->flag) + " = 1)"
                       : std::string()),
      // A row that had an entry has it replaced. A narrowed index takes the row as written, when it holds
      // it.
      setSql_(narrowing_
                  ? "INSERT OR REPLACE INTO " + quote(name_) + " (rowid, v) SELECT Z_PK, sv_index_fold(" +
                        quote(column_) + ") FROM " + quote(table_) + " WHERE Z_PK = ? AND typeof(" +
                        quote(column_) + ") = 'text'" + held_
                  : "INSERT OR REPLACE INTO " + quote(name_) + " (rowid, v) VALUES (?, ?)"),
      removeSql_("DELETE FROM " + quote(name_) + " WHERE rowid = ?") {}

std::string TextIndex::foldingVersion() {
    // The folding comes from ICU's tables: another version of them may fold some texts otherwise.
    return std::string("1 ICU ") + U_ICU_VERSION;
}

void TextIndex::installFunctions(sqlite3* db) {
    sqlite3_create_function_v2(db, "sv_index_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               sqlIndexFold, nullptr, nullptr, nullptr);
}

bool TextIndex::recheck(Database& db, std::string* error) {
    Statement st(db.handle(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", error);
    if (!st.valid())
        return false;
    st.bindText(1, name_);
    present_ = st.step() == SQLITE_ROW;
    return true;
}

bool TextIndex::make(Database& db, bool remake, std::string* error) {
    if (!recheck(db, error))
        return false;
    if (present_ && !remake)
        return true;
    if (present_ && !db.exec("DROP TABLE " + quote(name_), error))
        return false;
    present_ = false;
    // A table without texts gets its index with its first: an empty store stays small.
    Statement any(db.handle(),
                  "SELECT 1 FROM " + quote(table_) + " WHERE typeof(" + quote(column_) + ") = 'text'" +
                      held_ + " LIMIT 1",
                  error);
    if (!any.valid())
        return false;
    return any.step() != SQLITE_ROW || refill(db, error);
}

bool TextIndex::create(Database& db, std::string* error) {
    // Folded already: the tokenizer keeps the characters as they are.
    present_ = db.exec("CREATE VIRTUAL TABLE IF NOT EXISTS " + quote(name_) +
                           " USING fts5(v, tokenize = 'trigram case_sensitive 1', detail = none)",
                       error);
    return present_;
}

bool TextIndex::refill(Database& db, std::string* error) {
    // In the order of the rows' keys: FTS5 keeps the entries it has not written yet in that order, and an
    // entry out of it makes it write them all first (a covering index of the column would give them in the
    // column's order, some four times slower).
    return create(db, error) && db.exec("DELETE FROM " + quote(name_), error) &&
           db.exec("INSERT INTO " + quote(name_) + " (rowid, v) SELECT Z_PK, sv_index_fold(" +
                       quote(column_) + ") FROM " + quote(table_) + " WHERE typeof(" + quote(column_) +
                       ") = 'text'" + held_ + " ORDER BY Z_PK",
                   error);
}

bool TextIndex::step(Database& db, const std::string& sql, std::int64_t row, const std::string* text,
                     std::string* error) const {
    Statement* st = db.cached(sql, error);
    if (!st)
        return false;
    st->bindInt(1, row);
    if (text)
        st->bindText(2, *text);
    if (st->step() != SQLITE_DONE) {
        if (error)
            *error = db.lastError();
        return false;
    }
    return true;
}

bool TextIndex::set(Database& db, std::int64_t row, const fnd::Value& value, std::string* error) {
    if (narrowing_) {
        // The row as written: its text, and whether its key leads to a row with the flag set. One the index
        // does not hold (any more) has no entry.
        if (!present_ && !create(db, error))
            return false;
        if (!step(db, setSql_, row, nullptr, error))
            return false;
        return sqlite3_changes(db.handle()) > 0 || remove(db, row, error);
    }
    if (!value.isText())
        return remove(db, row, error);
    if (!present_ && !create(db, error))
        return false;
    const std::string text = folded(value.asText());
    return step(db, setSql_, row, &text, error);
}

bool TextIndex::remove(Database& db, std::int64_t row, std::string* error) const {
    if (!present_)
        return true;
    return step(db, removeSql_, row, nullptr, error);
}

std::int64_t TextIndex::fewRows(std::int64_t tableRows, std::size_t stopsAfter) {
    if (!stopsAfter)
        return kFewRows;
    // Read by keys, C rows cost C * kKeyReadCost; compared in the order of an index, a reading that stops
    // after L matches reads about L * N / C of the N rows when C of them match: it costs less once C * C *
    // kKeyReadCost passes L * N.
    const double rows = static_cast<double>(std::max<std::int64_t>(tableRows, 0));
    const auto few =
        static_cast<std::int64_t>(std::sqrt(static_cast<double>(stopsAfter) * rows / kKeyReadCost));
    return std::min(kFewRows, few + 1);
}

std::optional<std::pair<std::string, std::string>>
TextIndex::candidates(Database& db, std::string_view pattern, std::size_t stopsAfter) const {
    const std::string text = folded(pattern);
    if (characters(text) < 3 || text.find('\0') != std::string::npos)
        return std::nullopt;
    // No index yet: the table holds no text, and comparing costs nothing.
    if (!present_)
        return std::nullopt;
    // Every run of three characters of the text, each as an FTS5 string: the entries holding all of them hold
    // the text or its runs in another order, which the comparison then sets apart. (The index keeps no
    // positions, which makes it about a quarter of the size: it tells rows, not where in them.)
    std::vector<std::size_t> starts; // of each character, and the end
    for (int32_t i = 0, n = static_cast<int32_t>(text.size()); i < n;) {
        starts.push_back(static_cast<std::size_t>(i));
        U8_FWD_1(text.data(), i, n);
    }
    starts.push_back(text.size());
    std::set<std::string_view> runs;
    for (std::size_t c = 0; c + 3 < starts.size(); ++c)
        runs.insert(std::string_view(text).substr(starts[c], starts[c + 3] - starts[c]));
    std::string phrase;
    for (std::string_view run : runs) {
        phrase += phrase.empty() ? "\"" : " AND \"";
        for (char c : run) {
            phrase += c;
            if (c == '"')
                phrase += '"';
        }
        phrase += '"';
    }
    const std::string rows = "SELECT rowid FROM " + quote(name_) + " WHERE " + quote(name_) + " MATCH ?";
    // The rows that hold a rare text are read by their keys; a common one is left to the comparison of the
    // rows, which costs less then.
    std::int64_t tableRows = 0;
    if (stopsAfter) {
        // About how many rows the table holds: its highest key.
        Statement* highest = db.cached("SELECT max(Z_PK) FROM " + quote(table_), nullptr);
        if (!highest)
            return std::nullopt;
        tableRows = highest->step() == SQLITE_ROW ? highest->columnInt(0) : 0;
        highest->reset();
    }
    const std::int64_t fewRows = TextIndex::fewRows(tableRows, stopsAfter);
    Statement* few = db.cached("SELECT count(*) FROM (" + rows + " LIMIT ?)", nullptr);
    if (!few)
        return std::nullopt;
    few->bindText(1, phrase);
    few->bindInt(2, fewRows);
    const std::int64_t holding = few->step() == SQLITE_ROW ? few->columnInt(0) : fewRows;
    few->reset();
    if (holding >= fewRows)
        return std::nullopt;
    if (holding == 0)
        return std::pair{std::string(), std::string()};
    return std::pair{"Z_PK IN (" + rows + ")", std::move(phrase)};
}

} // namespace store::sql
