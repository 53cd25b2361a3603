/*
 * Converts between XML property lists and Value trees through libxml2. Reading parses the whole
 * text into a document tree, which readValue walks recursively; writing first checks the whole
 * value with valueProblem and then streams it through writeValue into a memory buffer. The byte
 * and file variants are layers over the two text functions. Inside, failures travel as ReadError
 * and WriteError, which the text functions catch and turn into a message in `error`, while callers
 * see a null Value, an empty text or false. On success the text functions clear `error`.
 */
#include "Platform/Foundation/PropertyList.h"

#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Base64.h"
#include "Platform/Foundation/Utf8.h"
#include "Platform/Foundation/Value.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <fmt/format.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>
#include <memory>
#include <optional>

namespace fnd {

namespace {

// --- Reading ------------------------------------------------------------------------------------------

struct ReadError {
    // Holds the line and the reason only; readPropertyListText puts "Invalid property list: " in
    // front where it catches this.
    std::string message;
};

// The view points into the node, so it is valid only as long as the document lives.
std::string_view name(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

// Joins the text of the node and of everything below it. libxml2 hands over a copy that has to be
// released with xmlFree, hence the detour through `result`. White space is kept, because it
// belongs to a <string> or <key>; the readers of numbers and dates trim it themselves.
std::string content(const xmlNode* node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string result = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return result;
}

// Returns a view into the argument, so the characters must outlive the result. A text of white
// space alone gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Tells what may stand between elements without meaning: comments, processing instructions and
// text made of white space. A CDATA section is a node type of its own and counts as content even
// when it is blank.
bool isBlank(const xmlNode* node) {
    if (node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE)
        return true;
    if (node->type != XML_TEXT_NODE)
        return false;
    return trimmed(reinterpret_cast<const char*>(node->content ? node->content : BAD_CAST "")).empty();
}

// The element children of a container; anything but white space and comments between them is an error.
std::vector<const xmlNode*> elementChildren(const xmlNode* node) {
    std::vector<const xmlNode*> children;
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            children.push_back(child);
        else if (!isBlank(child))
            throw ReadError{fmt::format("line {}: unexpected text in <{}>", child->line, name(node))};
    }
    return children;
}

// Tries int64 first and falls back to a double only when the digits are valid but the number does
// not fit.
Value readInteger(const xmlNode* node) {
    const std::string text = content(node);
    std::string_view digits = trimmed(text);
    // std::from_chars accepts a minus sign but no plus sign, so "+5" has to lose its plus first.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    std::int64_t integer = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), integer);
    // The end pointer must have reached the last character: "12abc" parses as 12 without an error
    // code but stops at the "a", and is refused.
    if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty())
        return Value(integer);
    // 9223372036854775808, one above the largest int64, lands here and becomes a real. A number
    // too large for a double as well fails the second parse and falls through to the error.
    if (ec == std::errc::result_out_of_range) {
        double real = 0;
        const auto [realEnd, realEc] = std::from_chars(digits.data(), digits.data() + digits.size(), real);
        if (realEc == std::errc() && realEnd == digits.data() + digits.size())
            return Value(real);
    }
    throw ReadError{fmt::format("line {}: invalid integer \"{}\"", node->line, text)};
}

// std::from_chars also understands "nan" and "infinity", so the special values that writeValue
// emits read back; "+infinity" does so once its plus is removed.
Value readReal(const xmlNode* node) {
    const std::string text = content(node);
    std::string_view digits = trimmed(text);
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double real = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), real);
    if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty())
        return Value(real);
    throw ReadError{fmt::format("line {}: invalid real \"{}\"", node->line, text)};
}

