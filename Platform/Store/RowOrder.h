// Orders fetched rows in memory by the rules of SQLite's ORDER BY, private to the store.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace store::detail {

// For large fetches SQLite's sorter costs several times what sorting the keys here does.
class RowOrder {
public:
    struct Column {
        int column = 0;    // in the statement
        bool fold = false; // case-insensitive: texts compare folded
        bool ascending = true;
    };

    explicit RowOrder(std::vector<Column> columns) : columns_(std::move(columns)), bytes_(kSpare, '\0') {}

    // Takes the sort keys of the statement's current row; the primary key breaks ties.
    void add(sqlite3_stmt* statement, std::int64_t primaryKey);
    std::size_t size() const { return primaryKeys_.size(); }
    // Positions of the added rows, in order.
    std::vector<std::uint32_t> order() const;

private:
    // Storage classes in SQLite's order: null, numbers, texts, blobs.
    enum class Kind : std::uint8_t { Null, Integer, Real, Text, Blob };
    struct Key {
        Kind kind = Kind::Null;
        std::uint32_t length = 0;
        union {
            std::int64_t integer;
            double real;
            std::size_t offset; // texts and blobs, in bytes_
        };
        // Texts and blobs: their first 8 bytes, big-endian and zero-padded, so that most comparisons
        // are one integer comparison.
        std::uint64_t prefix = 0;
        Key() : integer(0) {}
    };
    int compare(const Key& a, const Key& b) const;
    int compareBytes(const Key& a, const Key& b) const;

    static constexpr std::size_t kSpare = 8;
    std::vector<Column> columns_;
    std::vector<Key> keys_; // row by row, column by column
    std::vector<std::int64_t> primaryKeys_;
    std::string bytes_;
};

} // namespace store::detail
