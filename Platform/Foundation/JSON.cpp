#include "Platform/Foundation/JSON.h"

#include "Platform/Foundation/JSONDOM.h"
#include "Platform/Foundation/JSONErrorLocation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fmt/format.h>

#if defined(__SSE2__)
#include <emmintrin.h>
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

// A parser's buffers take several times the size of the text, and stay with it. Beyond this size a text gets
// a parser of its own, whose buffers go as soon as the values are made: an event's data then never holds its
// parsed form, its values and what is made of them at once.
constexpr std::size_t largeText = std::size_t(4) << 20;

template <typename Parse> Value parseToValue(std::size_t size, Parse parse) {
    json::Element root;
    if (size >= largeText) {
        simdjson::dom::parser own;
        return parse(own, root) ? json::toValue(root) : Value();
    }
    return parse(threadParser(), root) ? json::toValue(root) : Value();
}

} // namespace

Value parseJSON(std::string_view text, std::string* error) {
    return parseToValue(text.size(), [&](simdjson::dom::parser& parser, json::Element& root) {
        return json::parse(parser, text, root, error);
    });
}

Value parseJSON(const std::string& text, std::string* error) {
    return parseToValue(text.size(), [&](simdjson::dom::parser& parser, json::Element& root) {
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

// Reads a container a block of 64 bytes at a time: where a block holds no backslash, bit masks find its quotes,
// the parts inside strings and the brackets outside them at once; a block with a backslash is read byte by
// byte. Either way a quote opens or closes a string, a backslash in a string escapes the next byte, and every
// bracket outside strings counts, as a reading byte by byte does.
class JSONContainerSkipper {
public:
    // Just past the bracket that closes the container opening at `at`; npos when it does not close.
    static std::size_t skip(std::string_view text, std::size_t at) {
        JSONContainerSkipper skipper;
        char block[64];
        for (std::size_t start = at; start < text.size(); start += 64) {
            const std::size_t count = std::min<std::size_t>(64, text.size() - start);
            const char* bytes = text.data() + start;
            if (count < 64) {
                std::memset(block, ' ', sizeof block);
                std::memcpy(block, bytes, count);
                bytes = block;
            }
            const std::size_t end = skipper.read(bytes);
            if (end != 64)
                return start + end + 1;
        }
        return std::string_view::npos;
    }

private:
    static std::uint64_t maskOf(const char* bytes, char c) {
#if defined(__SSE2__)
        const __m128i wanted = _mm_set1_epi8(c);
        std::uint64_t mask = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
            mask |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted))) & 0xFFFF)
                    << (16 * i);
        }
        return mask;
#else
        std::uint64_t mask = 0;
        for (int i = 0; i < 64; ++i)
            mask |= std::uint64_t(bytes[i] == c) << i;
        return mask;
#endif
    }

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

    // The index in the block of the bracket that closes the container, or 64 to go on with the next block.
    std::size_t read(const char* bytes) {
        if (escaping_ || maskOf(bytes, '\\'))
            return readBytes(bytes);
        const std::uint64_t quotes = maskOf(bytes, '"');
        const std::uint64_t inString = prefixXor(quotes) ^ (inString_ ? ~std::uint64_t(0) : 0);
        inString_ = (inString >> 63) != 0;
        const std::uint64_t opens = (maskOf(bytes, '{') | maskOf(bytes, '[')) & ~inString;
        const std::uint64_t closes = (maskOf(bytes, '}') | maskOf(bytes, ']')) & ~inString;
        for (std::uint64_t brackets = opens | closes; brackets; brackets &= brackets - 1) {
            const int i = __builtin_ctzll(brackets);
            if ((opens >> i) & 1)
                ++depth_;
            else if (--depth_ == 0)
                return std::size_t(i);
        }
        return 64;
    }

    std::size_t readBytes(const char* bytes) {
        for (std::size_t i = 0; i < 64; ++i) {
            const char c = bytes[i];
            if (inString_) {
                if (escaping_)
                    escaping_ = false;
                else if (c == '\\')
                    escaping_ = true;
                else if (c == '"')
                    inString_ = false;
            } else if (c == '"') {
                inString_ = true;
            } else if (c == '{' || c == '[') {
                ++depth_;
            } else if ((c == '}' || c == ']') && --depth_ == 0) {
                return i;
            }
        }
        return 64;
    }

    std::size_t depth_ = 0;
    bool inString_ = false;
    bool escaping_ = false;
};

// Just past the value starting at `at` (not checked inside: its parse does that); npos when it does not end.
std::size_t skipJSONValue(std::string_view text, std::size_t at) {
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
    return JSONContainerSkipper::skip(text, at);
}

using JSONMembers = std::vector<std::pair<std::string_view, std::string_view>>;

// The members of the object starting at `at` in `text`, with keys free of escapes and never repeated; just past
// its closing brace, or npos when it has another shape. The value of the member named `nestedKey` (when
// `nested` is given) is split the same way into `nested`, in the same pass, and must be an object.
std::size_t splitJSONObjectAt(std::string_view text, std::size_t i, JSONMembers& out,
                              std::string_view nestedKey = {}, JSONMembers* nested = nullptr) {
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
        const std::size_t valueEnd = nested && key == nestedKey ? splitJSONObjectAt(text, i, *nested)
                                                                : skipJSONValue(text, i);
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
                     JSONMembers* nested = nullptr) {
    const std::size_t end = splitJSONObjectAt(text, skipJSONSpace(text, 0), out, nestedKey, nested);
    return end != std::string_view::npos && skipJSONSpace(text, end) == text.size();
}

} // namespace

bool JSONParts::split(std::string_view text, std::string_view partsKey) {
    parts_.clear();
    offsets_.clear();
    copies_.clear();
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // The parts are split out of their member while the text is read: the text is read once.
    if (!splitJSONObject(text, head_, partsKey, &parts_))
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

void JSONParts::keepCopies() {
    head_.clear();
    // Each copy keeps the parser's padding, so that it is read in place.
    copies_.resize(parts_.size() * 2);
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        auto& [key, text] = parts_[i];
        copies_[2 * i].assign(key);
        copies_[2 * i + 1].reserve(text.size() + kJSONPadding);
        copies_[2 * i + 1].assign(text);
        parts_[i] = {copies_[2 * i], copies_[2 * i + 1]};
    }
}

Value JSONParts::take(std::size_t index, std::string* error) {
    Value value = part(index, error);
    if (!copies_.empty() && !value.isNull()) {
        std::string().swap(copies_[2 * index + 1]);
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
    // With a parser of its own whatever the size: the thread's parser would keep buffers the size of the
    // largest part for as long as the thread lives.
    const std::string_view text = parts_[index].second;
    std::string message;
    Value value = parseToValue(largeText, [&](simdjson::dom::parser& parser, json::Element& root) {
        // A kept copy has the padding that lets the parser read it in place.
        return copies_.empty() ? json::parse(parser, text, root, &message)
                               : json::parseInPlace(parser, copies_[2 * index + 1], root, &message);
    });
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
