#include "Platform/Store/RowOrder.h"

#include "Platform/Foundation/Assert.h"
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

void RowOrder::trim() {
    constexpr std::size_t kKeptRows = std::size_t(1) << 16, kKeptBytes = std::size_t(4) << 20;
    if (primaryKeys_.capacity() > kKeptRows || bytes_.size() > kKeptBytes)
        *this = RowOrder();
}

void RowOrder::restart(std::vector<Column> columns) {
    columns_ = std::move(columns);
    records_.clear();
    primaryKeys_.clear();
    starts_.clear();
    used_ = 0;
    longest_ = 0;
    addedByPrimaryKey_ = true;
}

void RowOrder::grow(std::size_t n) {
    bytes_.resize(std::max(2 * bytes_.size(), used_ + n + kHead));
}

// Escapes 0 and 1 so that the terminating 0 sorts before any further byte: a text is never a prefix of
// another's encoding, and the encodings compare as the texts do. out has room for 2n + 1 bytes.
unsigned char* RowOrder::appendEscaped(unsigned char* out, const unsigned char* p, std::size_t n) {
    for (const unsigned char* end = p + n; p < end; ++p) {
        if (*p >= 2) {
            *out++ = *p;
        } else {
            *out++ = 1;
            *out++ = *p == 0 ? 1 : 2;
        }
    }
    *out++ = 0;
    return out;
}

// The common case in one pass: no byte to escape and, when folding, ASCII only (whose case folding is
// lower-casing). Null, with nothing appended, otherwise. out has room for n + 1 bytes.
unsigned char* RowOrder::appendPlain(unsigned char* out, const unsigned char* p, std::size_t n, bool fold) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    std::size_t i = 0;
    // Eight bytes at a time: none may be 0 or 1, nor past ASCII when folding; then A-Z gain 0x20.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, p + i, 8);
        std::uint64_t low = x & ~kOnes; // a byte 0 or 1 becomes 0
        bool plain = !((low - kOnes) & ~low & kHighs);
        if (fold)
            plain = plain && !(x & kHighs);
        if (!plain)
            return nullptr;
        if (fold) {
            // Bytes below 0x80: neither sum carries into the next byte.
            std::uint64_t fromA = (x + kOnes * (0x80 - 'A')) & kHighs;
            std::uint64_t pastZ = (x + kOnes * (0x80 - 'Z' - 1)) & kHighs;
            x |= (fromA & ~pastZ) >> 2;
        }
        std::memcpy(out + i, &x, 8);
    }
    for (; i < n; ++i) {
        unsigned char b = p[i];
        if (b < 2 || (fold && b >= 0x80))
            return nullptr;
        if (fold && static_cast<unsigned char>(b - 'A') < 26)
            b = static_cast<unsigned char>(b + ('a' - 'A'));
        out[i] = b;
    }
    out[n] = 0;
    return out + n + 1;
}

void RowOrder::add(sqlite3_stmt* statement, std::int64_t primaryKey) {
    starts_.push_back(used_);
    for (const auto& c : columns_) {
        // One look-up of the column, then its value read directly: the statement's connection is the
        // store's own, used by one thread at a time, so the value needs none of the column calls' locking.
        sqlite3_value* value = sqlite3_column_value(statement, c.column);
        unsigned char* out;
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
            auto r = static_cast<std::uint16_t>(residual + 0x8000);
            out = room(11);
            out[0] = kNumber;
            std::memcpy(out + 1, &bits, 8);
            out[9] = static_cast<unsigned char>(r >> 8);
            out[10] = static_cast<unsigned char>(r & 0xFF);
            out += 11;
            break;
        }
        case SQLITE_TEXT: {
            auto* p = sqlite3_value_text(value);
            auto n = p ? static_cast<std::size_t>(sqlite3_value_bytes(value)) : 0;
            out = room(2 * n + 2);
            *out++ = kText;
            if (auto* end = appendPlain(out, p, n, c.fold)) {
                out = end;
            } else if (c.fold) {
                folded_ = foldText(std::string_view(reinterpret_cast<const char*>(p), n), true, false);
                const std::size_t at = static_cast<std::size_t>(out - bytes_.data());
                out = room(at - used_ + 2 * folded_.size() + 1) + (at - used_);
                out = appendEscaped(out, reinterpret_cast<const unsigned char*>(folded_.data()), folded_.size());
            } else {
                out = appendEscaped(out, p, n);
            }
            break;
        }
        case SQLITE_BLOB: {
            auto* p = static_cast<const unsigned char*>(sqlite3_value_blob(value));
            auto n = p ? static_cast<std::size_t>(sqlite3_value_bytes(value)) : 0;
            out = room(2 * n + 2);
            *out++ = kBlob;
            out = appendEscaped(out, p, n);
            break;
        }
        default:
            out = room(1);
            *out++ = kNull;
            break;
        }
        if (!c.ascending)
            for (unsigned char* b = bytes_.data() + used_; b < out; ++b)
                *b = static_cast<unsigned char>(~*b);
        wrote(out);
    }
    if (!primaryKeys_.empty() && primaryKey < primaryKeys_.back())
        addedByPrimaryKey_ = false;
    primaryKeys_.push_back(primaryKey);
}

// The records, once the keys are written: their heads read then rather than while each key is being
// written, which would wait on the bytes just stored.
void RowOrder::makeRecords() {
    const std::size_t rows = primaryKeys_.size();
    starts_.push_back(used_);
    room(kHead); // whatever follows the last key
    SARVIK_ASSERT(used_ + kHead <= bytes_.size(), "every key's head, the last one's too, is in the bytes");
    records_.resize(rows);
    const unsigned char* bytes = bytes_.data();
    for (std::size_t row = 0; row < rows; ++row) {
        Record& record = records_[row];
        const std::size_t length = starts_[row + 1] - starts_[row];
        record.length = static_cast<std::uint32_t>(length);
        record.row = static_cast<std::uint32_t>(row);
        for (std::size_t w = 0; w < kWords; ++w) {
            std::uint64_t word;
            std::memcpy(&word, bytes + starts_[row] + 8 * w, 8);
            word = bigEndian(word);
            // Zero past the key's end: the bytes there are the next key's.
            const std::size_t kept = length > 8 * w ? std::min<std::size_t>(length - 8 * w, 8) : 0;
            record.words[w] = kept == 8 ? word : kept == 0 ? 0 : word & ~(~std::uint64_t(0) >> (8 * kept));
        }
        longest_ = std::max(longest_, record.length);
    }
    starts_.pop_back();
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
void RowOrder::radixSort() {
    auto& records = records_;
    std::uint64_t differ[kWords] = {};
    for (const auto& r : records)
        for (std::size_t w = 0; w < kWords; ++w)
            differ[w] |= r.words[w] ^ records.front().words[w];
    spare_.resize(records.size());
    Record* from = records.data();
    Record* to = spare_.data();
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
        records.swap(spare_);
}

std::vector<std::uint32_t> RowOrder::order() {
    makeRecords();
    std::vector<Record>& sorted = records_;
    auto less = [this](const Record& a, const Record& b) { return this->less(a, b); };
    if (sorted.size() < kRadixRows || !addedByPrimaryKey_) {
        std::sort(sorted.begin(), sorted.end(), less);
    } else {
        radixSort();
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
