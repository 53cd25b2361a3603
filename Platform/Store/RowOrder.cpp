#include "Platform/Store/RowOrder.h"

#include "Platform/Store/Predicate.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace store::detail {

namespace {

// Storage classes in SQLite's order: null, numbers, texts, blobs.
constexpr unsigned char kNull = 0x05, kNumber = 0x10, kText = 0x20, kBlob = 0x30;
constexpr std::size_t kTwoToThe53 = std::size_t(1) << 53;

std::uint64_t bigEndian(std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap64(v);
    return v;
}

} // namespace

void RowOrder::reserve(std::size_t rows) {
    records_.reserve(rows);
    primaryKeys_.reserve(rows);
    starts_.reserve(rows);
    bytes_.reserve(rows * 16 * columns_.size());
}

// Escapes 0 and 1 so that the terminating 0 sorts before any further byte: a text is never a prefix of
// another's encoding, and the encodings compare as the texts do.
void RowOrder::appendEscaped(const unsigned char* p, std::size_t n) {
    const unsigned char* end = p + n;
    while (p < end) {
        const unsigned char* q = p;
        while (q < end && *q >= 2)
            ++q;
        bytes_.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
        if (q == end)
            break;
        bytes_.push_back('\1');
        bytes_.push_back(*q == 0 ? '\1' : '\2');
        p = q + 1;
    }
    bytes_.push_back('\0');
}

// The common case in one pass: no byte to escape and, when folding, ASCII only (whose case folding is
// lower-casing). False, with nothing appended, otherwise.
bool RowOrder::appendPlain(const unsigned char* p, std::size_t n, bool fold) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    const std::size_t at = bytes_.size();
    bytes_.append(reinterpret_cast<const char*>(p), n);
    bytes_.push_back('\0');
    auto* out = reinterpret_cast<unsigned char*>(bytes_.data() + at);
    std::size_t i = 0;
    // Eight bytes at a time: none may be 0 or 1, nor past ASCII when folding; then A-Z gain 0x20.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, out + i, 8);
        std::uint64_t low = x & ~kOnes; // a byte 0 or 1 becomes 0
        bool plain = !((low - kOnes) & ~low & kHighs);
        if (fold)
            plain = plain && !(x & kHighs);
        if (!plain) {
            bytes_.resize(at);
            return false;
        }
        if (fold) {
            // Bytes below 0x80: neither sum carries into the next byte.
            std::uint64_t fromA = (x + kOnes * (0x80 - 'A')) & kHighs;
            std::uint64_t pastZ = (x + kOnes * (0x80 - 'Z' - 1)) & kHighs;
            x |= (fromA & ~pastZ) >> 2;
            std::memcpy(out + i, &x, 8);
        }
    }
    for (; i < n; ++i) {
        unsigned char b = out[i];
        if (b < 2 || (fold && b >= 0x80)) {
            bytes_.resize(at);
            return false;
        }
        if (fold && static_cast<unsigned char>(b - 'A') < 26)
            out[i] = static_cast<unsigned char>(b + ('a' - 'A'));
    }
    return true;
}

