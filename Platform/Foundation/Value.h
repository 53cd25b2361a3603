// A dynamic value (null, bool, integer, real, text, date, data, array, ordered dictionary) with cheap copies.
//
// Texts, data, arrays and dictionaries live in shared storage: copying a Value copies a pointer, and a
// mutation copies the storage first when someone else shares it (copy-on-write). A Value is safe to read from
// several threads at once; like any C++ object, one Value must not be written while it is read elsewhere.
//
// Reading never fails: an accessor asked for the wrong type answers its fallback (0, false, an empty text, an
// empty array or dictionary, a null Value). Numbers read from numbers only; a text that looks like a number
// is still a text ("42".asInt() is 0). Booleans count as numbers: true reads as 1 and 1.0, and a number
// reads as a boolean by being non-zero. Reals read as integers truncate towards zero (clamped to the int64
// range; NaN reads as the fallback). integerValue(), boolValue() and their siblings are the lenient readings
// that also read texts, as settings need.
#pragma once

#include "Platform/Foundation/Date.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace fnd {

using Bytes = std::vector<std::uint8_t>;

class Value;
class Dictionary;
using Array = std::vector<Value>;

class Value {
public:
    enum class Type : std::uint8_t { Null, Bool, Integer, Real, Text, Date, Data, Array, Dictionary };

    Value() noexcept {}
    Value(std::nullptr_t) noexcept {}
    Value(bool b) noexcept : type_(Type::Bool) { u_.b = b; }
    template <std::integral T>
    requires(!std::same_as<T, bool>) Value(T i)
    noexcept {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            // Beyond int64 an unsigned number keeps its magnitude as a real.
            if (i > static_cast<T>(INT64_MAX)) {
                type_ = Type::Real;
                u_.d = static_cast<double>(i);
                return;
            }
        }
        type_ = Type::Integer;
        u_.i = static_cast<std::int64_t>(i);
    }
    Value(double d) noexcept : type_(Type::Real) { u_.d = d; }
    Value(float f) noexcept : Value(static_cast<double>(f)) {}
    Value(fnd::Date d) noexcept : type_(Type::Date) { u_.d = d.seconds; }
    Value(const char* text);
    // Any other pointer would silently read as a boolean.
    template <typename T>
    requires(!std::same_as<std::remove_cv_t<T>, char>) Value(T*)
    = delete;
    Value(std::string_view text);
    Value(std::string text);
    Value(Bytes data);
    Value(fnd::Array array);
    Value(fnd::Dictionary dictionary);

    // Builders: Value::array({1, "two", 3.0}), Value::dictionary({{"id", 7}, {"name", "Hall A"}}).
    static Value array(std::initializer_list<Value> items = {});
    static Value dictionary(std::initializer_list<std::pair<std::string_view, Value>> entries = {});
    static Value data(const void* bytes, std::size_t size);
    // For making many values in a row (parsing): their storage comes from blocks shared with the values made
    // just before and after on the same thread, instead of an allocation each. A block is freed with the last
    // of its values, so keep these for values that mostly live and die together.
    static Value packedText(std::string_view text);
    static Value packedArray(fnd::Array array);
    static Value packedDictionary(fnd::Dictionary dictionary);
    // A short text that many values repeat (section letters, day and hour keys, placeholders): the thread
    // hands out one storage for the same text while it remembers it, rather than an allocation each.
    static Value sharedText(std::string_view text);

    Value(const Value& other) noexcept : type_(other.type_) {
        u_ = other.u_;
        retain();
    }
    Value(Value&& other) noexcept : type_(other.type_) {
        u_ = other.u_;
        other.type_ = Type::Null;
    }
    Value& operator=(const Value& other) noexcept {
        Value copy(other);
        swap(copy);
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        Value moved(std::move(other));
        swap(moved);
        return *this;
    }
    // Most values an import makes and drops hold a number or nothing: no call for them.
    ~Value() {
        if (holdsBox(type_))
            release();
    }
    void swap(Value& other) noexcept {
        std::swap(type_, other.type_);
        std::swap(u_, other.u_);
    }

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    bool isBool() const { return type_ == Type::Bool; }
    bool isInteger() const { return type_ == Type::Integer; }
    bool isReal() const { return type_ == Type::Real; }
    // Integer, real or boolean.
    bool isNumber() const { return type_ == Type::Integer || type_ == Type::Real || type_ == Type::Bool; }
    bool isText() const { return type_ == Type::Text; }
    bool isDate() const { return type_ == Type::Date; }
    bool isData() const { return type_ == Type::Data; }
    bool isArray() const { return type_ == Type::Array; }
    bool isDictionary() const { return type_ == Type::Dictionary; }

    bool asBool(bool fallback = false) const;
    std::int64_t asInt(std::int64_t fallback = 0) const;
    double asReal(double fallback = 0) const;
    fnd::Date asDate(fnd::Date fallback = {}) const { return isDate() ? fnd::Date(u_.d) : fallback; }
    // The text, or an empty text. The view lasts as long as this Value's storage does.
    std::string_view asText() const;
    std::string textOr(std::string_view fallback) const {
        return std::string(isText() ? asText() : fallback);
    }
    const Bytes& asData() const;
    // Starts loading a text's, data's, array's or dictionary's storage ahead of its reading, for loops
    // that read many values in turn.
    void prefetch() const {
        if (holdsBox(type_))
            __builtin_prefetch(u_.box);
    }
    const fnd::Array& asArray() const;
    const fnd::Dictionary& asDictionary() const;

    // The platform's lenient readings, where texts count too (settings and configuration files hold numbers
    // and switches as texts). integerValue: a number, or a text's leading integer after white space and a
    // sign ("42", " -3", "12abc", "42.9" is 42; clamped to the int64 range). doubleValue: a number, or a
    // text's leading decimal number. boolValue: a number by being non-zero, or a text whose first character
    // after white space, signs and zeros is Y, y, T, t or a digit 1-9 ("YES", "true", "007"). stringValue: a
    // text, or the decimal form of a number ("2.5", "2" for 2.0, "1" for true). 0, false or empty otherwise.
    std::int64_t integerValue() const;
    double doubleValue() const;
    bool boolValue() const;
    std::string stringValue() const;

    // The element at a key of a dictionary or an index of an array; a null Value when absent.
    const Value& operator[](std::string_view key) const;
    const Value& operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    const Value& operator[](const std::string& key) const { return (*this)[std::string_view(key)]; }
    template <std::integral I>
    requires(!std::same_as<I, bool>) const Value& operator[](I index) const {
        if constexpr (std::is_signed_v<I>) {
            if (index < 0)
                return null();
        }
        return element(static_cast<std::size_t>(index));
    }
    // The value at a key, or nullptr when absent (or when this is not a dictionary).
    const Value* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Number of elements of an array or dictionary, bytes of data, bytes of text; 0 otherwise.
    std::size_t size() const;
    bool empty() const { return size() == 0; }

    // Mutation, copying shared storage first. set() and remove() work on dictionaries, append() on arrays;
    // a null Value (or any other type) becomes an empty dictionary or array first.
    void set(std::string_view key, Value value);
    bool remove(std::string_view key);
    void append(Value value);
    fnd::Array& mutableArray();
    fnd::Dictionary& mutableDictionary();

    // Deep equality. Integers and reals compare by numeric value (1 == 1.0); booleans equal only booleans;
    // dictionaries are equal with the same entries in any order.
    friend bool operator==(const Value& a, const Value& b);

    // Compact JSON. Dates are written as ISO 8601 UTC text ("2024-05-01T09:30:00Z"), data as Base64 text,
    // non-finite reals as null; reals always keep a fraction or exponent so that they read back as reals.
    std::string toJSON() const;
    // Readable form for logs: the JSON form.
    std::string description() const { return toJSON(); }

    static const Value& null();

    struct Box; // shared storage header

