#include "Platform/Foundation/JSON.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/JSONDOM.h"
#include "Platform/Foundation/JSONErrorLocation.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fmt/format.h>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SARVIK_JSON_WIDE_BLOCKS 1
#endif

namespace fnd {

namespace json {

namespace {

// simdjson refuses integers beyond 64 bits. Rewrites every such integer literal (outside strings) with a
// ".0" so that it reads as a real; only taken after a number error, so the common path pays nothing.
std::string widenBigIntegers(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t start = i++;
            while (i < text.size() && text[i] != '"')
                i += text[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, text.size());
            out.append(text.substr(start, i - start));
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t start = i++;
            bool integral = true;
            while (i < text.size() &&
                   ((text[i] >= '0' && text[i] <= '9') || text[i] == '.' || text[i] == 'e' ||
                    text[i] == 'E' || text[i] == '+' || text[i] == '-')) {
                if (text[i] == '.' || text[i] == 'e' || text[i] == 'E')
                    integral = false;
                ++i;
            }
            out.append(text.substr(start, i - start));
            const bool negative = c == '-';
            const std::string_view digits = text.substr(start + negative, i - start - negative);
            // Beyond what simdjson takes: above UINT64_MAX, or below INT64_MIN.
            const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
            if (integral &&
                (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit)))
                out += ".0";
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace

namespace {

bool parseText(simdjson::dom::parser& parser, std::string_view text, bool padded, Element& root,
               std::string* error) {
    // Some servers and editors start UTF-8 files with a byte order mark; JSON readers may ignore it.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    auto result = parser.parse(text.data(), text.size(), !padded);
    if (result.error() == simdjson::NUMBER_ERROR) {
        const std::string widened = widenBigIntegers(text);
        result = parser.parse(widened.data(), widened.size());
    }
    if (result.error()) {
        // The reason and where the text goes wrong; never the text itself, which may be very large.
        if (error)
            *error = fmt::format("Invalid JSON: {} (at byte {} of {})",
                                 simdjson::error_message(result.error()), jsonErrorOffset(text), text.size());
        return false;
    }
    root = result.value_unsafe();
    if (error)
        error->clear();
    return true;
}

} // namespace

static_assert(kJSONPadding >= simdjson::SIMDJSON_PADDING);

bool parse(simdjson::dom::parser& parser, std::string_view text, Element& root, std::string* error) {
    return parseText(parser, text, false, root, error);
}

bool parseInPlace(simdjson::dom::parser& parser, const std::string& text, Element& root, std::string* error) {
    return parseText(parser, text, text.capacity() - text.size() >= kJSONPadding, root, error);
}

Value toValue(Element element) {
    switch (element.type()) {
    case simdjson::dom::element_type::ARRAY: {
        const simdjson::dom::array array = element.get_array().value_unsafe();
        Array items;
        items.reserve(array.size());
        for (Element item : array)
            items.push_back(toValue(item));
        return Value::packedArray(std::move(items));
    }
    case simdjson::dom::element_type::OBJECT: {
        const simdjson::dom::object object = element.get_object().value_unsafe();
        Dictionary dictionary = Dictionary::packed(object.size());
        for (const auto& field : object)
            dictionary.set(field.key, toValue(field.value));
        return Value::packedDictionary(std::move(dictionary));
    }
    case simdjson::dom::element_type::INT64:
        return Value(element.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64:
        return Value(element.get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE:
        return Value(element.get_double().value_unsafe());
    case simdjson::dom::element_type::STRING:
        return Value::packedText(element.get_string().value_unsafe());
    case simdjson::dom::element_type::BOOL:
        return Value(element.get_bool().value_unsafe());
    case simdjson::dom::element_type::NULL_VALUE:
        return Value();
    }
    return Value();
}

namespace {
// A number or boolean as a Value; null for anything else, so that Value's fallbacks apply.
Value scalar(Element element) {
    switch (element.type()) {
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE:
    case simdjson::dom::element_type::BOOL:
        return toValue(element);
    default:
        return Value();
    }
}
} // namespace

std::int64_t asInt(Element element, std::int64_t fallback) {
    return scalar(element).asInt(fallback);
}

double asReal(Element element, double fallback) {
    return scalar(element).asReal(fallback);
}

bool asBool(Element element, bool fallback) {
    return scalar(element).asBool(fallback);
}

std::string_view asText(Element element) {
    std::string_view text;
    if (element.get_string().get(text) != simdjson::SUCCESS)
        return {};
    return text;
}

} // namespace json

namespace {
// One parser per thread keeps its buffers between documents.
simdjson::dom::parser& threadParser() {
    thread_local simdjson::dom::parser parser;
    return parser;
}

// A parser's buffers take several times the size of the text, and stay with it. Beyond this size a text is
// read in pieces (see PieceReader below): the thread's parser then never grows past a piece, and no buffers
// the size of the text are made and touched for one reading.
constexpr std::size_t largeText = std::size_t(4) << 20;

// Ends of containers of a text that a split noted (see ContainerEndRecorder), by where they open, counted
// from `base` bytes before the text.
struct KnownEnds {
    const std::vector<std::pair<std::size_t, std::size_t>>* ends = nullptr;
    std::size_t base = 0;
};

Value parseLargeText(std::string_view text, bool padded, std::string* error,
                     std::unique_ptr<DispatchQueue>* helpers = nullptr, KnownEnds known = {});

template <typename Parse> Value parseToValue(Parse parse) {
    json::Element root;
    return parse(threadParser(), root) ? json::toValue(root) : Value();
}

} // namespace

Value parseJSON(std::string_view text, std::string* error) {
    if (text.size() >= largeText)
        return parseLargeText(text, false, error);
    return parseToValue([&](simdjson::dom::parser& parser, json::Element& root) {
        return json::parse(parser, text, root, error);
    });
}

Value parseJSON(const std::string& text, std::string* error) {
    if (text.size() >= largeText)
        return parseLargeText(text, text.capacity() - text.size() >= kJSONPadding, error);
    return parseToValue([&](simdjson::dom::parser& parser, json::Element& root) {
        return json::parseInPlace(parser, text, root, error);
    });
}

namespace {

bool isJSONSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

std::size_t skipJSONSpace(std::string_view text, std::size_t at) {
    while (at < text.size() && isJSONSpace(text[at]))
        ++at;
    return at;
}

// Just past the quote that closes the string opening at `at`; npos when it does not close.
std::size_t skipJSONString(std::string_view text, std::size_t at) {
    // Most strings (keys, short values) close within a few bytes: read those byte by byte, the rest by
    // searching for quotes.
    std::size_t i = at + 1;
    for (const std::size_t near = std::min(text.size(), at + 24); i < near; ++i) {
        if (text[i] == '"')
            return i + 1;
        if (text[i] == '\\' && ++i == near)
            break;
    }
    for (;;) {
        const void* quote = std::memchr(text.data() + i, '"', text.size() - i);
        if (!quote)
            return std::string_view::npos;
        const auto q = static_cast<std::size_t>(static_cast<const char*>(quote) - text.data());
        // Escaped when an odd run of backslashes stands before it.
        std::size_t backslashes = 0;
        while (q - backslashes > at + 1 && text[q - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return q + 1;
        i = q + 1;
    }
}

// Beyond this many large containers inside one another, the whole parse reads the text.
constexpr unsigned maxSplitDepth = 64;

// Notes where containers end while a split reads past them, for the reading of the same text in pieces (see
// PieceReader), which then looks their ends up instead of reading every byte again. The pieces look only into
// containers larger than a piece: the ends inside a smaller one go when it closes.
class ContainerEndRecorder {
public:
    ContainerEndRecorder(std::vector<std::pair<std::size_t, std::size_t>>& ends, std::size_t piece)
        : ends_(ends), piece_(piece) {}

    // A container opens at `at`, `depth` levels into the container being read (from 1).
    void open(std::size_t depth, std::size_t at) {
        if (depth > maxSplitDepth)
            return;
        opened_[depth] = ends_.size();
        ends_.emplace_back(at, std::string_view::npos);
    }
    // The container opened last at `depth` closes just before `end`.
    void close(std::size_t depth, std::size_t end) {
        if (depth > maxSplitDepth)
            return;
        const std::size_t index = opened_[depth];
        ends_[index].second = end;
        if (end - ends_[index].first <= piece_)
            ends_.resize(index + 1);
    }

private:
    std::vector<std::pair<std::size_t, std::size_t>>& ends_;
    std::size_t piece_;
    std::size_t opened_[maxSplitDepth + 1] = {};
};

// Reads a container a block of 64 bytes at a time, with bit masks: a backslash escapes the next byte (an odd
// run of them escapes the byte after the run), a quote not escaped opens or closes a string, and every
// bracket outside strings counts. These are the parser's own rules, so a container ends where the parser
// would end it. Processors with 64-byte vectors and carry-less multiplication read a block in a few
// instructions; the rest in 16-byte parts.
class JSONContainerSkipper {
public:
    // Just past the bracket that closes the container opening at `at`; npos when it does not close (within
    // about `limit` bytes, when given).
    // With `recorder`, the ends of the containers inside are noted on the way.
    static std::size_t skip(std::string_view text, std::size_t at, std::size_t limit = std::string_view::npos,
                            ContainerEndRecorder* recorder = nullptr) {
#if defined(SARVIK_JSON_WIDE_BLOCKS)
        static const bool wide = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("pclmul");
        if (wide)
            return skipWide(text, at, limit, recorder);
#endif
        return skipNarrow(text, at, limit, recorder);
    }

    // skip() with each block's masks made from 16-byte parts, on any processor.
    static std::size_t skipNarrow(std::string_view text, std::size_t at,
                                  std::size_t limit = std::string_view::npos,
                                  ContainerEndRecorder* recorder = nullptr) {
        JSONContainerSkipper skipper(recorder);
        char block[64];
        for (std::size_t start = at; start < text.size() && start - at <= limit; start += 64) {
            const std::size_t count = std::min<std::size_t>(64, text.size() - start);
            const char* bytes = text.data() + start;
            if (count < 64) {
                std::memset(block, ' ', sizeof block);
                std::memcpy(block, bytes, count);
                bytes = block;
            }
            const Masks masks = classify(bytes);
            const std::uint64_t quotes = skipper.unescaped(masks.quotes, masks.backslashes);
            const std::size_t end = skipper.closing(prefixXor(quotes), masks.opens, masks.closes, start);
            if (end != 64)
                return start + end + 1;
        }
        return std::string_view::npos;
    }

private:
    explicit JSONContainerSkipper(ContainerEndRecorder* recorder) : recorder_(recorder) {}

    // Where a block holds backslashes, quotes, and opening and closing brackets of either kind.
    struct Masks {
        std::uint64_t backslashes = 0, quotes = 0, opens = 0, closes = 0;
    };

    static Masks classify(const char* bytes) {
        Masks masks;
#if defined(__SSE2__)
        // '[' and '{' (and ']' and '}') differ only in the bit 0x20: one comparison finds both.
        __m128i chunks[4], folded[4];
        for (int i = 0; i < 4; ++i) {
            chunks[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
            folded[i] = _mm_or_si128(chunks[i], _mm_set1_epi8(0x20));
        }
        masks.backslashes = bitsOf(chunks, _mm_set1_epi8('\\'));
        masks.quotes = bitsOf(chunks, _mm_set1_epi8('"'));
        masks.opens = bitsOf(folded, _mm_set1_epi8('{'));
        masks.closes = bitsOf(folded, _mm_set1_epi8('}'));
#else
        for (int i = 0; i < 64; ++i) {
            const char c = bytes[i];
            masks.backslashes |= std::uint64_t(c == '\\') << i;
            masks.quotes |= std::uint64_t(c == '"') << i;
            masks.opens |= std::uint64_t(c == '{' || c == '[') << i;
            masks.closes |= std::uint64_t(c == '}' || c == ']') << i;
        }
#endif
        return masks;
    }

#if defined(__SSE2__)
    // The bytes of four 16-byte parts equal to those of `c`, as the bits of a word.
    static std::uint64_t bitsOf(const __m128i chunks[4], __m128i c) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(chunks[i], c)))) << (16 * i);
        return bits;
    }
#endif

    // Each bit set where an odd count of quotes stands at or before it in the block.
    static std::uint64_t prefixXor(std::uint64_t x) {
        x ^= x << 1;
        x ^= x << 2;
        x ^= x << 4;
        x ^= x << 8;
        x ^= x << 16;
        x ^= x << 32;
        return x;
    }

#if defined(SARVIK_JSON_WIDE_BLOCKS)
    // skip() with a block's masks from one 64-byte vector, and the quotes' prefix from one carry-less
    // multiplication. The bytes past the text's end read as spaces, and are never loaded.
    __attribute__((target("avx512bw,pclmul"))) static std::size_t
    skipWide(std::string_view text, std::size_t at, std::size_t limit, ContainerEndRecorder* recorder) {
        JSONContainerSkipper skipper(recorder);
        for (std::size_t start = at; start < text.size() && start - at <= limit; start += 64) {
            const std::size_t count = std::min<std::size_t>(64, text.size() - start);
            const __m512i bytes = _mm512_mask_loadu_epi8(
                _mm512_set1_epi8(' '), ~std::uint64_t(0) >> (64 - count), text.data() + start);
            const __m512i folded = _mm512_or_si512(bytes, _mm512_set1_epi8(0x20));
            const std::uint64_t quotes =
                skipper.unescaped(_mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('"')),
                                  _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\\')));
            const std::uint64_t odd = std::uint64_t(_mm_cvtsi128_si64(
                _mm_clmulepi64_si128(_mm_cvtsi64_si128(std::int64_t(quotes)), _mm_set1_epi8(char(0xFF)), 0)));
            const std::size_t end =
                skipper.closing(odd, _mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8('{')),
                                _mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8('}')), start);
            if (end != 64)
                return start + end + 1;
        }
        return std::string_view::npos;
    }
#endif

