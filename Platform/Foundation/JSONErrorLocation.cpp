/*
 * Finds where a text stops being valid JSON and cuts short excerpts for messages. The reader walks
 * the text once with a state saying what may come next and a stack of open brackets instead of
 * recursion, so nesting uses no call stack. Its helpers share one position: on success it moves
 * past what they read, on failure it stays at the offending byte, and that position is the result.
 * The excerpt functions bound their output while building it, so a huge text or value costs little
 * more than the limit.
 */
#include "Platform/Foundation/JSONErrorLocation.h"

#include "Platform/Foundation/Utf8.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <vector>

namespace fnd {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A strict reader that only finds where a text stops being JSON. Each reads from text[at] and leaves `at`
// past what it read, or at the offending byte when it fails.
class Locator {
public:
    Locator(std::string_view text, std::size_t maximumDepth) : t_(text), maximumDepth_(maximumDepth) {}

    std::size_t run() {
        // Only the position moves past the byte order mark, so the offsets returned still count
        // its three bytes.
        if (t_.substr(0, 3) == "\xEF\xBB\xBF")
            at_ = 3;
        // ValueOrClose and KeyOrClose occur only right after an opening bracket. After a comma the
        // state is plain Value or Key, so "[1,]" fails at offset 3, the bracket, while "[]" reads
        // whole.
        enum class State { Value, ValueOrClose, KeyOrClose, Key, Colon, CommaOrClose, End };
        State state = State::Value;
        // Call it after popping: it looks at what is still open, so an empty stack means the
        // outermost value has ended.
        auto afterValue = [&] { return stack_.empty() ? State::End : State::CommaOrClose; };
        for (;;) {
            skipSpace();
            // Running out of text gives the size in whatever state, so a cut text and a complete
            // one return the same number.
            if (at_ >= t_.size())
                return t_.size();
            const char c = t_[at_];
            switch (state) {
            case State::Value:
            case State::ValueOrClose:
                if (state == State::ValueOrClose && c == ']') {
                    stack_.pop_back();
                    ++at_;
                    state = afterValue();
                } else if (c == '{' || c == '[') {
                    // Checked before the push, so the offset is that of the first bracket too
                    // deep: with a maximum of 2, "[[[" gives 2.
                    if (stack_.size() >= maximumDepth_)
                        return at_;
                    stack_.push_back(c);
                    ++at_;
                    state = c == '{' ? State::KeyOrClose : State::ValueOrClose;
                } else {
                    if (!scalar())
                        return std::min(at_, t_.size());
                    state = afterValue();
                }
                break;
            case State::KeyOrClose:
            case State::Key:
                if (state == State::KeyOrClose && c == '}') {
                    stack_.pop_back();
                    ++at_;
                    state = afterValue();
                } else if (c != '"' || !string()) {
                    return std::min(at_, t_.size());
                } else {
                    state = State::Colon;
                }
                break;
            case State::Colon:
                if (c != ':')
                    return at_;
                ++at_;
                state = State::Value;
                break;
            case State::CommaOrClose:
                if (c == ',') {
                    ++at_;
                    // The stack can't be empty here, because afterValue chooses this state only
                    // while a container is open.
                    state = stack_.back() == '{' ? State::Key : State::Value;
                } else if (c == (stack_.back() == '{' ? '}' : ']')) {
                    stack_.pop_back();
                    ++at_;
                    state = afterValue();
                } else {
                    return at_;
                }
                break;
            // Anything but white space after the outermost value is an error: "{} x" gives 3.
            case State::End:
                return at_;
            }
        }
    }

private:
    void skipSpace() {
        while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\t' || t_[at_] == '\n' || t_[at_] == '\r'))
            ++at_;
    }

    bool scalar() {
        switch (t_[at_]) {
        case '"':
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            // A byte that starts no value also lands here; number() then fails without moving,
            // which leaves the position on that byte.
            return number();
        }
    }

    // Compares byte by byte rather than as a whole so that the position ends on the first
    // difference: "trux" stops at 3.
    bool word(std::string_view expected) {
        for (char c : expected) {
            if (at_ >= t_.size() || t_[at_] != c)
                return false;
            ++at_;
        }
        return true;
    }

    bool digits() {
        if (at_ >= t_.size() || !isDigit(t_[at_]))
            return false;
        while (at_ < t_.size() && isDigit(t_[at_]))
            ++at_;
        return true;
    }

    // A leading zero ends the integer part, so "01" succeeds after the "0" and run() then rejects
    // the "1" as neither comma nor close.
    bool number() {
        if (t_[at_] == '-')
            ++at_;
        if (at_ < t_.size() && t_[at_] == '0')
            ++at_;
        else if (!digits())
            return false;
        if (at_ < t_.size() && t_[at_] == '.') {
            ++at_;
            if (!digits())
                return false;
        }
        if (at_ < t_.size() && (t_[at_] == 'e' || t_[at_] == 'E')) {
            ++at_;
            if (at_ < t_.size() && (t_[at_] == '+' || t_[at_] == '-'))
                ++at_;
            if (!digits())
                return false;
        }
        return true;
    }

