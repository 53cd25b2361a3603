// Orders fetched rows in memory by the rules of SQLite's ORDER BY, private to the store.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace store::detail {

// For large fetches SQLite's sorter costs several times what sorting the keys here does. Each row's sort
// keys become one byte string that compares with memcmp as the row does; when sorting, its first bytes sit
// in a small record beside the row's position, so that most comparisons never leave the array being sorted.
class RowOrder {
public:
    struct Column {
        int column = 0;    // in the statement
        bool fold = false; // case-insensitive: texts compare folded
        bool ascending = true;
    };

    RowOrder() = default;
    explicit RowOrder(std::vector<Column> columns) : columns_(std::move(columns)) {}

    // Empties the order for rows sorted by other columns. The memory taken stays for the next rows: each
    // fetch would otherwise take it anew, and fresh pages cost more than the sort.
    void restart(std::vector<Column> columns);
    // Lets go of the memory after a fetch of more rows than usual.
    void trim();
    // Takes the sort keys of the statement's current row; the primary key breaks ties.
    void add(sqlite3_stmt* statement, std::int64_t primaryKey);
    std::size_t size() const { return primaryKeys_.size(); }
    // Positions of the added rows, in order.
    std::vector<std::uint32_t> order();

private:
    static constexpr std::size_t kWords = 3;
    static constexpr std::size_t kHead = kWords * 8;
    // Below this many rows comparisons beat the radix passes.
    static constexpr std::size_t kRadixRows = 256;
    struct Record {
        std::uint64_t words[kWords]; // the key's first bytes, big-endian and zero-padded
        std::uint32_t length;        // of the whole key
        std::uint32_t row;
    };
    bool less(const Record& a, const Record& b) const;
    void makeRecords();
    void radixSort();
    // Room for n more bytes after the keys; wrote() takes what was written.
    unsigned char* room(std::size_t n) {
        if (bytes_.size() - used_ < n)
            grow(n);
        return bytes_.data() + used_;
    }
    void grow(std::size_t n);
    void wrote(const unsigned char* end) { used_ = static_cast<std::size_t>(end - bytes_.data()); }
    unsigned char* appendPlain(unsigned char* out, const unsigned char* bytes, std::size_t n, bool fold);
    unsigned char* appendEscaped(unsigned char* out, const unsigned char* bytes, std::size_t n);

    std::vector<Column> columns_;
    std::vector<Record> records_;
    std::vector<Record> spare_; // the radix passes' other half
    std::vector<std::int64_t> primaryKeys_;
    std::vector<std::size_t> starts_; // of each row's key in bytes_
    std::vector<unsigned char> bytes_; // the keys, then room
    std::size_t used_ = 0;
    std::string folded_;
    std::uint32_t longest_ = 0;
    bool addedByPrimaryKey_ = true; // ties then need no comparison to stay in primary key order
};

} // namespace store::detail
