// Reading JSON texts into Values (simdjson underneath; Value::toJSON() writes them).
#pragma once

#include "Platform/Foundation/Value.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fnd {

class DispatchQueue;

// Reads a whole JSON document. Integers within int64 read as integers, larger ones (and every number with a
// fraction or exponent) as reals; true/false as booleans. On malformed input answers a null Value and, when
// `error` is given, a message saying what is wrong and at which byte (see JSONErrorLocation.h); on success
// `error` is cleared. (A document that is just
// "null" also answers null: tell the two apart by the error.)
Value parseJSON(std::string_view text, std::string* error = nullptr);
inline Value parseJSON(std::string_view text, std::string& error) {
    return parseJSON(text, &error);
}

// Spare capacity after a text's end that lets the parser read the text where it is: without it, the whole
// text is first copied into a padded buffer. Code that builds large JSON texts reserves it.
inline constexpr std::size_t kJSONPadding = 64;
Value parseJSON(const std::string& text, std::string* error = nullptr);
inline Value parseJSON(const std::string& text, std::string& error) {
    return parseJSON(text, &error);
}
inline Value parseJSON(const char* text, std::string* error = nullptr) {
    return parseJSON(std::string_view(text), error);
}
inline Value parseJSON(const char* text, std::string& error) {
    return parseJSON(std::string_view(text), &error);
}

// A JSON object whose member at one key is an object of large parts (an event's modules by kind), read a
// part at a time: the values of one part are made only when it is its turn, so that the values of the whole
// text never exist at once beside what is made of them. Only the structure around the parts is read when
// splitting; each member is parsed as parseJSON would parse it, when it is asked for.
class JSONParts {
public:
    JSONParts();
    ~JSONParts();
    JSONParts(JSONParts&&) noexcept;
    JSONParts& operator=(JSONParts&&) noexcept;

    // False when the text has another shape: no object at the top, no object at partsKey, a key given twice
    // or written with escapes, or a structure that does not close. Read the text whole then (parseJSON gives
    // the reason where it is malformed).
    bool split(std::string_view text, std::string_view partsKey);
    // The members other than partsKey, as parseJSON reads them; null, with *error, when one is malformed.
    Value head(std::string* error = nullptr) const;
    std::size_t partCount() const { return parts_.size(); }
    std::string_view partKey(std::size_t index) const { return parts_[index].first; }
    // One part's value; null, with *error, when it is malformed. The error says where the whole text goes
    // wrong, as the whole text's reading would.
    Value part(std::size_t index, std::string* error = nullptr) const;

    // Takes over the text that was split (moved in, never copied), so that the caller's hold on it can go
    // before the parts are read: the reader then holds only the parts it has still to read, the pages of
    // each going back to the system once it is taken. Read the head first; it is not kept.
    void keep(std::string&& text);
    // part(), then the part's pages go (when the text is kept): each part is taken once.
    Value take(std::size_t index, std::string* error = nullptr);
    // A short excerpt of the text where the last part that failed to read goes wrong.
    std::string excerptOfFailure() const;

private:
    using Span = std::pair<std::string_view, std::string_view>; // key, the member's JSON text
    std::vector<Span> head_, parts_;
    std::vector<std::size_t> offsets_; // of each part in the text
    // Where the containers of the parts that a reading in pieces looks into open and end, in the text.
    std::vector<std::pair<std::size_t, std::size_t>> ends_;
    std::size_t textSize_ = 0;
    // The text the parts are read from, once kept.
    std::unique_ptr<std::string> kept_;
    // The threads that read the parts' pieces beside the caller's, kept from part to part.
    mutable std::unique_ptr<DispatchQueue> helpers_;
    mutable std::size_t failed_ = 0;
};

} // namespace fnd
