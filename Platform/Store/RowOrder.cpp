#include "Platform/Store/RowOrder.h"

#include "Platform/Store/Predicate.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <string_view>

namespace store::detail {

namespace {

// Up to 8 bytes as a big-endian number, zero-padded: numbers compare as the bytes do. Reads 8 bytes
// whatever the length: bytes_ always ends in 8 spare ones.
std::uint64_t chunkAt(const char* bytes, std::size_t length) {
    if (!length)
        return 0;
    std::uint64_t chunk;
    std::memcpy(&chunk, bytes, 8);
    if constexpr (std::endian::native == std::endian::little)
        chunk = __builtin_bswap64(chunk);
    return length >= 8 ? chunk : chunk & (~0ull << (8 * (8 - length)));
}

} // namespace

void RowOrder::add(sqlite3_stmt* statement, std::int64_t primaryKey) {
    primaryKeys_.push_back(primaryKey);
    for (const auto& c : columns_) {
        Key key;
        switch (sqlite3_column_type(statement, c.column)) {
        case SQLITE_INTEGER:
            key.kind = Kind::Integer;
            key.integer = sqlite3_column_int64(statement, c.column);
            break;
        case SQLITE_FLOAT:
            key.kind = Kind::Real;
            key.real = sqlite3_column_double(statement, c.column);
            break;
        case SQLITE_TEXT: {
            auto* p = reinterpret_cast<const char*>(sqlite3_column_text(statement, c.column));
            std::string_view text(p, static_cast<std::size_t>(sqlite3_column_bytes(statement, c.column)));
            key.kind = Kind::Text;
            bytes_.resize(bytes_.size() - kSpare);
            key.offset = bytes_.size();
            if (c.fold)
                bytes_ += foldText(text, true, false);
            else
                bytes_ += text;
            key.length = static_cast<std::uint32_t>(bytes_.size() - key.offset);
            bytes_.append(kSpare, '\0');
            key.prefix = chunkAt(bytes_.data() + key.offset, key.length);
            break;
        }
        case SQLITE_BLOB: {
            auto* p = static_cast<const char*>(sqlite3_column_blob(statement, c.column));
            auto n = static_cast<std::size_t>(sqlite3_column_bytes(statement, c.column));
            key.kind = Kind::Blob;
            bytes_.resize(bytes_.size() - kSpare);
            key.offset = bytes_.size();
            key.length = static_cast<std::uint32_t>(n);
            if (n)
                bytes_.append(p, n);
            bytes_.append(kSpare, '\0');
            key.prefix = chunkAt(bytes_.data() + key.offset, key.length);
            break;
        }
        default:
            break;
        }
        keys_.push_back(key);
    }
}

int RowOrder::compare(const Key& a, const Key& b) const {
    // Null, numbers, texts, blobs.
    static constexpr int rank[] = {0, 1, 1, 2, 3};
    int ra = rank[static_cast<int>(a.kind)], rb = rank[static_cast<int>(b.kind)];
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 0)
        return 0;
    if (ra == 1) {
        if (a.kind == Kind::Integer && b.kind == Kind::Integer)
            return a.integer < b.integer ? -1 : a.integer > b.integer;
        // Mixed numbers compare by value, as SQLite does; long double holds every 64-bit integer.
        long double x = a.kind == Kind::Integer ? static_cast<long double>(a.integer) : a.real;
        long double y = b.kind == Kind::Integer ? static_cast<long double>(b.integer) : b.real;
        return x < y ? -1 : x > y;
    }
    return compareBytes(a, b);
}

// Texts by bytes (BINARY collation of UTF-8), blobs likewise; a prefix comes first.
inline int RowOrder::compareBytes(const Key& a, const Key& b) const {
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix ? -1 : 1;
    // Equal prefixes: the first min(length, 8) bytes agree.
    std::size_t n = std::min(a.length, b.length);
    for (std::size_t i = 8; i < n; i += 8) {
        std::uint64_t x = chunkAt(bytes_.data() + a.offset + i, n - i);
        std::uint64_t y = chunkAt(bytes_.data() + b.offset + i, n - i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.length < b.length ? -1 : a.length > b.length;
}

std::vector<std::uint32_t> RowOrder::order() const {
    std::vector<std::uint32_t> out(primaryKeys_.size());
    std::iota(out.begin(), out.end(), 0u);
    const std::size_t width = columns_.size();
    std::sort(out.begin(), out.end(), [&](std::uint32_t x, std::uint32_t y) {
        const Key* a = &keys_[x * width];
        const Key* b = &keys_[y * width];
        for (std::size_t i = 0; i < width; ++i) {
            int c = a[i].kind == Kind::Text && b[i].kind == Kind::Text ? compareBytes(a[i], b[i])
                                                                       : compare(a[i], b[i]);
            if (c)
                return columns_[i].ascending ? c < 0 : c > 0;
        }
        return primaryKeys_[x] < primaryKeys_[y];
    });
    return out;
}

} // namespace store::detail