    // The block's quotes that no backslash escapes; an odd run of backslashes at the block's end escapes the
    // next block's first byte.
    std::uint64_t unescaped(std::uint64_t quotes, std::uint64_t backslashes) {
        // A backslash escaped by the last block's is no escape of its own.
        backslashes &= ~std::uint64_t(escaping_);
        const std::uint64_t followsEscape = backslashes << 1 | std::uint64_t(escaping_);
        // Runs of backslashes that start at an odd bit, carried to their end by the addition; those that
        // start at an even bit flip the alternation below.
        constexpr std::uint64_t evenBits = 0x5555555555555555ull;
        const std::uint64_t oddStarts = backslashes & ~evenBits & ~followsEscape;
        std::uint64_t evenStarts = 0;
        escaping_ = __builtin_add_overflow(oddStarts, backslashes, &evenStarts);
        const std::uint64_t escaped = (evenBits ^ (evenStarts << 1)) & followsEscape;
        return quotes & ~escaped;
    }

    // The index in the block of the bracket that closes the container, or 64 to go on with the next block;
    // `oddQuotes` has a bit set where an odd count of the block's quotes stands at or before it. The block
    // starts at `start` in the text.
    std::size_t closing(std::uint64_t oddQuotes, std::uint64_t opens, std::uint64_t closes,
                        std::size_t start) {
        const std::uint64_t inString = oddQuotes ^ (inString_ ? ~std::uint64_t(0) : 0);
        inString_ = (inString >> 63) != 0;
        opens &= ~inString;
        closes &= ~inString;
        for (std::uint64_t brackets = opens | closes; brackets; brackets &= brackets - 1) {
            const int i = std::countr_zero(brackets);
            if ((opens >> i) & 1) {
                ++depth_;
                if (recorder_)
                    recorder_->open(depth_, start + std::size_t(i));
                continue;
            }
            if (recorder_)
                recorder_->close(depth_, start + std::size_t(i) + 1);
            if (--depth_ == 0)
                return std::size_t(i);
        }
        return 64;
    }