    bool string() {
        ++at_; // the opening quote
        while (at_ < t_.size()) {
            // Without the cast, bytes from 0x80 up would be negative where char is signed and be
            // taken for control characters below.
            const auto c = static_cast<unsigned char>(t_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (!escape())
                    return false;
                continue;
            }
            const std::size_t length = c < 0x80 ? 1 : utf8SequenceLength(t_, at_);
            if (length == 0)
                return false;
            at_ += length;
        }
        return false;
    }

    // Enters with the position on the backslash and moves only once the outcome is known: past the
    // whole escape, or onto the byte that spoils it.
    bool escape() {
        if (at_ + 1 >= t_.size()) {
            at_ = t_.size();
            return false;
        }
        const char e = t_[at_ + 1];
        if (e == 'u') {
            for (std::size_t k = 2; k < 6; ++k)
                if (at_ + k >= t_.size() || !isHexDigit(t_[at_ + k])) {
                    at_ = std::min(at_ + k, t_.size());
                    return false;
                }
            at_ += 6;
            return true;
        }
        // strchr also finds the terminating zero of its string, so a zero byte in the text has to
        // be refused separately.
        if (e == '\0' || !std::strchr("\"\\/bfnrt", e)) {
            ++at_;
            return false;
        }
        at_ += 2;
        return true;
    }

    std::string_view t_;
    std::size_t maximumDepth_;
    std::size_t at_ = 0;
    // The open brackets, innermost last; its size is the current depth.
    std::vector<char> stack_;
};

} // namespace

std::size_t jsonErrorOffset(std::string_view text, std::size_t maximumDepth) {
    return Locator(text, maximumDepth).run();
}

std::string excerptAround(std::string_view text, std::size_t offset, std::size_t limit) {
    constexpr std::string_view ellipsis = "...";
    // Sets aside six bytes for an ellipsis at each end: a limit of 2048 leaves 2042 for the text,
    // up to 1021 of them before the offset.
    const std::size_t room = limit > 2 * ellipsis.size() + 4 ? limit - 2 * ellipsis.size() : 4;
    offset = std::min(offset, text.size());
    std::size_t start = offset > room / 2 ? offset - room / 2 : 0;
    // Start on the first byte of a character.
    while (start < offset && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        ++start;
    std::string out;
    if (start > 0)
        out += ellipsis;
    std::size_t i = start;
    while (i < text.size()) {
        const std::size_t length = utf8SequenceLength(text, i);
        // A byte that starts no valid sequence is written as four characters, "\xNN", though it
        // advances the input by only one.
        const std::size_t width = length ? length : 4;
        // The leading ellipsis is already in the output, so its size is added to the room to keep
        // it from counting against the text.
        if (out.size() + width > room + (start > 0 ? ellipsis.size() : 0))
            break;
        if (length)
            out.append(text.substr(i, length));
        else
            out += fmt::format("\\x{:02X}", static_cast<unsigned char>(text[i]));
        i += length ? length : 1;
    }
    if (i < text.size())
        out += ellipsis;
    return out;
}

namespace {

// Appends JSON until the output passes the limit, then returns at every level without closing
// brackets. The result may overshoot; a size above the limit is what tells excerptOfValue to cut.
void describe(const Value& value, std::string& out, std::size_t limit) {
    if (out.size() > limit)
        return;
    if (value.isArray()) {
        out += '[';
        bool first = true;
        for (const Value& item : value.asArray()) {
            if (out.size() > limit)
                return;
            if (!first)
                out += ',';
            first = false;
            describe(item, out, limit);
        }
        out += ']';
    } else if (value.isDictionary()) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.asDictionary()) {
            if (out.size() > limit)
                return;
            if (!first)
                out += ',';
            first = false;
            out += Value(std::string_view(key).substr(0, limit)).toJSON();
            out += ':';
            describe(item, out, limit);
        }
        out += '}';
    } else if (value.isText() && value.asText().size() > limit) {
        // Only the part that could be shown is serialized. With its quotes it still exceeds the
        // limit, so the caller adds the "...".
        out += Value(value.asText().substr(0, limit)).toJSON();
    } else {
        out += value.toJSON();
    }
}

} // namespace

std::string excerptOfValue(const Value& value, std::size_t limit) {
    std::string out;
    describe(value, out, limit);
    if (out.size() <= limit)
        return out;
    // The byte at the limit is the first one dropped. If it continues a character, step back to
    // that character's first byte so the whole character goes.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80)
        --end;
    out.resize(end);
    return out + "...";
}

} // namespace fnd
