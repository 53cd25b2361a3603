/*
 * Turns a graph of Archived nodes into a tagged property list and back. archive() walks the graph
 * with encodeNode(), which lets each object write its fields into a KeyedEncoder; unarchive()
 * checks the header and walks the list with decodeNode(), which hands the decoded fields to the
 * factory registered for the class name. Classes must therefore be registered before an archive
 * naming them is read. Errors found during either walk travel as ArchiveError and become message
 * texts in archive() and unarchive(). The format is a tree without references: an object reached
 * twice is written twice and comes back as two objects.
 */
#include "Platform/Foundation/Archive.h"

#include "Platform/Foundation/PropertyList.h"

#include <fmt/format.h>
#include <map>
#include <mutex>

namespace fnd {

// The archive is a property list: {"$archiver": "fnd.KeyedArchive", "$version": 1, "$top": node}, where a
// node is a plain scalar, or a dictionary with one tag: {"$null"}, {"$array": [...]}, {"$set": [...]},
// {"$dict": {...}} or {"$class": name, "$fields": {...}}. Tags keep plain dictionaries apart from objects.

namespace {

constexpr std::string_view archiverName = "fnd.KeyedArchive";
// Bounds the recursion in both directions, so that a cycle or a deeply nested input ends in an
// error instead of exhausting the stack. The root has depth 0, so depth 256 still passes and 257
// throws.
constexpr int maximumDepth = 256;

std::mutex registryMutex;
// Created on first use, so classes can be registered from static initialisers in any order.
// std::less<> allows a lookup by string_view without building a string. Callers hold
// registryMutex.
std::map<std::string, ArchivableFactory, std::less<>>& registry() {
    static std::map<std::string, ArchivableFactory, std::less<>> factories;
    return factories;
}

// One lasting null node, so that KeyedDecoder::decode() can return a reference even for an absent
// key.
const Archived& nullNode() {
    static const Archived node;
    return node;
}

struct ArchiveError {
    std::string message;
};

// --- Encoding -----------------------------------------------------------------------------------------

Value encodeNode(const Archived& node, int depth);

// Elements are one level deeper than their collection; the depth added here and in encodeEntries()
// is what the limit in encodeNode() counts.
Value encodeItems(const std::vector<Archived>& items, int depth) {
    Array array;
    array.reserve(items.size());
    for (const auto& item : items)
        array.push_back(encodeNode(item, depth + 1));
    return Value(std::move(array));
}

Value encodeEntries(const std::vector<Archived::Entry>& entries, int depth) {
    Dictionary dictionary;
    dictionary.reserve(entries.size());
    for (const auto& [key, item] : entries)
        dictionary.set(key, encodeNode(item, depth + 1));
    return Value(std::move(dictionary));
}

// Plain scalars are written bare and everything else as a dictionary carrying a tag: the array [1,
// null] becomes {"$array": [1, {"$null": true}]}.
Value encodeNode(const Archived& node, int depth) {
    if (depth > maximumDepth)
        throw ArchiveError{"the graph is nested too deeply (does an object hold itself?)"};
    switch (node.kind()) {
    case Archived::Kind::Value:
        // A property list has no null, so null needs a tag of its own.
        if (node.value().isNull())
            return Value::dictionary({{"$null", true}});
        return node.value();
    case Archived::Kind::Object: {
        // encode() only collects the direct fields; nested objects are visited afterwards by
        // encodeEntries(). An object that holds itself thus comes back through encodeNode(), where
        // the depth check stops it.
        KeyedEncoder coder;
        node.object()->encode(coder);
        return Value::dictionary({{"$class", node.object()->archiveClassName()},
                                  {"$fields", encodeEntries(coder.fields(), depth)}});
    }
    case Archived::Kind::Array:
        return Value::dictionary({{"$array", encodeItems(node.items(), depth)}});
    case Archived::Kind::Set:
        return Value::dictionary({{"$set", encodeItems(node.items(), depth)}});
    case Archived::Kind::Dictionary:
        return Value::dictionary({{"$dict", encodeEntries(node.entries(), depth)}});
    }
    return Value();
}

// --- Decoding -----------------------------------------------------------------------------------------

Archived decodeNode(const Value& value, int depth);

// The depth passed in is that of the collection node; its elements are decoded one level below,
// mirroring encodeItems().
std::vector<Archived> decodeItems(const Value& value, int depth) {
    if (!value.isArray())
        throw ArchiveError{"a collection without elements"};
    std::vector<Archived> items;
    items.reserve(value.size());
    for (const Value& item : value.asArray())
        items.push_back(decodeNode(item, depth + 1));
    return items;
}

std::vector<Archived::Entry> decodeEntries(const Value& value, int depth) {
    if (!value.isDictionary())
        throw ArchiveError{"a dictionary without entries"};
    std::vector<Archived::Entry> entries;
    entries.reserve(value.size());
    for (const auto& [key, item] : value.asDictionary())
        entries.emplace_back(key, decodeNode(item, depth + 1));
    return entries;
}

// The reverse of encodeNode(). A tag other than "$class" counts only when it is the sole key of
// its dictionary; a dictionary that matches no tag is refused.
Archived decodeNode(const Value& value, int depth) {
    if (depth > maximumDepth)
        throw ArchiveError{"nested too deeply"};
    // The Archived constructor splits arrays into nodes, so encodeNode() never writes a bare one.
    if (value.isArray())
        throw ArchiveError{"an untagged array"};
    if (!value.isDictionary())
        return Archived(value);
    if (value.contains("$null") && value.size() == 1)
        return Archived();
    if (const Value* items = value.find("$array"); items && value.size() == 1)
        return Archived::array(decodeItems(*items, depth));
    if (const Value* items = value.find("$set"); items && value.size() == 1)
        return Archived::set(decodeItems(*items, depth));
    if (const Value* entries = value.find("$dict"); entries && value.size() == 1)
        return Archived::dictionary(decodeEntries(*entries, depth));
    if (const Value* className = value.find("$class"); className && className->isText()) {
        // Fields are decoded before the factory runs, so nested objects already exist when their
        // holder reads them. The KeyedDecoder only refers to this vector, so a factory must not
        // keep the decoder beyond its call.
        const auto fields = decodeEntries(value["$fields"], depth);
        // The factory is copied under the lock and called after it is released; a factory that
        // registers a class or reads another archive would otherwise deadlock on the mutex.
        ArchivableFactory factory;
        {
            std::lock_guard lock(registryMutex);
            const auto found = registry().find(className->asText());
            if (found != registry().end())
                factory = found->second;
        }
        if (!factory)
            throw ArchiveError{
                fmt::format("no archivable class is registered as \"{}\"", className->asText())};
        auto object = factory(KeyedDecoder(fields));
        // One object that cannot be built fails the whole archive; no partial graph is returned.
        if (!object)
            throw ArchiveError{
                fmt::format("an object of class \"{}\" could not be decoded", className->asText())};
        return Archived(std::move(object));
    }
    throw ArchiveError{"an unknown node"};
}

// Objects are the same only when they are the same instance; their contents are not compared.
bool sameNode(const Archived& a, const Archived& b) {
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case Archived::Kind::Value:
        return a.value() == b.value();
    case Archived::Kind::Object:
        return a.object() == b.object();
    default:
        return false; // collections inside a set are kept as they are
    }
}

} // namespace