    ContainerEndRecorder* recorder_;
    std::size_t depth_ = 0;
    bool inString_ = false;
    // The last block ended in an odd run of backslashes: the next block's first byte is escaped.
    bool escaping_ = false;
};

// Just past the value starting at `at` (not checked inside: its parse does that); npos when it does not end.
std::size_t skipJSONValue(std::string_view text, std::size_t at, ContainerEndRecorder* recorder = nullptr) {
    if (at >= text.size())
        return std::string_view::npos;
    const char first = text[at];
    if (first == '"')
        return skipJSONString(text, at);
    if (first != '{' && first != '[') {
        std::size_t i = at;
        while (i < text.size() && !isJSONSpace(text[i]) && text[i] != ',' && text[i] != '}' && text[i] != ']')
            ++i;
        return i == at ? std::string_view::npos : i;
    }
    return JSONContainerSkipper::skip(text, at, std::string_view::npos, recorder);
}

using JSONMembers = std::vector<std::pair<std::string_view, std::string_view>>;

// The members of the object starting at `at` in `text`, with keys free of escapes and never repeated; just
// past its closing brace, or npos when it has another shape. The value of the member named `nestedKey` (when
// `nested` is given) is split the same way into `nested`, in the same pass, and must be an object. With
// `recorder`, the ends of the containers in the values of `nested` (or, without it, of this object) are
// noted.
std::size_t splitJSONObjectAt(std::string_view text, std::size_t i, JSONMembers& out,
                              std::string_view nestedKey = {}, JSONMembers* nested = nullptr,
                              ContainerEndRecorder* recorder = nullptr) {
    constexpr std::size_t npos = std::string_view::npos;
    out.clear();
    if (i >= text.size() || text[i] != '{')
        return npos;
    i = skipJSONSpace(text, i + 1);
    if (i < text.size() && text[i] == '}')
        return i + 1;
    for (;;) {
        if (i >= text.size() || text[i] != '"')
            return npos;
        const std::size_t keyEnd = skipJSONString(text, i);
        if (keyEnd == npos)
            return npos;
        const std::string_view key = text.substr(i + 1, keyEnd - i - 2);
        // Keys are taken as they stand: one that needs unescaping or checking is read by the whole parse.
        if (key.find('\\') != std::string_view::npos ||
            std::any_of(key.begin(), key.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; }) ||
            !simdjson::validate_utf8(key.data(), key.size()))
            return npos;
        for (const auto& member : out)
            if (member.first == key)
                return npos;
        i = skipJSONSpace(text, keyEnd);
        if (i >= text.size() || text[i] != ':')
            return npos;
        i = skipJSONSpace(text, i + 1);
        const std::size_t valueEnd = nested && key == nestedKey
                                         ? splitJSONObjectAt(text, i, *nested, {}, nullptr, recorder)
                                         : skipJSONValue(text, i, nested ? nullptr : recorder);
        if (valueEnd == npos)
            return npos;
        out.emplace_back(key, text.substr(i, valueEnd - i));
        i = skipJSONSpace(text, valueEnd);
        if (i < text.size() && text[i] == ',') {
            i = skipJSONSpace(text, i + 1);
            continue;
        }
        if (i < text.size() && text[i] == '}')
            return i + 1;
        return npos;
    }
}

// The members of the object that `text` holds and nothing else (see splitJSONObjectAt).
bool splitJSONObject(std::string_view text, JSONMembers& out, std::string_view nestedKey = {},
                     JSONMembers* nested = nullptr, ContainerEndRecorder* recorder = nullptr) {
    const std::size_t end = splitJSONObjectAt(text, skipJSONSpace(text, 0), out, nestedKey, nested, recorder);
    return end != std::string_view::npos && skipJSONSpace(text, end) == text.size();
}

// The copy of the run being parsed, with the parser's padding after it: one per thread, kept for the next
// run.
std::string& runBuffer() {
    thread_local std::string buffer;
    return buffer;
}

// A parser for pieces. A piece lies within at most maxSplitDepth containers split around it, so its parser
// allows that much less depth than the whole parse does: the pieces never read a text deeper than the whole
// parse reads.
simdjson::dom::parser pieceParser(std::size_t capacity) {
    simdjson::dom::parser made;
    // Should this fail, the parse allocates again and reports what failed.
    [[maybe_unused]] const auto allocated =
        made.allocate(capacity, simdjson::DEFAULT_MAX_DEPTH - 2 * maxSplitDepth);
    return made;
}

// The parser of the pieces, one per thread, kept for the next piece.
simdjson::dom::parser& threadPieceParser() {
    thread_local simdjson::dom::parser parser = pieceParser(std::size_t(64) << 10);
    return parser;
}

// Reads a large text in pieces of at most `piece` bytes, each parsed by a parser of the thread's whose
// buffers stay small and warm: a parse of the whole text would first fill buffers several times its size, all
// fresh memory. Containers larger than a piece are split here, at their top level; runs of their elements (or
// members) that fit in a piece are parsed together as one array (or object), and larger elements are split in
// turn. Every byte is checked, by the parser or by the split, so a text reads as a whole parse reads it;
// where it is malformed, or deeper than the split goes, the reading gives up and the whole parse says why.
class PieceReader {
public:
    // `helpers`, when given, keeps the helper threads for the next reading that is given it.
    PieceReader(std::string_view text, std::size_t piece, std::unique_ptr<DispatchQueue>* helpers = nullptr,
                KnownEnds known = {})
        : text_(text), piece_(std::max<std::size_t>(piece, 1)), known_(known),
          helpers_(helpers ? *helpers : ownHelpers_) {}

