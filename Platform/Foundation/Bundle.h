// Folders of named resources: the application bundle, folders inside it opened as bundles ("Event42"), and
// their localised string tables. A name from outside text never reaches outside its bundle's folder.
#pragma once

#include "Platform/Foundation/LocalizedFormat.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

class StringsTable;

class Bundle : public std::enable_shared_from_this<Bundle> {
public:
    // The application bundle: the folder given to setMainPath, else $SARVIK_RESOURCES, else the source tree's
    // Resources/ folder. Never null (a missing folder simply holds no resources).
    static std::shared_ptr<Bundle> main();
    // An empty path restores the default. Bundles handed out before keep their folder.
    static void setMainPath(std::string_view path);
    static std::string defaultMainPath();

    // Nothing when path is no folder.
    static std::shared_ptr<Bundle> atPath(std::string_view path);

    explicit Bundle(std::string path);
    ~Bundle();

    const std::string& path() const { return path_; }

    // A folder directly or deeper inside this bundle, opened as a bundle; nothing when it is missing or would
    // lie outside this one.
    std::shared_ptr<Bundle> bundleForFolder(std::string_view name) const;

    // "name.type" (just name when type is empty) in directory (empty: the top), looked up first outside any
    // language folder, then in <lang>.lproj for each preferred language and "en". Files and folders count.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type,
                                               std::string_view directory = {}) const;

    // Every entry of directory whose extension is type (every entry when type is empty), sorted by name.
    std::vector<std::string> pathsForResources(std::string_view type, std::string_view directory = {}) const;

    // The languages this bundle has string tables for (its <lang>.lproj folders), sorted.
    std::vector<std::string> localizations() const;

    // The text of key in table (<lang>.lproj/<table>.strings) of the first preferred language that has the
    // key, then of "en"; the key itself when none has it.
    std::string localizedString(std::string_view key, std::string_view table = "Localizable") const;
    // The keys localizedString was asked for that no table had: a screen showing one shows it as it stands.
    std::set<std::string, std::less<>> missingKeys() const;
    // The keys of the table with their texts, in the first of the preferred languages and "en" that has each.
    std::map<std::string, std::string, std::less<>>
    entriesOfTable(std::string_view table = "Localizable") const;

private:
    std::optional<std::string> resolveInside(const std::string& folder, std::string_view name) const;
    std::shared_ptr<const StringsTable> table(const std::string& language, std::string_view name) const;

    std::string path_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::shared_ptr<const StringsTable>, std::less<>> tables_;
    mutable std::set<std::string, std::less<>> missingKeys_;
};

// The user's preferred languages, most preferred first, as language codes ("fr", "en"): the list given to
// setPreferredLanguages, else $LANGUAGE, $LC_ALL, $LC_MESSAGES, $LANG ("C" and "POSIX" name none).
std::vector<std::string> preferredLanguages();
// An empty list restores the environment's.
void setPreferredLanguages(std::vector<std::string> languages);

// The main bundle's text for key in its "Localizable" table; the key when missing.
std::string localizedString(std::string_view key);

// The main bundle's format for key filled with the arguments (see formatLocalized).
template <typename... Args> std::string localizedFormat(std::string_view key, const Args&... args) {
    return formatLocalized(localizedString(key), args...);
}

} // namespace fnd
