/*
 * Keeps two dictionaries in memory, values set and registered defaults, and saves just the first
 * to a property list. The typed getters read through lookup(), and the setters end in setObject()
 * or removeObjectForKey(), which raise generation_ when something really changes. synchronize()
 * compares that count with savedGeneration_ to decide whether to write. mutex_ guards the
 * dictionaries and both counts; saveMutex_ is taken before it and keeps saves in sequence.
 */
#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"

#include <cstdlib>
#include <filesystem>

namespace fnd {

namespace {

// Guards standardCreated and the path override, not the contents of the standard defaults.
std::mutex standardMutex;
bool standardCreated = false;
std::string& standardPathOverride() {
    static std::string path;
    return path;
}

} // namespace

// Both dictionaries exist before load() runs, so a missing or unreadable file simply leaves
// values_ empty.
UserDefaults::UserDefaults(std::string path)
    : path_(std::move(path)), values_(Dictionary()), registered_(Dictionary()) {
    load();
}

UserDefaults::~UserDefaults() {
    synchronize();
}

std::string UserDefaults::standardPath() {
    std::lock_guard lock(standardMutex);
    // An empty override means that none was set.
    if (!standardPathOverride().empty())
        return standardPathOverride();
    std::filesystem::path folder;
    // A relative XDG_CONFIG_HOME is ignored, and the search goes on with HOME and then the
    // temporary folder.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        folder = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::filesystem::path(home) / ".config";
    else
        folder = std::filesystem::temp_directory_path();
    return (folder / applicationFolderName() / "defaults.plist").string();
}

void UserDefaults::setStandardPath(std::string path) {
    std::lock_guard lock(standardMutex);
    if (standardCreated) {
        log("User defaults: the standard path cannot change once the standard defaults are in use ({})",
            path);
        return;
    }
    standardPathOverride() = std::move(path);
}

UserDefaults& UserDefaults::standard() {
    // The initialiser runs once, even when several threads arrive together. standardPath() locks
    // standardMutex itself, and the mutex is not recursive, so it has to return before the lock
    // below is taken.
    static UserDefaults defaults([] {
        std::string path = standardPath();
        std::lock_guard lock(standardMutex);
        standardCreated = true;
        return path;
    }());
    return defaults;
}

bool UserDefaults::synchronizeStandard() {
    {
        std::lock_guard lock(standardMutex);
        // Asking the flag first avoids creating and loading the defaults just to save them.
        if (!standardCreated)
            return true;
    }
    return standard().synchronize();
}

void UserDefaults::load() {
    removeAtomicWriteLeftovers(path_);
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec))
        return;
    std::string error;
    Value loaded = readPropertyList(std::filesystem::path(path_), &error);
    // A file that parses but holds, say, an array at its root is treated as damaged too, since the
    // rest of the class relies on values_ being a dictionary.
    if (error.empty() && !loaded.isDictionary())
        error = "the property list is not a dictionary";
    if (!error.empty()) {
        // Keep the damaged file for inspection; the next successful save replaces the original.
        const std::string aside = path_ + ".damaged";
        std::filesystem::copy_file(path_, aside, std::filesystem::copy_options::overwrite_existing, ec);
        log("User defaults: cannot read {} ({}); starting with empty defaults, the file is copied to {}",
            path_, error, ec ? std::string("(copy failed: ") + ec.message() + ")" : aside);
        // generation_ still equals savedGeneration_ here, so the destructor does not write over
        // the damaged file unless a value has been changed since.
        return;
    }
    std::lock_guard lock(mutex_);
    // Loading leaves generation_ alone: what came from the file needs no saving.
    values_ = std::move(loaded);
}

// A key registered again takes the newer value, and other keys stay. generation_ is not raised,
// because registered defaults are not part of the file.
void UserDefaults::registerDefaults(const Value& dictionary) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : dictionary.asDictionary())
        registered_.set(key, value);
}

// Returns a Value rather than the pointer from find(), which another thread's change could
// invalidate once the lock is released.
Value UserDefaults::lookup(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (const Value* value = values_.find(key))
        return *value;
    if (const Value* value = registered_.find(key))
        return *value;
    return Value();
}