    std::optional<Value> read() {
        if (text_.starts_with("\xEF\xBB\xBF"))
            return std::nullopt;
        Value out;
        std::size_t end = 0;
        if (!value(skipJSONSpace(text_, 0), 0, out, end) || skipJSONSpace(text_, end) != text_.size())
            return std::nullopt;
        return out;
    }

private:
    static constexpr std::size_t npos = std::string_view::npos;

    // Just past the value at `at` when it fits in a piece; npos when it is larger (or does not end).
    std::size_t endOfSmall(std::size_t at) const {
        if (at >= text_.size())
            return npos;
        const char first = text_[at];
        std::size_t end = npos;
        if (first != '[' && first != '{')
            end = skipJSONValue(text_, at);
        else if (end = knownEnd(at); end == npos)
            end = JSONContainerSkipper::skip(text_, at, piece_);
        return end != npos && end - at <= piece_ ? end : npos;
    }

    // Just past the container opening at `at`, when the split noted it; npos otherwise.
    std::size_t knownEnd(std::size_t at) const {
        if (!known_.ends)
            return npos;
        const std::size_t open = known_.base + at;
        const auto found =
            std::lower_bound(known_.ends->begin(), known_.ends->end(), open,
                             [](const auto& noted, std::size_t offset) { return noted.first < offset; });
        if (found == known_.ends->end() || found->first != open || found->second == npos)
            return npos;
        return found->second - known_.base;
    }