// --- Archived -----------------------------------------------------------------------------------------

Archived::Archived(fnd::Value value) {
    if (value.isArray()) {
        kind_ = Kind::Array;
        // Each element goes through this constructor again, so nested arrays and dictionaries
        // become nodes at every level.
        items_.assign(value.asArray().begin(), value.asArray().end());
    } else if (value.isDictionary()) {
        kind_ = Kind::Dictionary;
        entries_.reserve(value.size());
        for (const auto& [key, item] : value.asDictionary())
            entries_.emplace_back(key, Archived(item));
    } else {
        // Only scalars and null reach value_, which lets encodeNode() write a Value node without a
        // tag.
        value_ = std::move(value);
    }
}

Archived::Archived(std::shared_ptr<Archivable> object) {
    // A null pointer leaves the default state, a null Value node, so a node of kind Object always
    // has an object.
    if (object) {
        kind_ = Kind::Object;
        object_ = std::move(object);
    }
}

Archived Archived::array(std::vector<Archived> items) {
    Archived node;
    node.kind_ = Kind::Array;
    node.items_ = std::move(items);
    return node;
}

Archived Archived::set(std::vector<Archived> items) {
    Archived node;
    node.kind_ = Kind::Set;
    // Compares each item with those kept so far, so the first of equals survives: 1, 2, 1 becomes
    // 1, 2. The cost grows with the square of the size.
    for (auto& item : items) {
        bool duplicate = false;
        for (const auto& kept : node.items_) {
            if (sameNode(kept, item)) {
                duplicate = true;
                break;
            }
        }
        if (!duplicate)
            node.items_.push_back(std::move(item));
    }
    return node;
}