Value UserDefaults::objectForKey(std::string_view key) const {
    return lookup(key);
}

std::string UserDefaults::stringForKey(std::string_view key) const {
    const Value value = lookup(key);
    return value.isText() || value.isInteger() || value.isReal() ? value.stringValue() : std::string();
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    return lookup(key).integerValue();
}

double UserDefaults::doubleForKey(std::string_view key) const {
    return lookup(key).doubleValue();
}

bool UserDefaults::boolForKey(std::string_view key) const {
    return lookup(key).boolValue();
}

std::optional<Date> UserDefaults::dateForKey(std::string_view key) const {
    const Value value = lookup(key);
    if (!value.isDate())
        return std::nullopt;
    return value.asDate();
}

Bytes UserDefaults::dataForKey(std::string_view key) const {
    return lookup(key).asData();
}

Value UserDefaults::arrayForKey(std::string_view key) const {
    Value value = lookup(key);
    return value.isArray() ? value : Value();
}

Value UserDefaults::dictionaryForKey(std::string_view key) const {
    Value value = lookup(key);
    return value.isDictionary() ? value : Value();
}

Value UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    // Starts from the registered defaults and lays the set values over them, under one lock so
    // that both belong to the same moment.
    Value all = registered_;
    for (const auto& [key, value] : values_.asDictionary())
        all.set(key, value);
    return all;
}

void UserDefaults::setObject(Value value, std::string_view key) {
    if (value.isNull()) {
        // Called before mutex_ is taken, since removeObjectForKey() locks it too.
        removeObjectForKey(key);
        return;
    }
    // Refuse now what the file could not hold, rather than failing every later save.
    std::string error;
    if (!canHoldInPropertyList(value, &error)) {
        log("User defaults: cannot set \"{}\": {}", key, error);
        return;
    }
    std::lock_guard lock(mutex_);
    // What the key already holds leaves nothing new to save (a start sets many values to what they were).
    if (const Value* current = values_.find(key); current && *current == value)
        return;
    values_.set(key, std::move(value));
    // Marks the dictionary as changed for the next synchronize(). The comparison above looks at
    // values_ alone, so a value equal to its registered default is still stored.
    ++generation_;
}

// Removes the set value only: a registered default for the key shows through again afterwards.
void UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (values_.remove(key))
        ++generation_;
}

bool UserDefaults::setArchivedObject(const Archived& root, std::string_view key) {
    std::string error;
    Bytes bytes = archive(root, &error);
    // Returning here leaves whatever the key held before.
    if (!error.empty()) {
        log("User defaults: cannot archive \"{}\": {}", key, error);
        return false;
    }
    setData(std::move(bytes), key);
    return true;
}

std::optional<Archived> UserDefaults::archivedObjectForKey(std::string_view key) const {
    const Value value = lookup(key);
    if (!value.isData())
        return std::nullopt;
    std::string error;
    auto root = unarchive(value.asData(), &error);
    if (!root)
        log("User defaults: cannot unarchive \"{}\": {}", key, error);
    return root;
}

// Works in three steps: copy values and count under mutex_, write the copy without it, then record
// the count that was written.
bool UserDefaults::synchronize() {
    // One save at a time; readers and writers of values only wait for the snapshot, not for the disk.
    std::lock_guard saveLock(saveMutex_);
    Value snapshot;
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        // Nothing has changed since the last successful save, so the disk is not touched.
        if (generation_ == savedGeneration_)
            return true;
        snapshot = values_;
        generation = generation_;
    }
    std::error_code ec;
    const auto folder = std::filesystem::path(path_).parent_path();
    // A bare file name has no parent folder to create.
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    std::string error;
    if (!writePropertyList(snapshot, std::filesystem::path(path_), &error)) {
        log("User defaults: cannot save {}: {}", path_, error);
        // savedGeneration_ stays behind generation_, so the next call tries again.
        return false;
    }
    std::lock_guard lock(mutex_);
    // Records the snapshot's count, not the present one. If the snapshot was taken at 5 and a
    // setter made it 6 during the write, 5 is stored and the next call saves the newer value.
    savedGeneration_ = generation;
    return true;
}

} // namespace fnd