    bool isContainer(std::size_t at) const {
        return at < text_.size() && (text_[at] == '[' || text_[at] == '{');
    }

    // The value at `at`, and just past it in `end`. Each byte is read once by the split: a container is
    // looked into only up to a piece ahead before it is split.
    bool value(std::size_t at, unsigned depth, Value& out, std::size_t& end) {
        const bool container = isContainer(at);
        end = container ? endOfSmall(at) : skipJSONValue(text_, at);
        if (end != npos || !container)
            return end != npos && parsePiece(at, end, [&](json::Element element) {
                       out = json::toValue(element);
                       return true;
                   });
        if (depth >= maxSplitDepth)
            return false;
        return text_[at] == '[' ? array(at, depth, out, end) : object(at, depth, out, end);
    }

    // The elements of the large array at `at`: runs of those that fit in a piece are parsed together, several
    // runs at once once the array is split; larger ones are split in turn.
    bool array(std::size_t at, unsigned depth, Value& out, std::size_t& end) {
        std::vector<Part> parts;
        Run run;
        auto flush = [&] {
            if (run.count)
                parts.push_back({run, {}});
            run = {};
            return true;
        };
        auto element = [&](std::size_t i) {
            const std::size_t small = endOfSmall(i);
            if (small != npos)
                return addToRun(run, i, small, flush) ? small : npos;
            Part large;
            std::size_t itemEnd = 0;
            if (!flush() || !value(i, depth + 1, large.items.emplace_back(), itemEnd))
                return npos;
            parts.push_back(std::move(large));
            return itemEnd;
        };
        if (!entries(at, ']', element, flush, end) || !parseRuns(parts))
            return false;
        std::size_t count = 0;
        for (const auto& part : parts)
            count += part.items.size();
        Array items;
        items.reserve(count);
        for (auto& part : parts)
            std::move(part.items.begin(), part.items.end(), std::back_inserter(items));
        out = Value::packedArray(std::move(items));
        return true;
    }

