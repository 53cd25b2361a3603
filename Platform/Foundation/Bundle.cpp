/*
 * Finds files and translated texts in a folder tree, and keeps the process-wide main bundle and
 * language list. Lookups build candidate paths with childPath and accept those that stay inside
 * the bundle, trying the preferred languages in order and "en" last. String tables are loaded on
 * first use and cached per bundle. Two kinds of lock are involved: one for the process-wide state,
 * and one in each bundle for its tables and missing keys.
 */
#include "Platform/Foundation/Bundle.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/StringsTable.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef SARVIK_RESOURCES_DIR
// Used when the build defines no folder; being relative, it is resolved against the working
// directory of the process.
#define SARVIK_RESOURCES_DIR "Resources"
#endif

namespace fs = std::filesystem;

namespace fnd {

namespace {

// Process-wide state, read and written under its mutex. An empty mainPath or languages means that
// the default applies, and main stays null until it is first asked for.
struct Shared {
    std::mutex mutex;
    std::string mainPath;
    std::shared_ptr<Bundle> main;
    std::vector<std::string> languages;
};

// A local static is built on first use, and only once even with several threads, so it also works
// during the static initialisation of other files.
Shared& shared() {
    static Shared instance;
    return instance;
}

// "fr_FR.UTF-8@euro" and "fr-FR" give "fr"; "C" and "POSIX" give nothing.
std::string languageCode(std::string_view locale) {
    // Without a separator, end is npos and substr takes the whole text.
    const auto end = locale.find_first_of("_-.@");
    std::string code(locale.substr(0, end));
    if (code == "C" || code == "POSIX")
        return {};
    std::transform(code.begin(), code.end(), code.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return code;
}

// Codes are kept in order of preference without repeats: a LANGUAGE of "fr_FR:fr:en" with LANG
// "de_DE.UTF-8" gives fr, en, de.
std::vector<std::string> environmentLanguages() {
    std::vector<std::string> result;
    auto add = [&](std::string_view locale) {
        std::string code = languageCode(locale);
        if (!code.empty() && std::find(result.begin(), result.end(), code) == result.end())
            result.push_back(std::move(code));
    };
    // LANGUAGE is a priority list, honoured only when a real locale is set, as gettext does.
    const char* all = std::getenv("LC_ALL");
    const char* messages = std::getenv("LC_MESSAGES");
    const char* lang = std::getenv("LANG");
    // An empty variable counts as unset for the first two. LANG may still be null or empty here,
    // and the next check catches both.
    const char* chosen = all && *all ? all : messages && *messages ? messages : lang;
    if (!chosen || languageCode(chosen).empty())
        return result;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            add(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    add(chosen);
    return result;
}

// The error_code overload does not throw; a path that cannot be examined counts as missing.
bool exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

} // namespace

// The lock covers only the copy of the explicit list and is released before the environment is
// read.
std::vector<std::string> preferredLanguages() {
    {
        std::lock_guard lock(shared().mutex);
        if (!shared().languages.empty())
            return shared().languages;
    }
    return environmentLanguages();
}

void setPreferredLanguages(std::vector<std::string> languages) {
    std::lock_guard lock(shared().mutex);
    shared().languages = std::move(languages);
}

std::string Bundle::defaultMainPath() {
    if (const char* path = std::getenv("SARVIK_RESOURCES"); path && *path)
        return path;
    return SARVIK_RESOURCES_DIR;
}

std::shared_ptr<Bundle> Bundle::main() {
    // The mutex is not recursive. It can stay held while the bundle is made because neither
    // defaultMainPath nor the constructor locks it.
    std::lock_guard lock(shared().mutex);
    if (!shared().main)
        shared().main =
            std::make_shared<Bundle>(shared().mainPath.empty() ? defaultMainPath() : shared().mainPath);
    return shared().main;
}

void Bundle::setMainPath(std::string_view path) {
    std::lock_guard lock(shared().mutex);
    shared().mainPath = std::string(path);
    // The next call of main() builds a bundle for the new path; holders of the old one keep it
    // alive through their shared_ptr.
    shared().main.reset();
}

std::shared_ptr<Bundle> Bundle::atPath(std::string_view path) {
    std::error_code error;
    if (path.empty() || !fs::is_directory(fs::path(path), error))
        return nullptr;
    return std::make_shared<Bundle>(std::string(path));
}

Bundle::Bundle(std::string path) : path_(std::move(path)) {}

Bundle::~Bundle() = default;

// Gives the path of name in folder if it exists and lies inside the bundle. For a folder other
// than the bundle's own, childPath ties the name to that folder only, hence the second check
// against path_.
std::optional<std::string> Bundle::resolveInside(const std::string& folder, std::string_view name) const {
    auto candidate = childPath(folder, name);
    // Inside the bundle's own folder, childPath has already checked it with the links resolved; each check
    // resolves every component of both paths on disk.
    if (!candidate || !exists(*candidate) || (folder != path_ && !isPathInside(path_, *candidate)))
        return std::nullopt;
    return candidate;
}

std::shared_ptr<Bundle> Bundle::bundleForFolder(std::string_view name) const {
    auto folder = resolveInside(path_, name);
    if (!folder)
        return nullptr;
    // A name that turns out to be a plain file passes resolveInside but gives null here, since
    // atPath accepts only folders.
    return atPath(*folder);
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                   std::string_view directory) const {
    if (name.empty())
        return std::nullopt;
    std::string file(name);
    if (!type.empty()) {
        file += '.';
        file += type;
    }
    // The order of this list is the order of preference, as the first match wins. If "en" is
    // already among the preferred languages it is merely tried twice.
    std::vector<std::string> folders{path_};
    std::vector<std::string> languages = preferredLanguages();
    languages.push_back("en");
    for (const auto& language : languages)
        if (auto folder = childPath(path_, language + ".lproj"))
            folders.push_back(*folder);
    for (const auto& base : folders) {
        std::string folder = base;
        if (!directory.empty()) {
            auto inner = childPath(base, directory);
            // A directory refused by childPath ends the whole lookup instead of moving on to the
            // next language.
            if (!inner)
                return std::nullopt;
            folder = *inner;
        }
        if (auto found = resolveInside(folder, file))
            return found;
    }
    return std::nullopt;
}

std::vector<std::string> Bundle::pathsForResources(std::string_view type, std::string_view directory) const {
    std::vector<std::string> result;
    std::string folder = path_;
    if (!directory.empty()) {
        auto inner = childPath(path_, directory);
        if (!inner)
            return result;
        folder = *inner;
    }
    std::error_code error;
    // A folder that is missing or unreadable sets error at construction, so the loop is skipped
    // and the result is empty. An error while advancing ends the loop with the entries found so
    // far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& entry = it->path();
        const std::string extension = entry.extension().string();
        // extension() includes the dot, so ".png" is compared from its second character on. The
        // size test excludes entries with no extension or a bare trailing dot.
        if (!type.empty() && (extension.size() < 2 || std::string_view(extension).substr(1) != type))
            continue;
        if (isPathInside(path_, entry.string()))
            result.push_back(entry.string());
    }
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<std::string> Bundle::localizations() const {
    std::vector<std::string> result;
    for (const auto& folder : pathsForResources("lproj"))
        result.push_back(fs::path(folder).stem().string());
    return result;
}

// Loads a language's table once and then serves it from the cache. The lock is held during
// loading, so two threads asking for the same table do not both read it.
std::shared_ptr<const StringsTable> Bundle::table(const std::string& language, std::string_view name) const {
    const std::string cacheKey = language + '/' + std::string(name);
    std::lock_guard lock(mutex_);
    if (auto it = tables_.find(cacheKey); it != tables_.end())
        return it->second;
    std::shared_ptr<const StringsTable> loaded;
    auto folder = childPath(path_, language + ".lproj");
    auto file = folder ? resolveInside(*folder, std::string(name) + ".strings") : std::nullopt;
    if (file) {
        auto table = std::make_shared<StringsTable>(StringsTable::load(*file));
        // A table with an error is logged but still cached and used with whatever entries it
        // holds.
        if (!table->error().empty())
            log("Cannot read the strings table {}: {}", *file, table->error());
        loaded = std::move(table);
    }
    // A null result is cached too, so a missing file is not searched for again, and one added
    // later goes unnoticed by this bundle.
    tables_.emplace(cacheKey, loaded);
    return loaded;
}

// The fallback works per key: a French table lacking one key still serves its others, while that
// key comes from the next language.
std::string Bundle::localizedString(std::string_view key, std::string_view tableName) const {
    std::vector<std::string> languages = preferredLanguages();
    languages.push_back("en");
    for (const auto& language : languages) {
        if (auto strings = table(language, tableName))
            if (auto text = strings->find(key))
                return *text;
    }
    // Taken only after the loop, because table() locks the same non-recursive mutex. The lookup
    // before emplace avoids building a string for a key already recorded.
    std::lock_guard lock(mutex_);
    if (missingKeys_.find(key) == missingKeys_.end())
        missingKeys_.emplace(key);
    return std::string(key);
}

std::set<std::string, std::less<>> Bundle::missingKeys() const {
    std::lock_guard lock(mutex_);
    return missingKeys_;
}

std::map<std::string, std::string, std::less<>> Bundle::entriesOfTable(std::string_view tableName) const {
    std::vector<std::string> languages = preferredLanguages();
    languages.push_back("en");
    std::map<std::string, std::string, std::less<>> entries;
    // insert leaves existing keys alone, so the earlier language wins: with "ok" in fr and "ok"
    // and "quit" in en, the result has the French "ok" and the English "quit".
    for (const auto& language : languages)
        if (auto strings = table(language, tableName))
            entries.insert(strings->entries().begin(), strings->entries().end());
    return entries;
}

std::string localizedString(std::string_view key) {
    return Bundle::main()->localizedString(key);
}

} // namespace fnd
