/*
 * Turns the bytes of a strings resource into a map from key to text. Loading reads the whole file
 * and hands it to parsing, which first brings the bytes to UTF-8 and then runs a one-pass
 * recursive-descent parser that writes straight into the table's map and error text. The first
 * syntax error ends the pass, so a table can hold both entries and an error.
 */
#include "Platform/Foundation/StringsTable.h"

#include "Platform/Foundation/Hex.h"
#include "Platform/Foundation/Utf16.h"

#include <fmt/format.h>
#include <fstream>
#include <sstream>

namespace fnd {

namespace {

// Holds only a view and a position, so the text must outlive the parser. The reading helpers
// return false once they have filled in the error, and callers then just return.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    void run(std::map<std::string, std::string, std::less<>>& entries, std::string& error) {
        while (true) {
            if (!skipSpaceAndComments(error))
                return;
            // The one place where the input may end without an error: between entries.
            if (at_ >= text_.size())
                return;
            std::string key;
            std::string value;
            if (!readToken(key, error))
                return;
            if (!skipSpaceAndComments(error))
                return;
            if (peek() == ';') { // "key"; stands for "key" = "key";
                ++at_;
                entries[key] = key;
                continue;
            }
            // At the end of the text peek() gives a NUL, so a truncated entry is reported here
            // too.
            if (peek() != '=')
                return fail(error, "expected '='");
            ++at_;
            if (!skipSpaceAndComments(error) || !readToken(value, error) || !skipSpaceAndComments(error))
                return;
            if (peek() != ';')
                return fail(error, "expected ';'");
            ++at_;
            // Stored only after the semicolon has been seen, so an entry cut short by an error
            // leaves nothing in the map.
            entries[std::move(key)] = std::move(value);
        }
    }

private:
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    void fail(std::string& error, std::string_view what) {
        std::size_t line = 1;
        for (std::size_t i = 0; i < at_ && i < text_.size(); ++i)
            line += text_[i] == '\n';
        error = fmt::format("line {}: {}", line, what);
    }

    bool skipSpaceAndComments(std::string& error) {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++at_;
            } else if (text_.substr(at_, 2) == "/*") {
                const auto end = text_.find("*/", at_ + 2);
                if (end == std::string_view::npos) {
                    fail(error, "unterminated comment");
                    return false;
                }
                at_ = end + 2;
            } else if (text_.substr(at_, 2) == "//") {
                const auto end = text_.find('\n', at_);
                at_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    static bool isBare(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == '-' || c == '/' || c == '$' || c == ':';
    }

    bool readToken(std::string& out, std::string& error) {
        if (peek() == '"')
            return readQuoted(out, error);
        const std::size_t start = at_;
        while (at_ < text_.size() && isBare(text_[at_]))
            ++at_;
        // A bare text needs at least one character; an empty one has to be written as "".
        if (at_ == start) {
            fail(error, "expected a text");
            return false;
        }
        out.assign(text_.substr(start, at_ - start));
        return true;
    }

    bool readQuoted(std::string& out, std::string& error) {
        ++at_;                       // opening quote
        std::u16string pendingUnits; // \u escapes gather here so that surrogate pairs combine
        // Must run before anything else is appended to out, or escaped characters would land
        // behind the text that follows them.
        auto flushUnits = [&] {
            if (!pendingUnits.empty()) {
                out += fromUtf16(pendingUnits);
                pendingUnits.clear();
            }
        };
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                flushUnits();
                return true;
            }
            if (c != '\\') {
                flushUnits();
                out += c;
                continue;
            }
            // A backslash as the last character ends the loop and is reported as an unterminated
            // text.
            if (at_ >= text_.size())
                break;
            const char e = text_[at_++];
            if (e == 'u' || e == 'U') {
                int unit = 0;
                for (int k = 0; k < 4; ++k) {
                    const int v = at_ < text_.size() ? hexDigitValue(text_[at_]) : -1;
                    if (v < 0) {
                        fail(error, "bad \\u escape");
                        return false;
                    }
                    unit = unit * 16 + v;
                    ++at_;
                }
                pendingUnits += static_cast<char16_t>(unit);
                continue;
            }
            flushUnits();
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '0':
                out += '\0';
                break;
            default: // \" \\ \' and any other character stand for themselves
                out += e;
            }
        }
        fail(error, "unterminated text");
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Picks the encoding by the byte-order mark and drops the mark; without one the bytes pass through
// unchecked as UTF-8.
std::string utf8Contents(std::string_view raw) {
    const auto bytes = [&](std::size_t i) { return static_cast<unsigned char>(raw[i]); };
    if (raw.size() >= 3 && bytes(0) == 0xEF && bytes(1) == 0xBB && bytes(2) == 0xBF)
        return std::string(raw.substr(3));
    if (raw.size() >= 2 &&
        ((bytes(0) == 0xFF && bytes(1) == 0xFE) || (bytes(0) == 0xFE && bytes(1) == 0xFF))) {
        const bool little = bytes(0) == 0xFF;
        std::u16string units;
        // Takes whole pairs only, so an odd last byte is dropped. After FF FE, the bytes 41 00
        // give 0x0041, 'A'.
        for (std::size_t i = 2; i + 1 < raw.size(); i += 2)
            units += static_cast<char16_t>(little ? bytes(i) | (bytes(i + 1) << 8)
                                                  : (bytes(i) << 8) | bytes(i + 1));
        return fromUtf16(units);
    }
    return std::string(raw);
}

} // namespace

StringsTable StringsTable::parse(std::string_view contents) {
    StringsTable table;
    // A named local because the parser keeps a view into it while it runs.
    const std::string text = utf8Contents(contents);
    Parser(text).run(table.entries_, table.error_);
    return table;
}

StringsTable StringsTable::load(const std::string& path) {
    // Binary mode keeps newline translation away from the bytes, which would break UTF-16
    // contents.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        StringsTable table;
        table.error_ = "cannot open " + path;
        return table;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    return parse(contents.str());
}

std::optional<std::string> StringsTable::find(std::string_view key) const {
    // The map's transparent comparison lets the view be looked up without building a string. The
    // caller gets a copy of the text.
    if (auto it = entries_.find(key); it != entries_.end())
        return it->second;
    return std::nullopt;
}

} // namespace fnd