Archived Archived::dictionary(std::vector<Entry> entries) {
    Archived node;
    node.kind_ = Kind::Dictionary;
    node.entries_ = std::move(entries);
    return node;
}

fnd::Value Archived::toValue() const {
    switch (kind_) {
    case Kind::Value:
        return value_;
    case Kind::Object:
        return fnd::Value();
    case Kind::Array:
    case Kind::Set: {
        Array array;
        array.reserve(items_.size());
        for (const auto& item : items_) {
            // An object has no plain form; one among the elements makes the whole collection null
            // instead of silently shortening it.
            if (item.kind() == Kind::Object)
                return fnd::Value();
            array.push_back(item.toValue());
        }
        return fnd::Value(std::move(array));
    }
    case Kind::Dictionary: {
        Dictionary dictionary;
        dictionary.reserve(entries_.size());
        for (const auto& [key, item] : entries_) {
            if (item.kind() == Kind::Object)
                return fnd::Value();
            dictionary.set(key, item.toValue());
        }
        return fnd::Value(std::move(dictionary));
    }
    }
    return fnd::Value();
}

// Returns the first match in a linear search. The pointer refers into this node and is valid only
// while the node lives unchanged.
const Archived* Archived::find(std::string_view key) const {
    for (const auto& entry : entries_) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

// Elements of other kinds are skipped, so the result may be shorter than items().
std::vector<std::string> Archived::texts() const {
    std::vector<std::string> texts;
    for (const auto& item : items_) {
        if (item.kind() == Kind::Value && item.value().isText())
            texts.emplace_back(item.value().asText());
    }
    return texts;
}

// --- Coders -------------------------------------------------------------------------------------------

void KeyedEncoder::encode(std::string_view key, Archived item) {
    // Encoding a key again replaces its item in place, so field names stay unique and keep their
    // first position.
    for (auto& field : fields_) {
        if (field.first == key) {
            field.second = std::move(item);
            return;
        }
    }
    fields_.emplace_back(std::string(key), std::move(item));
}

// Tells an absent key from one stored as null, which decode() answers alike.
bool KeyedDecoder::contains(std::string_view key) const {
    for (const auto& field : fields_) {
        if (field.first == key)
            return true;
    }
    return false;
}

const Archived& KeyedDecoder::decode(std::string_view key) const {
    for (const auto& field : fields_) {
        if (field.first == key)
            return field.second;
    }
    return nullNode();
}

void registerArchivableClass(std::string_view className, ArchivableFactory factory) {
    std::lock_guard lock(registryMutex);
    // Takes the same lock as the lookup in decodeNode(), so registering while another thread reads
    // an archive does not disturb the map.
    registry()[std::string(className)] = std::move(factory);
}

// --- Archive ------------------------------------------------------------------------------------------

Bytes archive(const Archived& root, std::string* error) {
    // Only ArchiveError is caught; any other exception thrown by an object's encode() reaches the
    // caller.
    try {
        const Value document =
            Value::dictionary({{"$archiver", archiverName}, {"$version", 1}, {"$top", encodeNode(root, 0)}});
        return writePropertyList(document, error);
    } catch (const ArchiveError& archiveError) {
        if (error)
            *error = "Cannot archive: " + archiveError.message;
        return {};
    }
}

std::optional<Archived> unarchive(const Bytes& bytes, std::string* error) {
    // An empty message is the sign of success, so a local text is needed even when the caller
    // passes no error.
    std::string message;
    const Value document = readPropertyList(bytes, &message);
    if (!message.empty()) {
        if (error)
            *error = "Invalid archive: " + message;
        return std::nullopt;
    }
    // Any property list can be parsed; the archiver name and the "$top" key mark one as an
    // archive.
    if (document["$archiver"].asText() != archiverName || !document.contains("$top")) {
        if (error)
            *error = "Invalid archive: not a keyed archive";
        return std::nullopt;
    }
    try {
        Archived root = decodeNode(document["$top"], 0);
        // Clears a text left by an earlier call, so an empty error means success.
        if (error)
            error->clear();
        return root;
    } catch (const ArchiveError& archiveError) {
        if (error)
            *error = "Invalid archive: " + archiveError.message;
        return std::nullopt;
    }
}

} // namespace fnd
