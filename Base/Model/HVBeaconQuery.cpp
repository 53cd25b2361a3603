/*
 * Evaluates beacon expressions in steps that the caller chains: findCalls locates the function
 * calls, the caller puts "1" or "0" in their place, postfix reorders what is left, and evaluate
 * runs the result on a stack. One table of functions feeds both the search and functionWithKey, so
 * a new entry is known to both at once. Bad input gives a value instead of an error: a text
 * without a number reads as 0, and an expression that breaks off still ends in true or false.
 */
#include "Base/Model/HVBeaconQuery.h"

#include "Platform/Foundation/Clock.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

using Args = HVQueryFunctionArguments;

// A plain function pointer is enough because the tests capture nothing, and it lets the table be
// constexpr.
struct FunctionEntry {
    const char* key;
    bool (*test)(const Args&);
};

// The order is the order in which the call finder tries the keys at one position.
constexpr FunctionEntry functionTable[] = {
    {"beacon", [](const Args& a) { return a.beacons.count(a.value) > 0; }},
    {"interval",
     [](const Args& a) {
         // A trigger that has never counted has no date to measure from and passes at once.
         if (!a.changed)
             return true;
         // Strictly greater: an elapsed time of exactly 60 does not satisfy interval(60).
         const double elapsed = fnd::Clock::current()->date().timeIntervalSince(*a.changed);
         return elapsed > HVBeaconQueryEvaluating::doubleValue(a.value);
     }},
    {"countE", [](const Args& a) { return a.count == HVBeaconQueryEvaluating::integerValue(a.value); }},
    {"countGT", [](const Args& a) { return a.count > HVBeaconQueryEvaluating::integerValue(a.value); }},
    {"countGE", [](const Args& a) { return a.count >= HVBeaconQueryEvaluating::integerValue(a.value); }},
    {"countLT", [](const Args& a) { return a.count < HVBeaconQueryEvaluating::integerValue(a.value); }},
    {"countLE", [](const Args& a) { return a.count <= HVBeaconQueryEvaluating::integerValue(a.value); }},
};

std::size_t skipSpace(std::string_view text, std::size_t at = 0) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    return at;
}

// Length of the line terminator starting at `at` (the ones a regular expression's "." does not cross:
// LF, VT, FF, CR, NEL, LS, PS in UTF-8), or 0.
std::size_t lineBreakAt(std::string_view text, std::size_t at) {
    // The position must lie inside the text. The size checks below cover a multi-byte sequence cut
    // off at the end, which is then no line break.
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x0a && c <= 0x0d)
        return 1;
    if (c == 0xc2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85)
        return 2;
    if (c == 0xe2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[at + 2]) == 0xa8 ||
         static_cast<unsigned char>(text[at + 2]) == 0xa9))
        return 3;
    return 0;
}

} // namespace

std::unique_ptr<HVQueryFunction> HVQueryFunction::functionWithKey(std::string_view key) {
    for (const auto& entry : functionTable)
        if (key == entry.key)
            return std::make_unique<HVQueryFunction>(entry.key, entry.test);
    return nullptr;
}

const std::vector<std::string>& HVQueryFunction::functionKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        for (const auto& entry : functionTable)
            out.emplace_back(entry.key);
        return out;
    }();
    return keys;
}

namespace HVBeaconQueryEvaluating {

// Reads digits until the first other character, so "12abc" gives 12, and "abc" or a lone sign
// gives 0.
std::int64_t integerValue(std::string_view text) {
    std::size_t at = skipSpace(text);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        const int digit = text[at] - '0';
        // Accumulate towards the sign so that the most negative value is reachable, and stop at the limit.
        if (negative) {
            // Tests before multiplying, since signed overflow is undefined. At -922337203685477580
            // a digit 8 still passes and gives exactly the minimum, while a 9 makes the bound
            // -922337203685477579 and returns the minimum.
            if (value < (min + digit) / 10)
                return min;
            value = value * 10 - digit;
        } else {
            // The mirror case: at 922337203685477580 a digit 7 reaches the maximum exactly, and an
            // 8 is cut off to it.
            if (value > (max - digit) / 10)
                return max;
            value = value * 10 + digit;
        }
    }
    return value;
}