    // The members of the large object at `at`, in the text's order as the whole parse sets them: a repeated
    // key keeps its first place and its last value.
    bool object(std::size_t at, unsigned depth, Value& out, std::size_t& end) {
        Dictionary dictionary = Dictionary::packed(0);
        Run run;
        auto flush = [&] {
            return !run.count || parseRun('{', run.begin, run.end, '}', [&](json::Element parsed) {
                const simdjson::dom::object members = parsed.get_object().value_unsafe();
                if (members.size() != run.count)
                    return false;
                for (const auto& member : members)
                    dictionary.set(member.key, json::toValue(member.value));
                run = {};
                return true;
            });
        };
        auto member = [&](std::size_t i) {
            if (i >= text_.size() || text_[i] != '"')
                return npos;
            const std::size_t keyEnd = skipJSONString(text_, i);
            if (keyEnd == npos)
                return npos;
            std::size_t valueAt = skipJSONSpace(text_, keyEnd);
            if (valueAt >= text_.size() || text_[valueAt] != ':')
                return npos;
            valueAt = skipJSONSpace(text_, valueAt + 1);
            const std::size_t small = endOfSmall(valueAt);
            if (small != npos)
                return addToRun(run, i, small, flush) ? small : npos;
            std::string key;
            Value item;
            std::size_t itemEnd = 0;
            auto readKey = [&](json::Element element) {
                key = json::asText(element);
                return true;
            };
            if (!flush() || !parsePiece(i, keyEnd, readKey) || !value(valueAt, depth + 1, item, itemEnd))
                return npos;
            dictionary.set(key, std::move(item));
            return itemEnd;
        };
        if (!entries(at, '}', member, flush, end))
            return false;
        out = Value::packedDictionary(std::move(dictionary));
        return true;
    }

    // Reads the entries of the container at `at` up to its `close` bracket, then parses the run gathered
    // last; `end` is just past the bracket. `entry(i)` reads the entry at i and answers just past it, or
    // npos.
    template <typename Entry, typename Flush>
    bool entries(std::size_t at, char close, Entry& entry, Flush& flush, std::size_t& end) {
        std::size_t i = skipJSONSpace(text_, at + 1);
        if (i < text_.size() && text_[i] != close) {
            for (;;) {
                i = entry(i);
                if (i == npos)
                    return false;
                i = skipJSONSpace(text_, i);
                if (i >= text_.size() || text_[i] != ',')
                    break;
                i = skipJSONSpace(text_, i + 1);
            }
        }
        if (i >= text_.size() || text_[i] != close || !flush())
            return false;
        end = i + 1;
        return true;
    }

