// The small language of beacon trigger expressions: calls of the functions below, the operands "1" and "0",
// "&" (binds tighter), "|" and parentheses. Every function reads the beacons in range and a trigger's
// counter and last change; texts from the server of any shape evaluate without failing.
#pragma once

#include "Platform/Foundation/Date.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct HVQueryFunctionArguments {
    std::set<std::string> beacons;
    std::int64_t count = 0;
    std::optional<fnd::Date> changed;
    std::string value;
};

class HVQueryFunction {
public:
    using Test = std::function<bool(const HVQueryFunctionArguments&)>;

    HVQueryFunction(std::string key, Test evaluate) : key_(std::move(key)), evaluate_(std::move(evaluate)) {}

    // A new function for the key; nothing for an unknown key.
    static std::unique_ptr<HVQueryFunction> functionWithKey(std::string_view key);
    // The known keys, in the order the call finder tries them.
    static const std::vector<std::string>& functionKeys();

    const std::string& key() const { return key_; }
    const Test& evaluate() const { return evaluate_; }

private:
    std::string key_;
    Test evaluate_;
};

namespace HVBeaconQueryEvaluating {

// A count argument: leading white space, an optional sign and digits, saturating at the 64-bit limits; 0
// when there is no number.
std::int64_t integerValue(std::string_view text);
// An interval argument: the longest leading decimal number; 0 when there is none.
double doubleValue(std::string_view text);

// The calls of known functions, left to right, each a key followed by the shortest parenthesised text on
// one line; the search goes on after each call. Replacing a call by a digit starts or closes no other
// call, so these are the calls that repeated search-and-replace from the start would find.
struct CallMatch {
    std::size_t start = 0;
    std::size_t length = 0;
};
std::vector<CallMatch> findCalls(std::string_view text);

bool isOperand(char c);
bool isOperator(char c);
// "&" 2, "|" 1, anything else 0.
int precedence(char c);
bool evaluateOperandWithString(char operand);
bool evaluateWithLeftRight(char left, char right, char op);

// Infix (after the calls are replaced) to postfix; characters other than operands, operators and
// parentheses are dropped. A ")" without its "(" stops at the bottom of the stack.
std::string postfix(std::string_view infix);
// The value of a postfix text; an empty text, or one whose top is not "1", is false. An operator that finds
// fewer than two entries ends the evaluation with what is on top.
bool evaluate(std::string_view postfix);

} // namespace HVBeaconQueryEvaluating