void RowOrder::add(sqlite3_stmt* statement, std::int64_t primaryKey) {
    const std::size_t start = bytes_.size();
    for (const auto& c : columns_) {
        const std::size_t from = bytes_.size();
        // One look-up of the column, then its value read directly: the statement's connection is the
        // store's own, used by one thread at a time, so the value needs none of the column calls' locking.
        sqlite3_value* value = sqlite3_column_value(statement, c.column);
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: {
            // Numbers compare by value whatever their storage class: the nearest double first, then what
            // an integer beyond 2^53 differs from it by (at most 1024 either way).
            double d;
            int residual = 0;
            if (sqlite3_value_type(value) == SQLITE_INTEGER) {
                std::int64_t x = sqlite3_value_int64(value);
                d = static_cast<double>(x);
                if (x > static_cast<std::int64_t>(kTwoToThe53) || x < -static_cast<std::int64_t>(kTwoToThe53))
                    residual = static_cast<int>(static_cast<__int128>(x) - static_cast<__int128>(d));
            } else {
                d = sqlite3_value_double(value);
                if (d == 0)
                    d = 0; // -0 sorts as 0
            }
            auto bits = std::bit_cast<std::uint64_t>(d);
            bits = bits >> 63 ? ~bits : bits | (std::uint64_t(1) << 63);
            bits = bigEndian(bits);
            bytes_.push_back(static_cast<char>(kNumber));
            bytes_.append(reinterpret_cast<const char*>(&bits), 8);
            auto r = static_cast<std::uint16_t>(residual + 0x8000);
            bytes_.push_back(static_cast<char>(r >> 8));
            bytes_.push_back(static_cast<char>(r & 0xFF));
            break;
        }
        case SQLITE_TEXT: {
            auto* p = sqlite3_value_text(value);
            auto n = static_cast<std::size_t>(sqlite3_value_bytes(value));
            bytes_.push_back(static_cast<char>(kText));
            if (!p)
                n = 0;
            if (appendPlain(p, n, c.fold))
                break;
            if (c.fold) {
                folded_ = foldText(std::string_view(reinterpret_cast<const char*>(p), n), true, false);
                appendEscaped(reinterpret_cast<const unsigned char*>(folded_.data()), folded_.size());
            } else {
                appendEscaped(p, n);
            }
            break;
        }
        case SQLITE_BLOB: {
            auto* p = static_cast<const unsigned char*>(sqlite3_value_blob(value));
            auto n = static_cast<std::size_t>(sqlite3_value_bytes(value));
            bytes_.push_back(static_cast<char>(kBlob));
            appendEscaped(p, p ? n : 0);
            break;
        }
        default:
            bytes_.push_back(static_cast<char>(kNull));
            break;
        }
        if (!c.ascending)
            for (std::size_t i = from; i < bytes_.size(); ++i)
                bytes_[i] = static_cast<char>(~bytes_[i]);
    }
    Record record;
    record.length = static_cast<std::uint32_t>(bytes_.size() - start);
    record.row = static_cast<std::uint32_t>(primaryKeys_.size());
    char head[kWords * 8] = {};
    std::memcpy(head, bytes_.data() + start, std::min<std::size_t>(record.length, sizeof head));
    for (std::size_t w = 0; w < kWords; ++w) {
        std::uint64_t word;
        std::memcpy(&word, head + 8 * w, 8);
        record.words[w] = bigEndian(word);
    }
    longest_ = std::max(longest_, record.length);
    if (!primaryKeys_.empty() && primaryKey < primaryKeys_.back())
        addedByPrimaryKey_ = false;
    records_.push_back(record);
    primaryKeys_.push_back(primaryKey);
    starts_.push_back(start);
}

bool RowOrder::less(const Record& a, const Record& b) const {
    for (std::size_t w = 0; w < kWords; ++w)
        if (a.words[w] != b.words[w])
            return a.words[w] < b.words[w];
    // No key is a prefix of another: equal heads mean equal keys, or two keys longer than the head.
    std::size_t n = std::min(a.length, b.length);
    if (n > kHead) {
        int c = std::memcmp(bytes_.data() + starts_[a.row] + kHead, bytes_.data() + starts_[b.row] + kHead,
                            n - kHead);
        if (c)
            return c < 0;
    }
    if (a.length != b.length)
        return a.length < b.length;
    return primaryKeys_[a.row] < primaryKeys_[b.row];
}

// Least significant byte first over the heads, skipping the bytes every row shares (most of them in the
// usual short keys): a few linear passes instead of n log n comparisons. Stable, so rows added in key
// order stay so among equal heads.
void RowOrder::radixSort(std::vector<Record>& records) const {
    std::uint64_t differ[kWords] = {};
    for (const auto& r : records)
        for (std::size_t w = 0; w < kWords; ++w)
            differ[w] |= r.words[w] ^ records.front().words[w];
    std::vector<Record> other(records.size());
    Record* from = records.data();
    Record* to = other.data();
    for (std::size_t p = kHead; p-- > 0;) {
        const std::size_t w = p / 8;
        const unsigned shift = static_cast<unsigned>(7 - p % 8) * 8;
        if (!((differ[w] >> shift) & 0xFF))
            continue;
        std::size_t counts[256] = {};
        for (std::size_t i = 0; i < records.size(); ++i)
            ++counts[(from[i].words[w] >> shift) & 0xFF];
        std::size_t at = 0;
        for (auto& c : counts)
            at += std::exchange(c, at);
        for (std::size_t i = 0; i < records.size(); ++i)
            to[counts[(from[i].words[w] >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != records.data())
        records.swap(other);
}

std::vector<std::uint32_t> RowOrder::order() const {
    std::vector<Record> sorted = records_;
    auto less = [this](const Record& a, const Record& b) { return this->less(a, b); };
    if (sorted.size() < kRadixRows || !addedByPrimaryKey_) {
        std::sort(sorted.begin(), sorted.end(), less);
    } else {
        radixSort(sorted);
        // Rows whose keys agree beyond the head: order them by the rest.
        if (longest_ > kHead) {
            for (std::size_t i = 0; i < sorted.size();) {
                std::size_t end = i + 1;
                while (end < sorted.size() &&
                       std::equal(sorted[i].words, sorted[i].words + kWords, sorted[end].words))
                    ++end;
                if (end - i > 1)
                    std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(i),
                              sorted.begin() + static_cast<std::ptrdiff_t>(end), less);
                i = end;
            }
        }
    }
    std::vector<std::uint32_t> out;
    out.reserve(sorted.size());
    for (const auto& r : sorted)
        out.push_back(r.row);
    return out;
}

} // namespace store::detail
