/*
 * Turns a format text and its arguments into a tree of nodes, evaluates that tree against a value
 * or object, and prints it back as text. Parser cuts the whole text into tokens first, then
 * descends from OR through AND and NOT to single comparisons, taking arguments in the order they
 * are met. Evaluation reduces both sides of a comparison to an Any by walking their key paths,
 * then compareOne decides. Variables bound by subqueries live in a map made for one evaluation.
 * Text operators compare folded forms, and FoldedPattern keeps a folded pattern to test against
 * many subjects.
 */
#include "Platform/Store/Predicate.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Store/Object.h"
#include "Platform/Store/PredicateTree.h"

#include "Platform/Foundation/TextFolding.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <regex>

namespace store {

using detail::Expr;
using detail::Modifier;
using detail::Op;
using detail::PredicateNode;

// ---- Text folding

std::string foldText(std::string_view text, bool caseInsensitive, bool diacriticInsensitive) {
    unsigned options =
        (caseInsensitive ? fnd::FoldCase : 0u) | (diacriticInsensitive ? fnd::FoldDiacritics : 0u);
    return fnd::fold(text, options);
}

namespace detail {

namespace {

// Decodes UTF-8 so that a wildcard counts characters and not bytes: "é" is two bytes but one
// entry. U8_NEXT moves i past what it read and gives a negative value for an ill-formed sequence,
// so the loop still advances.
std::vector<UChar32> codePoints(const std::string& s) {
    std::vector<UChar32> out;
    out.reserve(s.size());
    int32_t i = 0, n = static_cast<int32_t>(s.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(s.data(), i, n, c);
        out.push_back(c);
    }
    return out;
}

// "*" any run, "?" one character.
bool wildcardMatch(const std::vector<UChar32>& t, const std::vector<UChar32>& p) {
    size_t ti = 0, pi = 0, star = std::string::npos, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
            ++ti;
            ++pi;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ti;
        } else if (star != std::string::npos) {
            // A mismatch after a star lets that star swallow one more character and tries again
            // from there. With "abcbd" against "a*bd", the b at 1 matches but c is not d, so mark
            // moves to 2, then to 3, where "bd" fits. Going back to the latest star is enough,
            // since an earlier one could gain nothing more.
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up, so what remains of the pattern may only be stars, each matching an
    // empty run.
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

} // namespace

// Folds both sides on every call. Where one pattern meets many subjects, FoldedPattern saves
// folding the pattern again.
bool textOperation(Op op, unsigned options, std::string_view subjectIn, std::string_view patternIn) {
    bool ci = options & CaseInsensitive, di = options & DiacriticInsensitive;
    return foldedTextOperation(op, foldText(subjectIn, ci, di), foldText(patternIn, ci, di));
}

namespace {

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool asciiOnly(std::string_view text) {
    // Or-ed a word at a time by the compiler: most subjects are short and ASCII.
    unsigned char high = 0;
    for (unsigned char c : text)
        high |= c;
    // A byte of any multi-byte UTF-8 sequence has its high bit set, so one test of the combined
    // bits covers the whole text. An empty text counts as ASCII.
    return !(high & 0x80);
}

// Whether the ASCII `subject` at `at` holds `lower` (folded: ASCII in lower case, or never found) once
// lowered. In place: the global search compares every row it reads this way.
bool lowersTo(std::string_view subject, std::size_t at, std::string_view lower) {
    // There is no bounds check here: the caller must make sure that at + lower.size() does not
    // pass the end of the subject.
    for (std::size_t i = 0; i < lower.size(); ++i)
        if (asciiLower(subject[at + i]) != lower[i])
            return false;
    return true;
}

bool lowerHolds(std::string_view subject, std::string_view lower) {
    // Must come before the loop, whose last start position is a difference of unsigned sizes and
    // would wrap for a longer pattern.
    if (lower.size() > subject.size())
        return false;
    // An empty text is held by every subject, and lower[0] below needs at least one character.
    if (lower.empty())
        return true;
    // The first character in either case, then the rest.
    const char first = lower[0];
    const char upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
    // For "My Word" and "word" the last start is 7 - 4 = 3. There "W" equals the upper-case first
    // character, and lowersTo checks "ord" from position 4.
    for (std::size_t at = 0, last = subject.size() - lower.size(); at <= last; ++at)
        if ((subject[at] == first || subject[at] == upper) && lowersTo(subject, at + 1, lower.substr(1)))
            return true;
    return false;
}

} // namespace

bool FoldedPattern::matches(Op op, std::string_view subject) const {
    // "*word*" holds the word: LIKE is CONTAINS then.
    const std::string& pattern = op == Op::Like && likeWord ? *likeWord : text;
    // The operator and the pattern have to change together: likeWord has lost its stars and would
    // be wrong for LIKE, just as the starred text would be for CONTAINS.
    if (op == Op::Like && likeWord)
        op = Op::Contains;
    // The operators that the in-place comparison below can answer. The others, such as MATCHES or
    // a LIKE with inner wildcards, take the folding path even for an ASCII subject.
    const bool plain = op == Op::Contains || op == Op::BeginsWith || op == Op::EndsWith || op == Op::Equal ||
                       op == Op::NotEqual;
    // An ASCII subject folds to itself, or to its lower case: it is compared here, without the folding.
    if (!plain || !asciiOnly(subject))
        return foldedTextOperation(
            op, foldText(subject, options & CaseInsensitive, options & DiacriticInsensitive), pattern);
    // Only case matters from here on, because ASCII characters carry no diacritics to strip.
    const bool lower = options & CaseInsensitive;
    // Whether the subject holds the pattern from `from`, where it fits.
    auto holdsAt = [&](std::size_t from) {
        return lower ? lowersTo(subject, from, pattern) : subject.compare(from, pattern.size(), pattern) == 0;
    };
    // Guards the position arithmetic of the prefix and suffix cases: without it, subject.size() -
    // pattern.size() would wrap for a pattern longer than the subject.
    const bool fits = pattern.size() <= subject.size();
    switch (op) {
    case Op::Equal:
        return pattern.size() == subject.size() && holdsAt(0);
    case Op::NotEqual:
        // The size test short-circuits, so holdsAt runs only when both have the same length.
        return pattern.size() != subject.size() || !holdsAt(0);
    case Op::BeginsWith:
        return fits && holdsAt(0);
    case Op::EndsWith:
        return fits && holdsAt(subject.size() - pattern.size());
    // Only CONTAINS arrives here, either as written or made from a LIKE above.
    default:
        return lower ? lowerHolds(subject, pattern) : subject.find(pattern) != std::string_view::npos;
    }
}

// Folds the pattern once, with the options that matches later applies to each subject; the two
// must agree for the comparison to mean anything.
FoldedPattern::FoldedPattern(unsigned options, std::string_view pattern)
    : text(foldText(pattern, options & CaseInsensitive, options & DiacriticInsensitive)), options(options) {
    // Recognises a pattern with one star at each end and no wildcard between. In "*word*" the
    // search from 1 finds the star at 5, which is size - 1, so likeWord becomes "word". In "*a?b*"
    // it finds the "?" at 2, and the pattern stays a true LIKE. "**" gives an empty word, which
    // every subject contains.
    if (text.size() >= 2 && text.front() == '*' && text.back() == '*' &&
        text.find_first_of("*?", 1) == text.size() - 1)
        likeWord = text.substr(1, text.size() - 2);
}

// Expects both texts already folded with the same options, as it applies none itself.
bool foldedTextOperation(Op op, const std::string& subject, const std::string& pattern) {
    switch (op) {
    case Op::Equal:
        return subject == pattern;
    case Op::NotEqual:
        return subject != pattern;
    case Op::Contains:
        return subject.find(pattern) != std::string::npos;
    case Op::In:
        // The roles are swapped against CONTAINS: here the subject is looked for inside the
        // pattern.
        return pattern.find(subject) != std::string::npos;
    case Op::BeginsWith:
        // compare clips its range to the subject's length, so a subject shorter than the pattern
        // simply compares as different.
        return subject.compare(0, pattern.size(), pattern) == 0 && subject.size() >= pattern.size();
    case Op::EndsWith:
        return subject.size() >= pattern.size() &&
               subject.compare(subject.size() - pattern.size(), pattern.size(), pattern) == 0;
    case Op::Like:
        return wildcardMatch(codePoints(subject), codePoints(pattern));
    case Op::Matches: {
        try {
            // The expression has to match the whole subject, not a part of it, and it is compiled
            // anew on each call. A malformed expression makes the comparison false instead of
            // letting the exception out of an evaluation.
            return std::regex_match(subject, std::regex(pattern));
        } catch (const std::regex_error&) {
            return false;
        }
    }
    // Orderings and BETWEEN are not text operations; relate handles them on the values.
    default:
        return false;
    }
}

} // namespace detail

// ---- Values

namespace {

// Accepts a text only if all of it is one number: "12" gives 12, while "12a" and " 12" give
// nothing, because from_chars neither skips spaces nor reports leftovers as an error.
std::optional<double> numberFromText(std::string_view s) {
    if (s.empty())
        return std::nullopt;
    double d = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return d;
}

// Dates count as numbers through their seconds, so a date can be compared with a plain number.
bool numeric(const fnd::Value& v) {
    return v.isNumber() || v.isDate();
}

double asNumber(const fnd::Value& v) {
    return v.isDate() ? v.asDate().seconds : v.asReal();
}

// Orders unlike kinds, so that sorting mixed values has a definite result: null, then numbers and
// dates, text, data, other values, objects and lists. An empty object pointer ranks with null.
// compareWith relies on 5 and 6 meaning objects and lists.
int rank(const Any& a) {
    if (a.isObject())
        return a.object() ? 5 : 0;
    if (a.isList())
        return 6;
    const auto& v = a.value();
    if (v.isNull())
        return 0;
    if (numeric(v))
        return 1;
    if (v.isText())
        return 2;
    if (v.isData())
        return 3;
    return 4;
}

int sign(double d) {
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

int compareValues(const fnd::Value& a, const fnd::Value& b, bool ci) {
    if (numeric(a) && numeric(b)) {
        // Whole numbers are compared as integers, because a double cannot tell neighbours beyond
        // 2^53 apart: 9007199254740992 and 9007199254740993 would come out equal.
        if ((a.isInteger() || a.isBool()) && (b.isInteger() || b.isBool())) {
            auto x = a.asInt(), y = b.asInt();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        return sign(asNumber(a) - asNumber(b));
    }
    if (a.isText() && b.isText()) {
        int c = ci ? foldText(a.asText(), true, false).compare(foldText(b.asText(), true, false))
                   : a.asText().compare(b.asText());
        // Reduced to -1, 0 or 1, as std::string's compare promises no more than a sign.
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.isData() && b.isData()) {
        const auto &x = a.asData(), &y = b.asData();
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end())   ? -1
               : std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end()) ? 1
                                                                                      : 0;
    }
    // Values without an order of their own, such as two nulls or two dictionaries, tie. A result
    // of 0 therefore does not prove that they are equal.
    return 0;
}

int compareWith(const Any& a, const Any& b, bool ci) {
    int ra = rank(a), rb = rank(b);
    // Unlike kinds are settled by rank alone, so the number 100 comes before the text "1" here.
    // relate, which serves the predicate operators, reads such a text as a number instead.
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 5) {
        const auto &x = a.object()->objectID(), &y = b.object()->objectID();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (ra == 6) {
        // Lists compare item by item, and the first difference decides. If one runs out first, the
        // shorter is smaller: {1, 2} comes before {1, 2, 0}.
        const auto &x = a.list(), &y = b.list();
        for (size_t i = 0; i < std::min(x.size(), y.size()); ++i)
            if (int c = compareWith(x[i], y[i], ci))
                return c;
        return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
    // An empty object pointer may meet a null value here, both with rank 0; value() gives null for
    // the pointer, so the two tie.
    return compareValues(a.value(), b.value(), ci);
}

} // namespace

int compareAny(const Any& a, const Any& b) {
    return compareWith(a, b, false);
}

int compareAnyCaseInsensitive(const Any& a, const Any& b) {
    return compareWith(a, b, true);
}

bool Any::isNull() const {
    if (isObject())
        return object() == nullptr;
    if (isValue())
        return value().isNull();
    // A list is not null, even when it is empty.
    return false;
}

// Gives the shared null value for an object or a list, so callers may ask for the value without
// testing the kind first. object() and list() behave alike, returning a static empty result by
// reference.
const fnd::Value& Any::value() const {
    if (auto* v = std::get_if<fnd::Value>(&data_))
        return *v;
    return fnd::Value::null();
}

const ObjectPtr& Any::object() const {
    static const ObjectPtr none;
    if (auto* o = std::get_if<ObjectPtr>(&data_))
        return *o;
    return none;
}

const std::vector<Any>& Any::list() const {
    static const std::vector<Any> empty;
    if (auto* l = std::get_if<std::shared_ptr<const std::vector<Any>>>(&data_))
        return **l;
    return empty;
}

bool operator==(const Any& a, const Any& b) {
    // Across kinds only null equals null, as with an empty object pointer and a null value.
    if (a.kind() != b.kind())
        return a.isNull() && b.isNull();
    switch (a.kind()) {
    case Any::Kind::Value:
        return a.value() == b.value();
    case Any::Kind::Object:
        if (!a.object() || !b.object())
            return a.object() == b.object();
        // Two instances that stand for the same stored row are equal, even if they are different
        // objects in memory.
        return a.object() == b.object() || a.object()->objectID() == b.object()->objectID();
    case Any::Kind::List:
        return a.list() == b.list();
    }
    return false;
}

// ---- Parsing

namespace {

enum class Tok { End, Ident, Number, String, Arg, Op, Punct };

// One lexical unit. text also keeps the spelling used in error messages, and number is set for
// number tokens alone.
struct Token {
    Tok kind = Tok::End;
    std::string text; // identifier, operator, punctuation, string contents
    // The conversion letter after folding its relatives together: i, u and x become 'd', g and e
    // become 'f'.
    char argKind = 0; // '@', 'K', 'd', 'f', 's'
    fnd::Value number;
};

// "@" opens collection operators such as "@count", and "#" marks a key spelled like a reserved
// word. Both are allowed only in front. Bytes from 0x80 up are let through, so that names in UTF-8
// stay in one piece.
bool isIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool isIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Used for matching keywords, which may be written in either case; keys themselves keep their
// spelling.
std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A recursive-descent parser with one method for each level of binding, from parseOr, the loosest,
// to parseBase. It borrows the text and the arguments, so both must outlive it. Once a method
// reports failure, its callers return at once, and the message waits in error_.
class Parser {
public:
    Parser(std::string_view text, const std::vector<Any>& args) : text_(text), args_(args) {}