// Maps one element, and recursively what it contains, to a Value; any fault is thrown as a
// ReadError and ends the whole read. The root value has depth 0 and a value at depth 513 is
// refused, which bounds the recursion on the stack. valueProblem has the same limit, so keep the
// two equal or a list could be written that cannot be read back.
Value readValue(const xmlNode* node, int depth) {
    if (depth > 512)
        throw ReadError{fmt::format("line {}: nested too deeply", node->line)};
    const std::string_view element = name(node);
    if (element == "dict") {
        Dictionary dictionary;
        const auto children = elementChildren(node);
        // Keys sit at even indexes and their values right after them. With three children the
        // third is a key at i = 2, and i + 1 == 3 shows that its value is missing.
        for (std::size_t i = 0; i < children.size(); i += 2) {
            if (name(children[i]) != "key")
                throw ReadError{fmt::format("line {}: <{}> where a <key> was expected", children[i]->line,
                                            name(children[i]))};
            if (i + 1 == children.size())
                throw ReadError{fmt::format("line {}: <key> without a value", children[i]->line)};
            dictionary.set(content(children[i]), readValue(children[i + 1], depth + 1));
        }
        return Value(std::move(dictionary));
    }
    if (element == "array") {
        Array array;
        for (const xmlNode* child : elementChildren(node))
            array.push_back(readValue(child, depth + 1));
        return Value(std::move(array));
    }
    if (element == "string")
        return Value(content(node));
    if (element == "integer")
        return readInteger(node);
    if (element == "real")
        return readReal(node);
    if (element == "true" || element == "false") {
        // The call does two checks: it throws on stray text itself, and a non-empty result means
        // there are child elements.
        if (!elementChildren(node).empty())
            throw ReadError{fmt::format("line {}: <{}> must be empty", node->line, element)};
        return Value(element == "true");
    }
    if (element == "date") {
        const std::string text = content(node);
        if (const auto date = Date::fromISO8601(trimmed(text)))
            return Value(*date);
        throw ReadError{fmt::format("line {}: invalid date \"{}\"", node->line, text)};
    }
    if (element == "data") {
        if (auto bytes = base64Decode(content(node)))
            return Value(std::move(*bytes));
        throw ReadError{fmt::format("line {}: invalid Base64 data", node->line)};
    }
    throw ReadError{fmt::format("line {}: unknown element <{}>", node->line, element)};
}

