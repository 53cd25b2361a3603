#include "Platform/Foundation/JSON.h"

#include "Platform/Foundation/JSONDOM.h"
#include "Platform/Foundation/JSONErrorLocation.h"

#include <fmt/format.h>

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
            *error = fmt::format("Invalid JSON: {} (at byte {} of {})", simdjson::error_message(result.error()),
                                 jsonErrorOffset(text), text.size());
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

// A parser's buffers take several times the size of the text, and stay with it. Beyond this size a text gets a
// parser of its own, whose buffers go as soon as the values are made: an event's data then never holds its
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

} // namespace fnd