    // error must not be null. It is written only when the result is null.
    std::shared_ptr<const PredicateNode> run(std::string* error) {
        if (!lex()) {
            *error = error_;
            return nullptr;
        }
        auto node = parseOr();
        // A complete predicate may still be followed by something: in "a == 1 b" the comparison
        // parses, and the "b" left over is refused here.
        if (node && peek().kind != Tok::End)
            fail("unexpected \"" + peek().text + "\"");
        // The message is tested, not just the node, because an unknown comparison option records a
        // failure while parsing goes on.
        if (!error_.empty()) {
            *error = error_;
            return nullptr;
        }
        return node;
    }

private:
    bool fail(std::string message) {
        // Keeps the first message, which lies closest to the cause; later ones are often its
        // consequences. Returning false lets callers write "return fail(...)".
        if (error_.empty())
            error_ = std::move(message);
        return false;
    }

    bool lex() {
        size_t i = 0;
        while (i < text_.size()) {
            char c = text_[i];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
                continue;
            }
            Token t;
            if (c == '%') {
                size_t j = i + 1;
                // Length modifiers are skipped, since arguments arrive as Any and carry their own
                // type: "%lld" is read as 'd'.
                while (j < text_.size() && (text_[j] == 'l' || text_[j] == 'h' || text_[j] == 'q'))
                    ++j;
                if (j >= text_.size())
                    return fail("a format ends after %");
                char k = text_[j];
                if (k == '@' || k == 'K') {
                    t.argKind = k;
                } else if (k == 'd' || k == 'i' || k == 'u' || k == 'x') {
                    t.argKind = 'd';
                } else if (k == 'f' || k == 'g' || k == 'e') {
                    t.argKind = 'f';
                } else if (k == 's') {
                    t.argKind = 's';
                } else {
                    return fail(std::string("unknown format %") + k);
                }
                t.kind = Tok::Arg;
                // Keeps the whole specifier, so that a message can say "%lld needs a number".
                t.text = std::string(text_.substr(i, j + 1 - i));
                i = j + 1;
            } else if (c == '"' || c == '\'') {
                size_t j = i + 1;
                std::string s;
                while (j < text_.size() && text_[j] != c) {
                    // A backslash makes the next character literal, the closing quote included.
                    // There are no special escapes: "\n" in the text yields the letter n.
                    if (text_[j] == '\\' && j + 1 < text_.size())
                        ++j;
                    s += text_[j++];
                }
                if (j >= text_.size())
                    return fail("an unterminated quoted text");
                t.kind = Tok::String;
                t.text = std::move(s);
                i = j + 1;
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       (c == '-' && i + 1 < text_.size() &&
                        std::isdigit(static_cast<unsigned char>(text_[i + 1])) &&
                        (tokens_.empty() || tokens_.back().kind == Tok::Op ||
                         tokens_.back().kind == Tok::Punct))) {
                // A minus sign belongs to the number only at the start of the text or after an
                // operator or punctuation, where no left operand can stand: "a == -5" gives the
                // number -5.
                size_t j = i + 1;
                bool real = false;
                while (j < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[j])) ||
                                            text_[j] == '.' || text_[j] == 'e' || text_[j] == 'E')) {
                    real = real || !std::isdigit(static_cast<unsigned char>(text_[j]));
                    ++j;
                }
                std::string s(text_.substr(i, j - i));
                t.kind = Tok::Number;
                t.text = s;
                // "12" stays an integer and "12.0" becomes a real. The difference matters later:
                // an index in brackets has to be an integer, and a sum stays whole only without
                // reals.
                if (real) {
                    t.number = fnd::Value(std::strtod(s.c_str(), nullptr));
                } else {
                    std::int64_t v = 0;
                    std::from_chars(s.data(), s.data() + s.size(), v);
                    t.number = fnd::Value(v);
                }
                i = j;
            } else if (isIdentStart(c)) {
                size_t j = i + 1;
                while (j < text_.size() && isIdentChar(text_[j]))
                    ++j;
                t.kind = Tok::Ident;
                t.text = std::string(text_.substr(i, j - i));
                i = j;
            } else if (c == '$') {
                size_t j = i + 1;
                while (j < text_.size() && isIdentChar(text_[j]))
                    ++j;
                // The token keeps its "$". A lone "$" passes here and is refused by parseBase and
                // by SUBQUERY, which both ask for at least one character of name.
                t.kind = Tok::Punct;
                t.text = std::string(text_.substr(i, j - i));
                i = j;
            } else {
                // The two-character operators have to precede those of one character; otherwise
                // "<=" would be read as "<" followed by "=".
                static const char* ops[] = {"==", "!=", "<>", "<=", "=<", ">=", "=>",
                                            "&&", "||", "=",  "<",  ">",  "!"};
                bool matched = false;
                for (const char* op : ops) {
                    size_t n = std::strlen(op);
                    if (text_.substr(i, n) == op) {
                        t.kind = Tok::Op;
                        t.text = op;
                        i += n;
                        matched = true;
                        break;
                    }
                }
                if (!matched) {
                    if (std::strchr("(){},.[]", c) == nullptr)
                        return fail(std::string("unexpected character ") + c);
                    t.kind = Tok::Punct;
                    t.text = std::string(1, c);
                    ++i;
                }
            }
            tokens_.push_back(std::move(t));
        }
        return true;
    }