// The deleters let unique_ptr release libxml2's objects on every way out, including when a
// ReadError or WriteError is thrown.
struct DocumentDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextDeleter {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

// The result is false in every case, so that a bool function can report and return in one
// statement; the other callers ignore it.
bool failPropertyList(std::string* error, std::string message) {
    if (error)
        *error = std::move(message);
    return false;
}

// --- Writing ------------------------------------------------------------------------------------------

struct WriterDeleter {
    void operator()(xmlTextWriter* writer) const { xmlFreeTextWriter(writer); }
};
struct BufferDeleter {
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};

struct WriteError {
    std::string message;
};

const xmlChar* xml(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// The writer functions of libxml2 return a byte count, where 0 is fine, or -1 on failure.
void check(int result) {
    if (result < 0)
        throw WriteError{"the XML writer failed"};
}

// Why a text cannot go into a property list, or nothing.
std::optional<std::string> textProblem(std::string_view text) {
    if (!isValidUtf8(text))
        return "a text is not valid UTF-8";
    for (const char c : text) {
        // Where char is signed, the bytes of a multi-byte character are negative and would pass
        // for control characters; as unsigned they are 0x80 or more and never match.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return fmt::format("a text holds the control character {:#04x}", byte);
    }
    return std::nullopt;
}

// Walks the value depth first and returns the first problem found. It has to refuse whatever
// writeValue cannot express, since writing relies on this check having passed.
std::optional<std::string> valueProblem(const Value& value, int depth) {
    if (depth > 512)
        return "nested too deeply";
    switch (value.type()) {
    case Value::Type::Null:
        return "a property list cannot hold null";
    case Value::Type::Text:
        return textProblem(value.asText());
    case Value::Type::Array:
        for (const Value& item : value.asArray()) {
            if (auto problem = valueProblem(item, depth + 1))
                return problem;
        }
        return std::nullopt;
    case Value::Type::Dictionary:
        // Keys are written as element text too, so they obey the same rules as text values.
        for (const auto& [key, item] : value.asDictionary()) {
            if (auto problem = textProblem(key))
                return problem;
            if (auto problem = valueProblem(item, depth + 1))
                return problem;
        }
        return std::nullopt;
    // Booleans, numbers, dates and data have a written form for every value.
    default:
        return std::nullopt;
    }
}

// The writer takes a C string, which would end at the first zero byte; textProblem has already
// refused texts that contain one.
void writeText(xmlTextWriter* writer, const char* element, const std::string& text) {
    check(xmlTextWriterWriteElement(writer, xml(element), xml(text.c_str())));
}

// Recurses without counting depth, because valueProblem has bounded the nesting beforehand.
void writeValue(xmlTextWriter* writer, const Value& value) {
    switch (value.type()) {
    case Value::Type::Null:
        throw WriteError{"a property list cannot hold null"}; // checked before writing
    case Value::Type::Bool:
        // Starting and ending the element with nothing between gives the empty <true/> or <false/>
        // that readValue insists on.
        check(xmlTextWriterStartElement(writer, xml(value.asBool() ? "true" : "false")));
        check(xmlTextWriterEndElement(writer));
        break;
    case Value::Type::Integer:
        check(
            xmlTextWriterWriteElement(writer, xml("integer"), xml(fmt::format("{}", value.asInt()).c_str())));
        break;
    case Value::Type::Real: {
        const double real = value.asReal();
        // Infinities and NaN are spelled out in forms that readReal accepts. Finite numbers use
        // fmt's shortest text that reads back as the same double, for example 0.1 as "0.1".
        const std::string text = std::isnan(real)   ? "nan"
                                 : std::isinf(real) ? (real > 0 ? "+infinity" : "-infinity")
                                                    : fmt::format("{}", real);
        check(xmlTextWriterWriteElement(writer, xml("real"), xml(text.c_str())));
        break;
    }
    case Value::Type::Text:
        writeText(writer, "string", std::string(value.asText()));
        break;
    case Value::Type::Date:
        check(xmlTextWriterWriteElement(writer, xml("date"), xml(value.asDate().iso8601().c_str())));
        break;
    case Value::Type::Data:
        check(xmlTextWriterWriteElement(writer, xml("data"), xml(base64Encode(value.asData()).c_str())));
        break;
    case Value::Type::Array:
        check(xmlTextWriterStartElement(writer, xml("array")));
        for (const Value& item : value.asArray())
            writeValue(writer, item);
        check(xmlTextWriterEndElement(writer));
        break;
    case Value::Type::Dictionary:
        check(xmlTextWriterStartElement(writer, xml("dict")));
        for (const auto& [key, item] : value.asDictionary()) {
            writeText(writer, "key", key);
            writeValue(writer, item);
        }
        check(xmlTextWriterEndElement(writer));
        break;
    }
}

} // namespace

Value readPropertyListText(std::string_view text, std::string* error) {
    // The length goes to libxml2 as an int, so a larger size would not survive the cast below.
    if (text.size() > INT_MAX) {
        failPropertyList(error, "Invalid property list: too large");
        return Value();
    }
    // Kept beyond the parse because the details of a parse error are read from the context.
    std::unique_ptr<xmlParserCtxt, ContextDeleter> context(xmlNewParserCtxt());
    if (!context) {
        failPropertyList(error, "Invalid property list: out of memory");
        return Value();
    }
    // No network, no external entities or DTD loading: the file is data, never a pointer to more data.
    std::unique_ptr<xmlDoc, DocumentDeleter> document(
        xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!document) {
        const xmlError* xmlError = xmlCtxtGetLastError(context.get());
        std::string message = xmlError && xmlError->message ? xmlError->message : "not XML";
        // libxml2 ends its messages with a line feed, which would break up the combined message.
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        failPropertyList(error,
             fmt::format("Invalid property list: line {}: {}", xmlError ? xmlError->line : 0, message));
        return Value();
    }
    try {
        const xmlNode* root = xmlDocGetRootElement(document.get());
        if (!root)
            throw ReadError{"no root element"};
        // The <plist> wrapper is optional: a document whose root is directly a <dict> or another
        // value element is read as well.
        if (name(root) == "plist") {
            const auto children = elementChildren(root);
            if (children.size() != 1)
                throw ReadError{fmt::format("line {}: <plist> must hold exactly one value", root->line)};
            root = children.front();
        }
        Value value = readValue(root, 0);
        if (error)
            error->clear();
        return value;
    } catch (const ReadError& readError) {
        failPropertyList(error, "Invalid property list: " + readError.message);
        return Value();
    }
}

Value readPropertyList(const Bytes& bytes, std::string* error) {
    return readPropertyListText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                error);
}