    // Consecutive elements (or members) of a large container that are parsed together.
    struct Run {
        std::size_t begin = 0, end = 0, count = 0;
        // False when [from, to) would take the run beyond a piece: the run is parsed first.
        bool add(std::size_t from, std::size_t to, std::size_t piece) {
            if (count && to - begin > piece)
                return false;
            if (!count)
                begin = from;
            end = to;
            ++count;
            return true;
        }
    };

    // A stretch of a large array: a run of small elements, or one large element read in its turn (no run).
    struct Part {
        Run run;
        Array items;
    };

    // Parses the runs of a large array's parts into their items, on the helper threads beside this one: the
    // runs are independent documents, and their values are most of the reading's work.
    bool parseRuns(std::vector<Part>& parts) {
        std::atomic<bool> failed{false};
        auto parse = [&](std::size_t n) {
            Part& part = parts[n];
            if (!part.run.count || failed.load(std::memory_order_relaxed))
                return;
            const bool parsed = parseRun('[', part.run.begin, part.run.end, ']', [&](json::Element array) {
                const simdjson::dom::array elements = array.get_array().value_unsafe();
                if (elements.size() != part.run.count)
                    return false;
                part.items.reserve(part.run.count);
                for (json::Element element : elements)
                    part.items.push_back(json::toValue(element));
                return true;
            });
            if (!parsed)
                failed.store(true, std::memory_order_relaxed);
        };
        if (DispatchQueue* queue = parts.size() > 1 ? helpers() : nullptr) {
            queue->apply(parts.size(), parse, helperCount());
        } else {
            for (std::size_t n = 0; n < parts.size(); ++n)
                parse(n);
        }
        return !failed.load(std::memory_order_relaxed);
    }

    // The threads that parse runs beside the reader's, made for this reading (or for the parts of one text,
    // read one after the other) and joined at its end: the values they made then belong to no thread's heap,
    // and whoever frees them takes their memory back. (Threads kept beyond would keep the memory of its
    // values to themselves; kept from part to part, they make the next part's values in the memory of the
    // last part's, freed meanwhile.) At most three, and one fewer than the processors the process may use,
    // but none on one or two: there a helper's new heap touches the memory of its values fresh (some 3,000
    // to 7,000 pages more for the x100 event's modules), and the reading took 20-50 % more CPU time than the
    // reader's alone, and no less wall time.
    static std::size_t helperCount() {
        const std::size_t processors = availableProcessors();
        return processors > 2 ? std::min<std::size_t>(3, processors - 1) : 0;
    }
    DispatchQueue* helpers() {
        if (!helpers_ && helperCount() > 0)
            helpers_ = std::make_unique<DispatchQueue>(DispatchQueue::Kind::Concurrent, "JSON pieces",
                                                       static_cast<int>(helperCount()));
        return helpers_.get();
    }

    // Adds the small entry [from, to) to the run, parsing the run first when the entry would take it beyond a
    // piece.
    template <typename Flush> bool addToRun(Run& run, std::size_t from, std::size_t to, Flush& flush) {
        if (run.add(from, to, piece_))
            return true;
        if (!flush())
            return false;
        run.add(from, to, piece_);
        return true;
    }

    // Parses text [begin, end) as a document of its own. A byte order mark, which the parser skips at the
    // start of a document, has no place inside a text.
    template <typename Take> bool parsePiece(std::size_t begin, std::size_t end, Take take) {
        return !text_.substr(begin, end - begin).starts_with("\xEF\xBB\xBF") &&
               parseRun(0, begin, end, 0, take);
    }

    // Parses text [begin, end), between `open` and `close` when they are not 0, as one document. What is much
    // larger than a piece (a long text alone) is parsed with buffers of its own, which go with it: the
    // thread's stay the size of a piece.
    template <typename Take>
    bool parseRun(char open, std::size_t begin, std::size_t end, char close, Take take) {
        const bool oversized = end - begin > 2 * piece_ + kJSONPadding;
        std::string ownBuffer;
        simdjson::dom::parser ownParser = oversized ? pieceParser(end - begin + 2) : simdjson::dom::parser();
        std::string& buffer = oversized ? ownBuffer : runBuffer();
        buffer.clear();
        buffer.reserve(end - begin + 2 + kJSONPadding);
        if (open)
            buffer += open;
        buffer.append(text_.substr(begin, end - begin));
        if (close)
            buffer += close;
        json::Element root;
        return json::parseInPlace(oversized ? ownParser : threadPieceParser(), buffer, root) && take(root);
    }

    std::string_view text_;
    std::size_t piece_;
    KnownEnds known_;
    std::unique_ptr<DispatchQueue> ownHelpers_;
    std::unique_ptr<DispatchQueue>& helpers_;
};

} // namespace

