// User defaults: small settings that outlive the process, kept in a property-list file.
//
// A value set answers first, then a registered default, then nothing. Changes are written, atomically, by
// synchronize() (and when the defaults are destroyed, e.g. the standard ones at exit). A damaged file is
// logged, copied aside to path + ".damaged", and read as empty defaults; it stays in place until the next
// successful save replaces it. Safe to use from several threads.
#pragma once

#include "Platform/Foundation/Archive.h"
#include "Platform/Foundation/Forward.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

class UserDefaults {
public:
    // Loads the file at path (nothing there is fine: the defaults start empty).
    explicit UserDefaults(std::string path);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's defaults, at standardPath().
    static UserDefaults& standard();
    // $XDG_CONFIG_HOME (or ~/.config) / applicationFolderName() / "defaults.plist", unless set (before the
    // first use of standard(); later calls are refused and logged).
    static std::string standardPath();
    static void setStandardPath(std::string path);
    // Saves the standard defaults when they are in use, as their destruction at the process's exit does; for a
    // program that ends without destroying its statics.
    static bool synchronizeStandard();

    const std::string& path() const { return path_; }

    // Merges a dictionary into the registered defaults (kept in memory only, never saved).
    void registerDefaults(const Value& dictionary);

    // The value set, else the registered default, else null.
    Value objectForKey(std::string_view key) const;
    // Typed readings with the lenient rules of Value::integerValue() and its siblings: "42" reads as 42,
    // "YES" as true. stringForKey: a text, or a number's decimal text; empty otherwise.
    std::string stringForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    std::optional<Date> dateForKey(std::string_view key) const;
    // Empty when absent or not data.
    Bytes dataForKey(std::string_view key) const;
    // The array or dictionary, or null when absent or of another type.
    Value arrayForKey(std::string_view key) const;
    Value dictionaryForKey(std::string_view key) const;
    // Everything, registered defaults overridden by values set.
    Value dictionaryRepresentation() const;

    // Setting null removes the key. A value a property list cannot hold (null inside a container, text with
    // control characters) is refused and logged, and changes nothing.
    void setObject(Value value, std::string_view key);
    void setString(std::string_view value, std::string_view key) { setObject(Value(value), key); }
    void setInteger(std::int64_t value, std::string_view key) { setObject(Value(value), key); }
    void setDouble(double value, std::string_view key) { setObject(Value(value), key); }
    void setBool(bool value, std::string_view key) { setObject(Value(value), key); }
    void setDate(Date value, std::string_view key) { setObject(Value(value), key); }
    void setData(Bytes value, std::string_view key) { setObject(Value(std::move(value)), key); }
    void removeObjectForKey(std::string_view key);

    // Keyed archives (sets, application objects, ...) stored as data under a key. False, logged, when the
    // graph cannot be archived.
    bool setArchivedObject(const Archived& root, std::string_view key);
    // Nothing when absent, not data, or not a readable archive (logged).
    std::optional<Archived> archivedObjectForKey(std::string_view key) const;

    // Writes pending changes. False when the write failed (logged; the changes stay pending and the file
    // keeps its previous content).
    bool synchronize();

private:
    void load();
    Value lookup(std::string_view key) const;

    const std::string path_;
    mutable std::mutex mutex_;
    Value values_;     // dictionary
    Value registered_; // dictionary
    std::uint64_t generation_ = 0;
    std::uint64_t savedGeneration_ = 0;
    std::mutex saveMutex_;
};

} // namespace fnd