Value readPropertyList(const std::filesystem::path& path, std::string* error) {
    const auto text = readFile(path.string(), error);
    if (!text)
        return Value();
    Value value = readPropertyListText(*text, error);
    // No element reads as null, so a null value here means failure and `error` holds the reason,
    // to which the path is added.
    if (value.isNull() && error)
        *error = fmt::format("{} ({})", *error, path.string());
    return value;
}

bool canHoldInPropertyList(const Value& value, std::string* error) {
    if (auto problem = valueProblem(value, 0)) {
        failPropertyList(error, "Cannot write property list: " + *problem);
        return false;
    }
    return true;
}

std::string writePropertyListText(const Value& value, std::string* error) {
    // Checking everything first means that an unsuitable value is reported before any output is
    // produced.
    if (!canHoldInPropertyList(value, error))
        return {};
    std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
    if (!buffer) {
        failPropertyList(error, "Cannot write property list: out of memory");
        return {};
    }
    {
        // The writer lives in a scope of its own inside the buffer's: freeing it flushes what is
        // pending into the buffer, so it must be gone before the content is read and before the
        // buffer is freed.
        std::unique_ptr<xmlTextWriter, WriterDeleter> writer(xmlNewTextWriterMemory(buffer.get(), 0));
        if (!writer) {
            failPropertyList(error, "Cannot write property list: out of memory");
            return {};
        }
        try {
            check(xmlTextWriterSetIndent(writer.get(), 1));
            check(xmlTextWriterSetIndentString(writer.get(), xml("\t")));
            check(xmlTextWriterStartDocument(writer.get(), "1.0", "UTF-8", nullptr));
            check(xmlTextWriterWriteDTD(writer.get(), xml("plist"), xml("-//Apple//DTD PLIST 1.0//EN"),
                                        xml("http://www.apple.com/DTDs/PropertyList-1.0.dtd"), nullptr));
            check(xmlTextWriterStartElement(writer.get(), xml("plist")));
            check(xmlTextWriterWriteAttribute(writer.get(), xml("version"), xml("1.0")));
            writeValue(writer.get(), value);
            // Also closes the <plist> element, which is still open at this point.
            check(xmlTextWriterEndDocument(writer.get()));
        } catch (const WriteError& writeError) {
            failPropertyList(error, "Cannot write property list: " + writeError.message);
            return {};
        }
    }
    if (error)
        error->clear();
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                       static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

Bytes writePropertyList(const Value& value, std::string* error) {
    const std::string text = writePropertyListText(value, error);
    return Bytes(text.begin(), text.end());
}

bool writePropertyList(const Value& value, const std::filesystem::path& path, std::string* error) {
    // A local message shows whether the text was made even when the caller passes no `error`; the
    // file is touched only if it stayed empty.
    std::string message;
    const std::string text = writePropertyListText(value, &message);
    if (!message.empty())
        return failPropertyList(error, std::move(message));
    return writeFileAtomically(path.string(), text, error);
}

} // namespace fnd