namespace json {
std::size_t containerEnd(std::string_view text, std::size_t at, bool narrow) {
    return narrow ? JSONContainerSkipper::skipNarrow(text, at) : JSONContainerSkipper::skip(text, at);
}

std::optional<Value> parseInPieces(std::string_view text, std::size_t piece) {
    return PieceReader(text, piece).read();
}
} // namespace json

namespace {

// Pieces of this size keep the thread's parser within a few megabytes (its buffers take some fourteen times
// the text) and its calls few.
constexpr std::size_t pieceSize = std::size_t(128) << 10;

Value parseLargeText(std::string_view text, bool padded, std::string* error,
                     std::unique_ptr<DispatchQueue>* helpers, KnownEnds known) {
    if (auto value = PieceReader(text, pieceSize, helpers, known).read()) {
        if (error)
            error->clear();
        return std::move(*value);
    }
    // Malformed, or of a shape the pieces do not take: the whole parse reads it, or says why not.
    simdjson::dom::parser own;
    json::Element root;
    return json::parseText(own, text, padded, root, error) ? json::toValue(root) : Value();
}

} // namespace

namespace {

// Gives the whole pages of [from, to) back to the system: a part of a kept text, read and done with. The
// block stays the string's, and reads as zeros should the parser's padding look into it.
void releasePages(const char* from, const char* to) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page;
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(to) / page * page;
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

} // namespace

JSONParts::JSONParts() = default;
JSONParts::~JSONParts() = default;
JSONParts::JSONParts(JSONParts&&) noexcept = default;
JSONParts& JSONParts::operator=(JSONParts&&) noexcept = default;

bool JSONParts::split(std::string_view text, std::string_view partsKey) {
    parts_.clear();
    offsets_.clear();
    ends_.clear();
    kept_.reset();
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // The parts are split out of their member while the text is read, and where their large containers'
    // elements end is noted on the way: the text is read once, and the parts' reading looks the ends up.
    ContainerEndRecorder recorder(ends_, pieceSize);
    if (!splitJSONObject(text, head_, partsKey, &parts_, &recorder))
        return false;
    for (auto at = head_.begin(); at != head_.end(); ++at) {
        if (at->first != partsKey)
            continue;
        head_.erase(at);
        textSize_ = text.size();
        for (const auto& part : parts_)
            offsets_.push_back(static_cast<std::size_t>(part.second.data() - text.data()));
        return true;
    }
    return false;
}

void JSONParts::keep(std::string&& text) {
    head_.clear();
    const char* const before = text.data();
    kept_ = std::make_unique<std::string>(std::move(text));
    // A short text moves with its string: its parts then stand at the same places in the new one.
    const char* const after = kept_->data();
    if (after != before) {
        auto moved = [&](std::string_view view) {
            return view.empty() ? view : std::string_view(after + (view.data() - before), view.size());
        };
        for (auto& [key, part] : parts_) {
            key = moved(key);
            part = moved(part);
        }
    }
}

Value JSONParts::take(std::size_t index, std::string* error) {
    Value value = part(index, error);
    if (kept_ && !value.isNull()) {
        const std::string_view text = parts_[index].second;
        releasePages(text.data(), text.data() + text.size());
        parts_[index].second = {};
    }
    return value;
}

std::string JSONParts::excerptOfFailure() const {
    const std::string_view text = parts_[failed_].second;
    return excerptAround(text, jsonErrorOffset(text));
}

Value JSONParts::head(std::string* error) const {
    Dictionary members;
    members.reserve(head_.size());
    std::string message;
    for (const auto& [key, text] : head_) {
        Value value = parseJSON(text, &message);
        if (!message.empty()) {
            if (error)
                *error = std::move(message);
            return Value();
        }
        members.set(key, std::move(value));
    }
    if (error)
        error->clear();
    return Value(std::move(members));
}

Value JSONParts::part(std::size_t index, std::string* error) const {
    // In pieces whatever the size: the thread's parser would otherwise keep buffers the size of the largest
    // part for as long as the thread lives.
    const std::string_view text = parts_[index].second;
    std::string message;
    // Read in place where the kept text's own bytes (or spare capacity) stand for the parser's padding.
    const bool padded =
        kept_ && text.data() + text.size() + kJSONPadding <= kept_->data() + kept_->capacity();
    Value value = parseLargeText(text, padded, &message, &helpers_, KnownEnds{&ends_, offsets_[index]});
    if (!message.empty()) {
        failed_ = index;
        // Said of the whole text: the reason, then where in the whole text.
        const std::size_t where = message.rfind(" (at byte ");
        message = fmt::format("{} (at byte {} of {})", message.substr(0, where),
                              offsets_[index] + jsonErrorOffset(text), textSize_);
    }
    if (error)
        *error = std::move(message);
    return value;
}

} // namespace fnd