    // Past the last token it returns one of kind End, so the grammar methods can look ahead
    // without checking bounds.
    const Token& peek(size_t ahead = 0) const {
        static const Token end;
        return pos_ + ahead < tokens_.size() ? tokens_[pos_ + ahead] : end;
    }
    // Returns a copy and stays at the end once there, so repeated calls keep giving an End token.
    Token next() { return pos_ < tokens_.size() ? tokens_[pos_++] : Token(); }
    bool isWord(const Token& t, const char* word) const {
        // Only identifiers can be keywords: the quoted text "AND" is a String token and stays an
        // operand.
        return t.kind == Tok::Ident && upper(t.text) == word;
    }
    bool acceptWord(const char* word) {
        if (isWord(peek(), word)) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool accept(Tok kind, const char* text) {
        if (peek().kind == kind && peek().text == text) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool expect(Tok kind, const char* text) {
        if (accept(kind, text))
            return true;
        return fail(std::string("expected \"") + text + "\"");
    }

    // Hands out the arguments strictly in order. Tokens are parsed from left to right, so the
    // first specifier in the text gets the first argument.
    const Any* takeArg() {
        if (argIndex_ >= args_.size()) {
            fail("more format arguments than given");
            return nullptr;
        }
        return &args_[argIndex_++];
    }

    static std::shared_ptr<PredicateNode> make(PredicateNode::Kind kind) {
        auto n = std::make_shared<PredicateNode>();
        n->kind = kind;
        return n;
    }

    std::shared_ptr<const PredicateNode> parseOr() {
        auto left = parseAnd();
        // Builds to the left: "a OR b OR c" becomes (a OR b) OR c. Each operand comes from
        // parseAnd, so AND binds tighter, and "a OR b AND c" keeps b and c together.
        while (left && (acceptWord("OR") || accept(Tok::Op, "||"))) {
            auto right = parseAnd();
            if (!right)
                return nullptr;
            auto n = make(PredicateNode::Kind::Or);
            n->children = {left, right};
            left = n;
        }
        return left;
    }

    std::shared_ptr<const PredicateNode> parseAnd() {
        auto left = parseNot();
        while (left && (acceptWord("AND") || accept(Tok::Op, "&&"))) {
            auto right = parseNot();
            if (!right)
                return nullptr;
            auto n = make(PredicateNode::Kind::And);
            n->children = {left, right};
            left = n;
        }
        return left;
    }

    std::shared_ptr<const PredicateNode> parseNot() {
        if (acceptWord("NOT") || accept(Tok::Op, "!")) {
            // Calls itself for the operand, which admits repeated NOTs, and never reaches AND:
            // "NOT a == 1 AND b == 2" negates only the first comparison.
            auto inner = parseNot();
            if (!inner)
                return nullptr;
            auto n = make(PredicateNode::Kind::Not);
            n->children = {inner};
            return n;
        }
        return parsePrimary();
    }

    std::shared_ptr<const PredicateNode> parsePrimary() {
        // A parenthesis here groups predicates, not operands: "(a) == 1" fails, because the inside
        // has to be a complete predicate itself.
        if (accept(Tok::Punct, "(")) {
            auto inner = parseOr();
            if (!inner || !expect(Tok::Punct, ")"))
                return nullptr;
            return inner;
        }
        if (acceptWord("TRUEPREDICATE"))
            return make(PredicateNode::Kind::True);
        if (acceptWord("FALSEPREDICATE"))
            return make(PredicateNode::Kind::False);
        return parseComparison();
    }

    std::shared_ptr<const PredicateNode> parseComparison() {
        auto n = make(PredicateNode::Kind::Comparison);
        // The quantifier applies to the left side. Without one the node keeps the modifier it was
        // made with.
        if (acceptWord("ANY") || acceptWord("SOME"))
            n->modifier = Modifier::Any;
        else if (acceptWord("ALL"))
            n->modifier = Modifier::All;
        else if (acceptWord("NONE"))
            n->modifier = Modifier::None;
        if (!parseExpr(n->lhs))
            return nullptr;
        // The reference stays valid after pos_ moves on, because tokens_ no longer changes once
        // lexing is done.
        const Token& t = peek();
        bool negate = false;
        if (t.kind == Tok::Op) {
            static const std::map<std::string, Op> ops = {{"==", Op::Equal},        {"=", Op::Equal},
                                                          {"!=", Op::NotEqual},     {"<>", Op::NotEqual},
                                                          {"<", Op::Less},          {"<=", Op::LessEqual},
                                                          {"=<", Op::LessEqual},    {">", Op::Greater},
                                                          {">=", Op::GreaterEqual}, {"=>", Op::GreaterEqual}};
            auto it = ops.find(t.text);
            // The lexer's "!", "&&" and "||" are operators too, but they compare nothing and end
            // up here.
            if (it == ops.end()) {
                fail("expected a comparison at \"" + t.text + "\"");
                return nullptr;
            }
            n->op = it->second;
            ++pos_;
        } else if (t.kind == Tok::Ident) {
            static const std::map<std::string, Op> words = {{"IN", Op::In},
                                                            {"CONTAINS", Op::Contains},
                                                            {"BEGINSWITH", Op::BeginsWith},
                                                            {"ENDSWITH", Op::EndsWith},
                                                            {"LIKE", Op::Like},
                                                            {"MATCHES", Op::Matches},
                                                            {"BETWEEN", Op::Between}};
            auto it = words.find(upper(t.text));
            if (it == words.end()) {
                fail("expected a comparison at \"" + t.text + "\"");
                return nullptr;
            }
            n->op = it->second;
            ++pos_;
        } else {
            fail(t.kind == Tok::End ? "a comparison is missing its operator" : "expected a comparison");
            return nullptr;
        }
        (void)negate;
        // A bracket straight after the operator holds options, as in "CONTAINS[cd]"; one after an
        // operand is an index and was already consumed by parseExpr.
        if (accept(Tok::Punct, "[")) {
            Token opt = next();
            if (opt.kind != Tok::Ident) {
                fail("expected comparison options");
                return nullptr;
            }
            // c and d may come in either order and either case. n and l are accepted without
            // effect. Another letter records an error, on which run gives up at the end.
            for (char c : opt.text) {
                if (c == 'c' || c == 'C')
                    n->options |= detail::CaseInsensitive;
                else if (c == 'd' || c == 'D')
                    n->options |= detail::DiacriticInsensitive;
                else if (c != 'n' && c != 'l')
                    fail("unknown comparison option");
            }
            if (!expect(Tok::Punct, "]"))
                return nullptr;
        }
        if (!parseExpr(n->rhs))
            return nullptr;
        return n;
    }

    bool parseExpr(Expr& e) {
        if (!parseBase(e))
            return false;
        // Collects any number of steps after the base: "a.b[0].@count" leaves the path a, b, #0,
        // @count.
        for (;;) {
            if (accept(Tok::Punct, ".")) {
                Token key = next();
                if (key.kind == Tok::Arg && key.argKind == 'K') {
                    if (!appendKeyArg(e))
                        return false;
                    continue;
                }
                if (key.kind != Tok::Ident)
                    return fail("expected a key after \".\"");
                appendKey(e, key.text);
            } else if (accept(Tok::Punct, "[")) {
                Token index = next();
                // Bracketed indexes become path keys that aggregate understands: [SIZE] turns into
                // "@count", [FIRST] into "#first" and [2] into "#2".
                std::string word = upper(index.text);
                if (index.kind == Tok::Ident && word == "SIZE")
                    e.path.push_back("@count");
                else if (index.kind == Tok::Ident && word == "FIRST")
                    e.path.push_back("#first");
                else if (index.kind == Tok::Ident && word == "LAST")
                    e.path.push_back("#last");
                else if (index.kind == Tok::Number && index.number.isInteger())
                    e.path.push_back("#" + index.text);
                else
                    return fail("expected an index");
                if (!expect(Tok::Punct, "]"))
                    return false;
            } else {
                return true;
            }
        }
    }

    static void appendKey(Expr& e, const std::string& name) {
        std::string key = name;
        // "#" has served its purpose once the word has passed as a key: "#any" is stored as "any".
        // Dropping it also keeps such a key apart from the index keys, which start with "#".
        if (!key.empty() && key[0] == '#')
            key.erase(0, 1);
        // Within a path SELF means the value already reached, so it adds no step.
        if (upper(key) == "SELF" && !e.path.empty())
            return;
        e.path.push_back(std::move(key));
    }

    bool appendKeyArg(Expr& e) {
        const Any* arg = takeArg();
        if (!arg)
            return false;
        if (!arg->isValue() || !arg->value().isText() || arg->value().asText().empty())
            return fail("%K needs a key text");
        const std::string_view path = arg->value().asText();
        size_t start = 0;
        // Splits "a.b" into the keys a and b. The loop runs up to and including path.size(), so
        // that a trailing dot is noticed: "a." leaves an empty last part, which is refused like
        // the gap in "a..b".
        while (start <= path.size()) {
            size_t dot = path.find('.', start);
            std::string part(
                path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
            if (part.empty())
                return fail("%K has an empty key");
            // Parts are stored as given, without the check for reserved words, so a key that
            // collides with a keyword can be passed this way too.
            if (upper(part) != "SELF")
                e.path.push_back(part);
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        return true;
    }

    bool parseBase(Expr& e) {
        Token t = next();
        switch (t.kind) {
        case Tok::End:
            return fail("the predicate ends too early");
        case Tok::Number:
            e.base = Expr::Base::Constant;
            e.constant = Any(t.number);
            return true;
        case Tok::String:
            e.base = Expr::Base::Constant;
            e.constant = Any(fnd::Value(t.text));
            return true;
        case Tok::Arg: {
            if (t.argKind == 'K') {
                // %K names a property of the subject, unlike the other specifiers, which supply a
                // constant.
                e.base = Expr::Base::Self;
                return appendKeyArg(e);
            }
            const Any* arg = takeArg();
            if (!arg)
                return false;
            e.base = Expr::Base::Constant;
            // %d and %f convert the argument to an integer or a real and refuse anything but a
            // number; the error repeats the specifier as it was written.
            if (t.argKind == 'd') {
                if (!arg->isValue() || !arg->value().isNumber())
                    return fail(t.text + " needs a number");
                e.constant = Any(fnd::Value(arg->value().asInt()));
            } else if (t.argKind == 'f') {
                if (!arg->isValue() || !arg->value().isNumber())
                    return fail(t.text + " needs a number");
                e.constant = Any(fnd::Value(arg->value().asReal()));
            } else {
                // %@ and %s take the argument unchanged, whatever it is, so a list for IN or an
                // object can be passed here.
                e.constant = *arg;
            }
            return true;
        }
        case Tok::Punct:
            if (t.text == "{") {
                e.base = Expr::Base::Aggregate;
                // Tested before the loop, which expects at least one item: "{}" is a valid empty
                // list.
                if (accept(Tok::Punct, "}"))
                    return true;
                do {
                    // Items are full expressions, so braces may hold keys, arguments or further
                    // braces, evaluated anew for each subject.
                    auto item = std::make_shared<Expr>();
                    if (!parseExpr(*item))
                        return false;
                    e.items.push_back(item);
                } while (accept(Tok::Punct, ","));
                return expect(Tok::Punct, "}");
            }
            if (t.text.size() > 1 && t.text[0] == '$') {
                e.base = Expr::Base::Variable;
                e.variable = t.text.substr(1);
                return true;
            }
            return fail("unexpected \"" + t.text + "\"");
        case Tok::Op:
            return fail("unexpected \"" + t.text + "\"");
        case Tok::Ident:
            break;
        }
        std::string word = upper(t.text);
        if (word == "NIL" || word == "NULL") {
            e.base = Expr::Base::Constant;
            return true;
        }
        if (word == "YES" || word == "TRUE" || word == "NO" || word == "FALSE") {
            e.base = Expr::Base::Constant;
            e.constant = Any(fnd::Value(word == "YES" || word == "TRUE"));
            return true;
        }
        if (word == "SELF") {
            e.base = Expr::Base::Self;
            return true;
        }
        if (word == "SUBQUERY") {
            e.base = Expr::Base::Subquery;
            auto collection = std::make_shared<Expr>();
            if (!expect(Tok::Punct, "(") || !parseExpr(*collection) || !expect(Tok::Punct, ","))
                return false;
            Token var = next();
            if (var.kind != Tok::Punct || var.text.size() < 2 || var.text[0] != '$')
                return fail("SUBQUERY needs a $variable");
            e.variable = var.text.substr(1);
            if (!expect(Tok::Punct, ","))
                return false;
            // The collection is stored as items[0] and the condition in subquery; evaluateExpr and
            // describeExpr depend on this layout.
            e.items.push_back(collection);
            e.subquery = parseOr();
            return e.subquery && expect(Tok::Punct, ")");
        }
        static const char* reserved[] = {"AND",        "OR",       "NOT",  "IN",      "CONTAINS",
                                         "BEGINSWITH", "ENDSWITH", "LIKE", "MATCHES", "BETWEEN",
                                         "ANY",        "ALL",      "NONE", "SOME",    "FUNCTION"};
        // Keywords are refused as bare keys, so that a missing operand, as in "a == AND b == 1",
        // is reported where it occurs. Writing "#and" names such a key: the word then starts with
        // "#" and matches none of these.
        for (const char* r : reserved)
            if (word == r)
                return fail("unexpected \"" + t.text + "\"");
        // Any other word is a key of the subject, so "name" means the same as "SELF.name".
        e.base = Expr::Base::Self;
        appendKey(e, t.text);
        return true;
    }

    std::string_view text_;
    const std::vector<Any>& args_;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
    size_t argIndex_ = 0;
    // The first failure, empty as long as there was none.
    std::string error_;
};

// ---- Evaluation

using Bindings = std::map<std::string, Any, std::less<>>;

std::size_t utf16Length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        // Counts the first byte of each character by leaving out continuation bytes (10xxxxxx). A
        // four-byte sequence adds a second unit: U+1F600, bytes F0 9F 98 80, counts as 2, while
        // "é", C3 A9, counts as 1.
        if ((c & 0xC0) != 0x80)
            ++n;
        if ((c & 0xF8) == 0xF0)
            ++n; // a surrogate pair
    }
    return n;
}

// Answers the keys that concern a collection as a whole. Positions that do not exist, and keys it
// does not know, give null.
Any aggregate(const std::string& key, const std::vector<Any>& items) {
    if (key == "@count")
        return Any(fnd::Value(static_cast<std::int64_t>(items.size())));
    if (key == "#first")
        return items.empty() ? Any() : items.front();
    if (key == "#last")
        return items.empty() ? Any() : items.back();
    if (key.size() > 1 && key[0] == '#') {
        // strtoull turns "-1" into the largest value, so a negative index fails the range test
        // like one that is too large and gives null.
        size_t i = std::strtoull(key.c_str() + 1, nullptr, 10);
        return i < items.size() ? items[i] : Any();
    }
    if (key == "@sum" || key == "@avg") {
        double sum = 0;
        bool real = false;
        std::int64_t isum = 0;
        // Sums both ways in one pass, since only the end shows whether a real was among the items:
        // {1, 2} gives the integer 3, {1, 2.5} the real 3.5.
        for (const auto& it : items) {
            sum += it.value().asReal();
            isum += it.value().asInt();
            real = real || it.value().isReal();
        }
        // The average is a real even for integers, 1.5 for {1, 2}. Of no items it is null, whereas
        // their sum is 0.
        if (key == "@avg")
            return items.empty() ? Any() : Any(fnd::Value(sum / static_cast<double>(items.size())));
        return real ? Any(fnd::Value(sum)) : Any(fnd::Value(isum));
    }
    if (key == "@min" || key == "@max") {
        const Any* best = nullptr;
        // Only a strictly better item replaces the best, so the first of equals is kept. Mixed
        // kinds are ordered by rank, through compareAny.
        for (const auto& it : items)
            if (!best || (key == "@min" ? compareAny(it, *best) < 0 : compareAny(it, *best) > 0))
                best = &it;
        return best ? *best : Any();
    }
    return Any();
}

Any valueForKey(const Any& subject, const std::string& key);

void appendFlattened(std::vector<Any>& out, const Any& v) {
    // Splices lists in, so that a key followed through two to-many steps yields one flat list.
    // Nulls are dropped: of three objects, one without a name, "name" gives two items, and a
    // following "@count" gives 2.
    if (v.isList())
        out.insert(out.end(), v.list().begin(), v.list().end());
    else if (!v.isNull())
        out.push_back(v);
}

Any valueForKey(const Any& subject, const std::string& key) {
    bool special = !key.empty() && (key[0] == '@' || key[0] == '#');
    switch (subject.kind()) {
    case Any::Kind::Object:
        if (!subject.object())
            return Any();
        return subject.object()->value(key);
    case Any::Kind::List: {
        // "@" and "#" keys address the list itself; an ordinary key is looked up in each item and
        // the results are gathered.
        if (special)
            return aggregate(key, subject.list());
        std::vector<Any> out;
        out.reserve(subject.list().size());
        for (const auto& item : subject.list())
            appendFlattened(out, valueForKey(item, key));
        return Any(std::move(out));
    }
    case Any::Kind::Value:
        break;
    }
    const auto& v = subject.value();
    if (v.isArray()) {
        // An array value is turned into a list and sent through again, so it obeys the list rules
        // above.
        std::vector<Any> items(v.asArray().begin(), v.asArray().end());
        return valueForKey(Any(std::move(items)), key);
    }
    if (v.isDictionary()) {
        // Tested before the lookup, so "@count" gives the number of entries even if a key has that
        // name.
        if (key == "@count")
            return Any(fnd::Value(static_cast<std::int64_t>(v.size())));
        return Any(v[key]);
    }
    if (v.isText() && (key == "length" || key == "@count"))
        return Any(fnd::Value(static_cast<std::int64_t>(utf16Length(v.asText()))));
    return Any();
}

bool evaluateNode(const PredicateNode& node, const Any& subject, Bindings& vars);

Any evaluateExpr(const Expr& e, const Any& subject, Bindings& vars) {
    Any current;
    switch (e.base) {
    case Expr::Base::Self:
        current = subject;
        break;
    case Expr::Base::Constant:
        current = e.constant;
        break;
    case Expr::Base::Variable: {
        // An unbound variable is no error: current stays null, and the comparison proceeds with
        // that.
        auto it = vars.find(e.variable);
        if (it != vars.end())
            current = it->second;
        break;
    }
    case Expr::Base::Aggregate: {
        std::vector<Any> items;
        for (const auto& item : e.items)
            items.push_back(evaluateExpr(*item, subject, vars));
        current = Any(std::move(items));
        break;
    }
    case Expr::Base::Subquery: {
        Any collection = evaluateExpr(*e.items[0], subject, vars);
        std::vector<Any> kept;
        // A single value is treated as a collection of one. If it is null, the loop below skips it
        // and the result is empty.
        std::vector<Any> items = collection.isList() ? collection.list() : std::vector<Any>{collection};
        if (collection.isValue() && collection.value().isArray())
            items.assign(collection.value().asArray().begin(), collection.value().asArray().end());
        Any saved;
        // A nested subquery may use the same variable name. The outer binding is put aside and
        // restored afterwards, so the rest of the outer condition still sees its own item.
        auto it = vars.find(e.variable);
        bool had = it != vars.end();
        if (had)
            saved = it->second;
        for (const auto& item : items) {
            if (item.isNull())
                continue;
            vars[e.variable] = item;
            // The condition runs against the outer subject, with the item reachable only through
            // the variable: in "$i.price > limit", limit is read from the subject.
            if (evaluateNode(*e.subquery, subject, vars))
                kept.push_back(item);
        }
        if (had)
            vars[e.variable] = saved;
        else
            vars.erase(e.variable);
        current = Any(std::move(kept));
        break;
    }
    }
    // Keys apply to whatever the base produced, which is how "SUBQUERY(...).@count" counts the
    // items kept.
    for (const auto& key : e.path)
        current = valueForKey(current, key);
    return current;
}

// Numbers compare with texts that hold a number ("12" equals 12), so identifiers match in either form.
std::optional<int> relate(const Any& a, const Any& b, unsigned options) {
    // No result means "cannot be ordered", which differs from unequal. Two nulls are not ordered
    // either, so "<=" is false for them; equalAny deals with null before it comes here.
    if (a.isNull() || b.isNull())
        return std::nullopt;
    if (a.isObject() || b.isObject()) {
        // Equality is asked first because it goes by identity; only different objects are put in
        // order.
        if (a.isObject() && b.isObject())
            return a == b ? 0 : compareAny(a, b);
        return std::nullopt;
    }
    if (a.isList() || b.isList())
        return std::nullopt;
    const auto &x = a.value(), &y = b.value();
    if (numeric(x) && numeric(y))
        return compareValues(x, y, false);
    if (x.isText() && y.isText()) {
        // Without options the texts are compared as they are, which spares folding two copies.
        if (options == 0)
            return compareValues(x, y, false);
        auto fx =
            foldText(x.asText(), options & detail::CaseInsensitive, options & detail::DiacriticInsensitive);
        auto fy =
            foldText(y.asText(), options & detail::CaseInsensitive, options & detail::DiacriticInsensitive);
        int c = fx.compare(fy);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (numeric(x) && y.isText()) {
        // 12 against "12.0" gives 0, and against "abc" there is no relation at all, so both "<"
        // and ">" are false.
        if (auto d = numberFromText(y.asText()))
            return sign(asNumber(x) - *d);
        return std::nullopt;
    }
    if (x.isText() && numeric(y)) {
        if (auto d = numberFromText(x.asText()))
            return sign(*d - asNumber(y));
        return std::nullopt;
    }
    if (x.isData() && y.isData())
        return compareValues(x, y, false);
    // The remaining kinds, such as arrays or a text against data, have no order: they are either
    // equal or unrelated.
    if (x == y)
        return 0;
    return std::nullopt;
}

bool equalAny(const Any& a, const Any& b, unsigned options) {
    // Null equals only null.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.isList() && b.isList()) {
        if (a.list().size() != b.list().size())
            return false;
        // Lists are equal with the same items in the same order, each compared under the same
        // options, so folding reaches into them.
        for (size_t i = 0; i < a.list().size(); ++i)
            if (!equalAny(a.list()[i], b.list()[i], options))
                return false;
        return true;
    }
    auto r = relate(a, b, options);
    if (r)
        return *r == 0;
    // Unrelated sides can only be equal as plain values; an object or a list on either side ends
    // in false.
    return a.isValue() && b.isValue() && a.value() == b.value();
}

std::vector<Any> elements(const Any& v) {
    if (v.isList())
        return v.list();
    if (v.isValue() && v.value().isArray())
        return std::vector<Any>(v.value().asArray().begin(), v.value().asArray().end());
    if (v.isValue() && v.value().isDictionary()) {
        std::vector<Any> out;
        // A dictionary contributes its values, not its keys, to IN, CONTAINS and the quantifiers.
        for (const auto& [k, item] : v.value().asDictionary())
            out.emplace_back(item);
        return out;
    }
    // A single value has no elements, so callers either test isCollection first or wrap the value
    // in a list.
    return {};
}

bool isCollection(const Any& v) {
    return v.isList() || (v.isValue() && (v.value().isArray() || v.value().isDictionary()));
}

bool compareOne(Op op, unsigned options, const Any& l, const Any& r) {
    switch (op) {
    case Op::Equal:
        return equalAny(l, r, options);
    case Op::NotEqual:
        // The exact opposite of Equal, so null != 5 is true.
        return !equalAny(l, r, options);
    case Op::Less:
    case Op::LessEqual:
    case Op::Greater:
    case Op::GreaterEqual: {
        auto c = relate(l, r, options);
        // Sides that cannot be ordered fail all four operators. Negation is therefore not the same
        // as the opposite operator: for a null a, "NOT a < 1" is true but "a >= 1" is false.
        if (!c)
            return false;
        return op == Op::Less ? *c < 0 : op == Op::LessEqual ? *c <= 0 : op == Op::Greater ? *c > 0 : *c >= 0;
    }
    case Op::In:
        // With a collection on the right IN asks for membership; with two texts it asks whether
        // the left occurs in the right, as "ell" does in "hello".
        if (isCollection(r)) {
            for (const auto& item : elements(r))
                if (equalAny(l, item, options))
                    return true;
            return false;
        }
        if (l.isValue() && r.isValue() && l.value().isText() && r.value().isText())
            return detail::textOperation(Op::In, options, l.value().asText(), r.value().asText());
        return false;
    case Op::Contains:
        // A collection on the left is searched for an equal item; otherwise CONTAINS joins the
        // text operators below.
        if (isCollection(l)) {
            for (const auto& item : elements(l))
                if (equalAny(item, r, options))
                    return true;
            return false;
        }
        [[fallthrough]];
    case Op::BeginsWith:
    case Op::EndsWith:
    case Op::Like:
    case Op::Matches:
        if (l.isValue() && r.isValue() && l.value().isText() && r.value().isText())
            return detail::textOperation(op, options, l.value().asText(), r.value().asText());
        return false;
    case Op::Between: {
        auto bounds = elements(r);
        // The right side has to supply exactly two bounds, the lower first.
        if (bounds.size() != 2)
            return false;
        auto lo = relate(l, bounds[0], options), hi = relate(l, bounds[1], options);
        // Both bounds are included: for 5 in {5, 10} lo is 0 and hi is -1, so it holds. A bound
        // that cannot be ordered against the value makes it false.
        return lo && hi && *lo >= 0 && *hi <= 0;
    }
    }
    return false;
}

bool evaluateNode(const PredicateNode& node, const Any& subject, Bindings& vars) {
    switch (node.kind) {
    case PredicateNode::Kind::True:
        return true;
    case PredicateNode::Kind::False:
        return false;
    case PredicateNode::Kind::And:
        // Stops at the first child that fails. With no children at all AND is true and OR is
        // false.
        for (const auto& c : node.children)
            if (!evaluateNode(*c, subject, vars))
                return false;
        return true;
    case PredicateNode::Kind::Or:
        for (const auto& c : node.children)
            if (evaluateNode(*c, subject, vars))
                return true;
        return false;
    case PredicateNode::Kind::Not:
        return !evaluateNode(*node.children[0], subject, vars);
    case PredicateNode::Kind::Comparison:
        break;
    }
    // Both sides are evaluated once, before the quantifier is applied, so the right side is the
    // same for each item on the left.
    Any l = evaluateExpr(node.lhs, subject, vars);
    Any r = evaluateExpr(node.rhs, subject, vars);
    switch (node.modifier) {
    case Modifier::Direct:
        // A to-many key path without ANY compares each element, as ANY would.
        if (l.isList() && node.op != Op::Contains && node.op != Op::Equal && node.op != Op::NotEqual &&
            !(node.lhs.path.size() && node.lhs.path.back()[0] == '@')) {
            // With totals of 50 and 120, "orders.total > 100" holds because of the 120. An empty
            // list matches nothing. Equality and CONTAINS are left out above because they look at
            // the list as a whole.
            for (const auto& item : l.list())
                if (compareOne(node.op, node.options, item, r))
                    return true;
            return false;
        }
        return compareOne(node.op, node.options, l, r);
    case Modifier::Any:
        // A single value is wrapped, since elements would give nothing for it. An empty collection
        // makes ANY false.
        for (const auto& item : elements(l.isList() || isCollection(l) ? l : Any(std::vector<Any>{l})))
            if (compareOne(node.op, node.options, item, r))
                return true;
        return false;
    case Modifier::All:
        // An empty collection makes ALL true. A null left side does not count as empty: it becomes
        // one null item, for which "ALL x > 3" is false.
        for (const auto& item : elements(l.isList() || isCollection(l) ? l : Any(std::vector<Any>{l})))
            if (!compareOne(node.op, node.options, item, r))
                return false;
        return true;
    case Modifier::None:
        // The opposite of ANY, so an empty collection makes NONE true.
        for (const auto& item : elements(l.isList() || isCollection(l) ? l : Any(std::vector<Any>{l})))
            if (compareOne(node.op, node.options, item, r))
                return false;
        return true;
    }
    return false;
}

// ---- Description

std::string describeAny(const Any& a) {
    switch (a.kind()) {
    case Any::Kind::Object:
        // An object is shown by its identity, so describing a predicate reads no properties of it.
        return a.object() ? a.object()->objectID().uriRepresentation() : "nil";
    case Any::Kind::List: {
        std::string s = "{";
        for (size_t i = 0; i < a.list().size(); ++i)
            s += (i ? ", " : "") + describeAny(a.list()[i]);
        return s + "}";
    }
    case Any::Kind::Value:
        break;
    }
    const auto& v = a.value();
    if (v.isNull())
        return "nil";
    // Marks a date apart from a plain number of seconds. Parser has no CAST, so this form is for
    // reading and not for parsing again.
    if (v.isDate())
        return "CAST(" + fnd::Value(v.asDate().seconds).toJSON() + ", \"NSDate\")";
    return v.toJSON();
}

std::string describeExpr(const Expr& e) {
    std::string s;
    switch (e.base) {
    case Expr::Base::Self:
        // SELF is spelled out only when no key follows, so "SELF.name" and "name" are both
        // described as "name".
        s = e.path.empty() ? "SELF" : "";
        break;
    case Expr::Base::Constant:
        s = describeAny(e.constant);
        break;
    case Expr::Base::Variable:
        s = "$" + e.variable;
        break;
    case Expr::Base::Aggregate:
        s = "{";
        for (size_t i = 0; i < e.items.size(); ++i)
            s += (i ? ", " : "") + describeExpr(*e.items[i]);
        s += "}";
        break;
    case Expr::Base::Subquery:
        // Predicate's description leads to describeNode, which is defined further down and calls
        // this function in turn.
        s = "SUBQUERY(" + describeExpr(*e.items[0]) + ", $" + e.variable + ", " +
            Predicate(e.subquery).description() + ")";
        break;
    }
    // Keys appear as they are stored, so an index changes its look: "a[2]" is printed as "a.#2"
    // and "a[SIZE]" as "a.@count".
    for (const auto& key : e.path)
        s += (s.empty() ? "" : ".") + key;
    return s;
}

// One spelling for each operator: "=" comes back as "==" and "<>" as "!=".
const char* opText(Op op) {
    switch (op) {
    case Op::Equal:
        return "==";
    case Op::NotEqual:
        return "!=";
    case Op::Less:
        return "<";
    case Op::LessEqual:
        return "<=";
    case Op::Greater:
        return ">";
    case Op::GreaterEqual:
        return ">=";
    case Op::In:
        return "IN";
    case Op::Contains:
        return "CONTAINS";
    case Op::BeginsWith:
        return "BEGINSWITH";
    case Op::EndsWith:
        return "ENDSWITH";
    case Op::Like:
        return "LIKE";
    case Op::Matches:
        return "MATCHES";
    case Op::Between:
        return "BETWEEN";
    }
    return "?";
}

std::string describeNode(const PredicateNode& n) {
    switch (n.kind) {
    case PredicateNode::Kind::True:
        return "TRUEPREDICATE";
    case PredicateNode::Kind::False:
        return "FALSEPREDICATE";
    case PredicateNode::Kind::And:
    case PredicateNode::Kind::Or: {
        // Each AND and OR gets its own parentheses, which shows the grouping without relying on
        // precedence: "a OR b AND c" becomes "(a OR (b AND c))".
        std::string s = "(";
        for (size_t i = 0; i < n.children.size(); ++i) {
            if (i)
                s += n.kind == PredicateNode::Kind::And ? " AND " : " OR ";
            s += describeNode(*n.children[i]);
        }
        return s + ")";
    }
    case PredicateNode::Kind::Not:
        return "NOT " + describeNode(*n.children[0]);
    case PredicateNode::Kind::Comparison:
        break;
    }
    std::string s;
    if (n.modifier == Modifier::Any)
        s = "ANY ";
    else if (n.modifier == Modifier::All)
        s = "ALL ";
    else if (n.modifier == Modifier::None)
        s = "NONE ";
    s += describeExpr(n.lhs) + " " + opText(n.op);
    if (n.options) {
        // Written straight after the operator, where parseComparison expects it, and with c before
        // d whatever the original order.
        s += "[";
        if (n.options & detail::CaseInsensitive)
            s += "c";
        if (n.options & detail::DiacriticInsensitive)
            s += "d";
        s += "]";
    }
    return s + " " + describeExpr(n.rhs);
}

} // namespace

// Returns null for a text that does not parse. The reason goes to error if the caller passed one,
// and to the log otherwise.
std::shared_ptr<Predicate> Predicate::parse(std::string_view format, const std::vector<Any>& arguments,
                                            std::string* error) {
    std::string message;
    Parser parser(format, arguments);
    auto root = parser.run(&message);
    if (!root) {
        if (error)
            *error = message;
        else
            fnd::log("Unable to parse the predicate \"{}\": {}", format, message);
        return nullptr;
    }
    return std::make_shared<Predicate>(std::move(root));
}

std::shared_ptr<Predicate> Predicate::truePredicate() {
    auto n = std::make_shared<PredicateNode>();
    n->kind = PredicateNode::Kind::True;
    return std::make_shared<Predicate>(std::move(n));
}

namespace {

std::shared_ptr<Predicate> compound(PredicateNode::Kind kind,
                                    const std::vector<std::shared_ptr<Predicate>>& parts) {
    auto n = std::make_shared<PredicateNode>();
    n->kind = kind;
    // Null parts are left out, so callers can pass optional conditions. The children are shared
    // with the given predicates, not copied. If nothing remains, an AND matches everything and an
    // OR nothing.
    for (const auto& p : parts)
        if (p)
            n->children.push_back(p->rootPtr());
    return std::make_shared<Predicate>(std::move(n));
}

} // namespace

std::shared_ptr<Predicate> Predicate::andPredicate(const std::vector<std::shared_ptr<Predicate>>& parts) {
    return compound(PredicateNode::Kind::And, parts);
}

std::shared_ptr<Predicate> Predicate::orPredicate(const std::vector<std::shared_ptr<Predicate>>& parts) {
    return compound(PredicateNode::Kind::Or, parts);
}

// part must not be null: compound would leave it out, and both evaluateNode and describeNode read
// the first child of a Not node.
std::shared_ptr<Predicate> Predicate::notPredicate(const std::shared_ptr<Predicate>& part) {
    return compound(PredicateNode::Kind::Not, {part});
}

bool Predicate::evaluate(const Any& subject) const {
    // Each evaluation starts without variables, so a "$name" outside the subquery that binds it is
    // null.
    Bindings vars;
    return evaluateNode(*root_, subject, vars);
}

std::string Predicate::description() const {
    return describeNode(*root_);
}

} // namespace store