// Marks out the number by hand and gives only that part to from_chars, so words such as "inf",
// which from_chars would accept, read as 0. "2.5e3s" is cut to "2.5e3" and gives 2500.
double doubleValue(std::string_view text) {
    std::size_t at = skipSpace(text);
    std::size_t end = at;
    if (end < text.size() && (text[end] == '+' || text[end] == '-'))
        ++end;
    const std::size_t digitsFrom = end;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
        ++end;
    if (end < text.size() && text[end] == '.')
        for (++end; end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]));)
            ++end;
    // No digit was seen: the rest is empty or a lone ".". Past this point the number holds at
    // least one digit, so number[0] below exists.
    if (end - digitsFrom == 0 || (end - digitsFrom == 1 && text[digitsFrom] == '.'))
        return 0;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        // The exponent counts only with a digit in it; "5e" and "5e+" keep the end before the "e"
        // and give 5.
        if (exponent < text.size() && std::isdigit(static_cast<unsigned char>(text[exponent]))) {
            while (exponent < text.size() && std::isdigit(static_cast<unsigned char>(text[exponent])))
                ++exponent;
            end = exponent;
        }
    }
    // from_chars takes no leading "+".
    std::string number(text.substr(at, end - at));
    if (number[0] == '+')
        number.erase(0, 1);
    double value = 0;
    auto [ptr, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)ptr;
    if (error == std::errc::result_out_of_range)
        return number[0] == '-' ? -std::numeric_limits<double>::infinity()
                                : std::numeric_limits<double>::infinity();
    return error == std::errc() ? value : 0;
}

std::vector<CallMatch> findCalls(std::string_view text) {
    // The first ")" or line break at or after each position, found once so that a long text of unclosed
    // calls is scanned in linear time.
    std::vector<std::size_t> stop(text.size() + 1, text.size());
    // Filled from the back, each position taking over the answer of the next one. The text's size
    // stands for "none", and the extra last element lets stop[open + 1] be read even when "(" is
    // the last character.
    for (std::size_t i = text.size(); i-- > 0;)
        stop[i] = (text[i] == ')' || lineBreakAt(text, i)) ? i : stop[i + 1];
    const auto& keys = HVQueryFunction::functionKeys();
    std::vector<CallMatch> calls;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = at + 1;
        for (const auto& key : keys) {
            const std::size_t open = at + key.size();
            // The key must be followed directly by "(", but may start inside a longer word:
            // "xbeacon(a)" gives a call at 1.
            if (open >= text.size() || text[open] != '(' || text.compare(at, key.size(), key) != 0)
                continue;
            const std::size_t close = stop[open + 1];
            // If a line break or the end of the text comes first, this is no call and the search
            // moves on by one character. "beacon(a)|countE(2)" gives the matches {0, 9} and {10,
            // 9}.
            if (close < text.size() && text[close] == ')') {
                calls.push_back({at, close + 1 - at});
                next = close + 1;
                break;
            }
        }
        at = next;
    }
    return calls;
}

bool isOperand(char c) {
    return c == '0' || c == '1';
}

bool isOperator(char c) {
    return c == '&' || c == '|';
}

int precedence(char c) {
    return c == '&' ? 2 : c == '|' ? 1 : 0;
}

bool evaluateOperandWithString(char operand) {
    return operand == '1';
}

bool evaluateWithLeftRight(char left, char right, char op) {
    const bool l = evaluateOperandWithString(left), r = evaluateOperandWithString(right);
    // Any operator but "&" is taken as "|"; evaluate passes in nothing else.
    return op == '&' ? (l && r) : (l || r);
}

// Operands go straight out, while operators wait on the stack until one that binds no tighter, a
// ")" or the end releases them. "1|0&1" becomes "101&|", and "1&0|1" becomes "10&1|".
std::string postfix(std::string_view infix) {
    std::string output;
    std::string stack; // top at the back
    for (char c : infix) {
        if (isOperand(c)) {
            output += c;
        } else if (c == '(') {
            stack += c;
        } else if (c == ')') {
            while (!stack.empty() && stack.back() != '(') {
                output += stack.back();
                stack.pop_back();
            }
            if (!stack.empty())
                stack.pop_back();
        } else if (isOperator(c)) {
            // With ">=" equal operators leave in reading order, which groups them from the left. A
            // "(" is no operator and so shields what lies below it.
            while (!stack.empty() && isOperator(stack.back()) && precedence(stack.back()) >= precedence(c)) {
                output += stack.back();
                stack.pop_back();
            }
            stack += c;
        }
    }
    // An unclosed "(" goes out too: "(1" becomes "1(", which evaluate finds false because "(" ends
    // on top.
    output.append(stack.rbegin(), stack.rend());
    return output;
}

// For "101&|" the "&" takes the upper 0 and 1 and pushes 0, then "|" joins 1 and 0 to 1, which is
// true.
bool evaluate(std::string_view postfix) {
    std::string stack;
    for (char c : postfix) {
        if (!isOperator(c)) {
            stack += c;
            continue;
        }
        // "1&" stops here with its 1 still on the stack and is true; a lone "&" leaves the stack
        // empty and is false.
        if (stack.size() < 2)
            break;
        // The right operand was pushed last and so comes off first.
        const char right = stack.back();
        stack.pop_back();
        const char left = stack.back();
        stack.pop_back();
        stack += evaluateWithLeftRight(left, right, c) ? '1' : '0';
    }
    return !stack.empty() && stack.back() == '1';
}

} // namespace HVBeaconQueryEvaluating
