// Keyed archives: graphs of plain values, application objects, sets, arrays and dictionaries, kept as bytes
// (an XML property list) and read back exactly as written.
//
// An application class archives itself by implementing Archivable and registering, under its class name, a
// factory that builds it from a KeyedDecoder:
//
//     class HVUploadTask : public fnd::Archivable {
//     public:
//         explicit HVUploadTask(const fnd::KeyedDecoder& coder);          // reads the keys encode() wrote
//         std::string archiveClassName() const override { return "HVUploadTask"; }
//         void encode(fnd::KeyedEncoder& coder) const override;
//     };
//     fnd::registerArchivableClass<HVUploadTask>("HVUploadTask");
#pragma once

#include "Platform/Foundation/Value.h"

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fnd {

class Archivable;

// One node of an archived graph.
class Archived {
public:
    enum class Kind : std::uint8_t { Value, Object, Array, Set, Dictionary };
    using Entry = std::pair<std::string, Archived>;

    // A null value.
    Archived() = default;
    // Plain values; arrays and dictionaries become Array and Dictionary nodes of their elements.
    Archived(fnd::Value value);
    template <typename T>
    requires std::constructible_from<fnd::Value, T> &&
        (!std::same_as<std::decay_t<T>, fnd::Value>)Archived(T&& value)
        : Archived(fnd::Value(std::forward<T>(value))) {}
    // An application object; a null pointer archives as a null value.
    template <std::derived_from<Archivable> T>
    Archived(std::shared_ptr<T> object) : Archived(std::shared_ptr<Archivable>(std::move(object))) {}
    Archived(std::shared_ptr<Archivable> object);

    static Archived array(std::vector<Archived> items);
    // Duplicates (equal plain values, the same object) are dropped; order is kept.
    static Archived set(std::vector<Archived> items);
    static Archived dictionary(std::vector<Entry> entries);
    // A set or array from any range whose elements convert to Archived (texts, numbers, object pointers).
    template <typename Range> static Archived setOf(const Range& range) {
        return set(std::vector<Archived>(std::begin(range), std::end(range)));
    }
    template <typename Range> static Archived arrayOf(const Range& range) {
        return array(std::vector<Archived>(std::begin(range), std::end(range)));
    }

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Value && value_.isNull(); }
    // The plain value of a Value node (null for other kinds).
    const fnd::Value& value() const { return value_; }
    // The whole node as a plain value: sets become arrays; objects (and anything holding one) become null.
    fnd::Value toValue() const;
    const std::shared_ptr<Archivable>& object() const { return object_; }
    template <typename T> std::shared_ptr<T> objectAs() const {
        return std::dynamic_pointer_cast<T>(object_);
    }
    // Elements of an array or set; empty for other kinds.
    const std::vector<Archived>& items() const { return items_; }
    // Entries of a dictionary in their order; empty for other kinds.
    const std::vector<Entry>& entries() const { return entries_; }
    // The dictionary entry at a key; nullptr when absent.
    const Archived* find(std::string_view key) const;
    // The elements of an array or set that are objects of type T.
    template <typename T> std::vector<std::shared_ptr<T>> objectsAs() const {
        std::vector<std::shared_ptr<T>> objects;
        for (const auto& item : items_) {
            if (auto object = item.objectAs<T>())
                objects.push_back(std::move(object));
        }
        return objects;
    }
    // The elements of an array or set that are texts.
    std::vector<std::string> texts() const;

private:
    Kind kind_ = Kind::Value;
    fnd::Value value_;
    std::shared_ptr<Archivable> object_;
    std::vector<Archived> items_;
    std::vector<Entry> entries_;
};

class KeyedEncoder {
public:
    void encode(std::string_view key, Archived item);
    const std::vector<Archived::Entry>& fields() const { return fields_; }

private:
    std::vector<Archived::Entry> fields_;
};

class KeyedDecoder {
public:
    explicit KeyedDecoder(const std::vector<Archived::Entry>& fields) : fields_(fields) {}

    bool contains(std::string_view key) const;
    // The node at a key; a null value when absent.
    const Archived& decode(std::string_view key) const;
    // The node at a key as a plain value (see Archived::toValue): decodeValue("count").asInt().
    fnd::Value decodeValue(std::string_view key) const { return decode(key).toValue(); }
    template <typename T> std::shared_ptr<T> decodeObject(std::string_view key) const {
        return decode(key).objectAs<T>();
    }

private:
    const std::vector<Archived::Entry>& fields_;
};

class Archivable {
public:
    virtual ~Archivable() = default;
    // The name its factory is registered under.
    virtual std::string archiveClassName() const = 0;
    virtual void encode(KeyedEncoder& coder) const = 0;
};

using ArchivableFactory = std::function<std::shared_ptr<Archivable>(const KeyedDecoder& coder)>;

// Registering a name again replaces its factory.
void registerArchivableClass(std::string_view className, ArchivableFactory factory);
template <typename T>
requires std::derived_from<T, Archivable> && std::constructible_from<T, const KeyedDecoder&>
void registerArchivableClass(std::string_view className) {
    registerArchivableClass(className, [](const KeyedDecoder& coder) { return std::make_shared<T>(coder); });
}

// Empty, with a message in `error`, when the graph holds what an archive cannot (see writePropertyList) or
// is nested too deeply (an object that holds itself).
Bytes archive(const Archived& root, std::string* error = nullptr);
// Nothing, with a message in `error`, when the bytes are not an archive or name a class never registered.
std::optional<Archived> unarchive(const Bytes& bytes, std::string* error = nullptr);

} // namespace fnd
