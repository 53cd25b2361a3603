/*
 * Builds file names for note media and deletes such files within a limited set of folders. Names
 * come from an object identifier and an extension, each hashed when it has characters outside a
 * small set, plus a new UUID that keeps two media of one object apart. Deletion resolves the path
 * and each root before comparing them.
 */
#include "Base/Model/HVNoteFile.h"

#include "Base/Core/HVAppConfig.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Uuid.h"

#include <cctype>
#include <filesystem>
#include <fmt/format.h>

namespace {

bool isSafeName(std::string_view text) {
    if (text.empty() || text == "." || text == "..")
        return false;
    // The cast matters because std::isalnum is undefined for negative char values, which bytes of
    // UTF-8 text can be.
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-'))
            return false;
    return true;
}

} // namespace

std::string HVNoteFile::pathForObjectId(const std::string& folder, std::string_view objectId,
                                        std::string_view extension) {
    std::string id = isSafeName(objectId) ? std::string(objectId) : crypto::sha1Hex(objectId);
    std::string ext = isSafeName(extension) ? std::string(extension) : crypto::sha1Hex(extension);
    return (std::filesystem::path(folder) / fmt::format("entity_{}_{}.{}", id, fnd::makeUuidString(), ext))
        .string();
}

std::string HVNoteFile::thumbnailPath(const std::string& path, std::string_view extension) {
    std::string suffix = "." + std::string(extension);
    // A path with another ending is kept whole: with "jpg", "a.jpg" gives "a_thumbnail.jpg" but
    // "a.png" gives "a.png_thumbnail.jpg".
    std::string base = path.ends_with(suffix) ? path.substr(0, path.size() - suffix.size()) : path;
    return base + "_thumbnail" + suffix;
}

bool HVNoteFile::removeFileAtPath(const std::string& path, std::vector<std::string> roots) {
    if (path.empty())
        return false;
    if (roots.empty()) {
        auto config = HVAppConfig::current();
        roots = {config->documentPath(), config->cachePath()};
    }
    std::error_code error;
    auto target = std::filesystem::weakly_canonical(path, error);
    if (error)
        return false;
    for (const auto& root : roots) {
        auto base = std::filesystem::weakly_canonical(root, error);
        if (error || base.empty())
            continue;
        // The comparison goes by path components, not characters: seen from "/x/Documents",
        // "/x/Documents2/a" is "../Documents2/a" and so lies outside, while "." is the root
        // itself.
        auto relative = target.lexically_relative(base);
        if (relative.empty() || relative == "." || *relative.begin() == "..")
            continue;
        // The regular-file test keeps directories from being removed; a missing file answers
        // false.
        bool removed =
            std::filesystem::is_regular_file(target, error) && std::filesystem::remove(target, error);
        return removed;
    }
    fnd::log("Refusing to delete {}: outside the application's folders", path);
    return false;
}

void HVNoteFile::removeFiles() {
    removeFileAtPath(path());
}