private:
    const Value& element(std::size_t index) const;
    // Whether a value of the type keeps its content in a shared, counted box.
    static constexpr bool holdsBox(Type type) {
        constexpr unsigned boxed = 1u << unsigned(Type::Text) | 1u << unsigned(Type::Data) |
                                   1u << unsigned(Type::Array) | 1u << unsigned(Type::Dictionary);
        return (boxed >> unsigned(type)) & 1u;
    }
    void retain() const noexcept;
    void release() noexcept;
    void detach();
    Box* box() const { return u_.box; }

    Type type_ = Type::Null;
    union Payload {
        bool b;
        std::int64_t i;
        double d;
        Box* box;
    } u_{.box = nullptr};
};

// While one is open on a thread, the values let go of there give their shared blocks (see packedText) back
// a run of values at a time rather than with an atomic step each: for letting go of a great many values made
// together, as a large context's teardown does. Runs nest; the outermost gives back what it holds as it ends.
class ValueReleaseRun {
public:
    ValueReleaseRun() noexcept;
    ~ValueReleaseRun();
    ValueReleaseRun(const ValueReleaseRun&) = delete;
    ValueReleaseRun& operator=(const ValueReleaseRun&) = delete;

private:
    bool opened_;
};

// A dictionary that keeps insertion order and finds keys by hash. Setting an existing key replaces its value
// in place; removing a key keeps the order of the others.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;
    using const_iterator = const Entry*;

    Dictionary() = default;
    Dictionary(std::initializer_list<std::pair<std::string_view, Value>> entries);
    Dictionary(const Dictionary& other);
    Dictionary(Dictionary&& other) noexcept;
    Dictionary& operator=(const Dictionary& other);
    Dictionary& operator=(Dictionary&& other) noexcept;
    ~Dictionary();
    // For parsing: an empty dictionary whose first `capacity` entries share blocks of storage with the
    // packed values made just before and after on the same thread (see Value::packedText).
    static Dictionary packed(std::size_t capacity);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const_iterator begin() const { return entries_; }
    const_iterator end() const { return entries_ + size_; }
    const Entry& at(std::size_t index) const { return entries_[index]; }

    const Value* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // A null Value when absent.
    const Value& operator[](std::string_view key) const;
    std::vector<std::string> keys() const;

    void set(std::string_view key, Value value);
    // The value at a key, inserted as null when absent.
    Value& slot(std::string_view key);
    bool remove(std::string_view key);
    void clear();
    void reserve(std::size_t count);

    friend bool operator==(const Dictionary& a, const Dictionary& b);

private:
    std::size_t indexOf(std::string_view key) const;
    void insertIntoIndex(std::size_t entry);
    void rebuildIndex();
    // Moves the entries into storage for `capacity` of them.
    void reallocate(std::size_t capacity);
    void releaseStorage() noexcept;

    Entry* entries_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
    // The entries live in a shared block (packed) rather than an allocation of their own.
    bool pooled_ = false;
    // Open-addressing table of entry indexes (+1; 0 is empty); built once the dictionary grows past a few
    // keys.
    std::vector<std::uint32_t> index_;
};

// The JSON form, so that test failures and logs show values readably.
std::ostream& operator<<(std::ostream& stream, const Value& value);

inline void swap(Value& a, Value& b) noexcept {
    a.swap(b);
}

} // namespace fnd
