#include "Platform/Foundation/Path.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace fnd {

namespace {

// The path with links resolved for the part that exists and "." and ".." folded lexically for the rest.
std::optional<fs::path> resolved(const fs::path& path) {
    std::error_code error;
    fs::path result = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error)
        return std::nullopt;
    return result.lexically_normal();
}

bool hasParentStep(const fs::path& path) {
    for (const auto& part : path)
        if (part == "..")
            return true;
    return false;
}

// Whether path lies inside folder as written, and the components below folder hold no symbolic link up to the
// first one that does not exist. Then resolving the links of path gives the resolved folder followed by those
// same components, so it is inside whatever the folder itself resolves to: a few lstat calls instead of
// resolving every component of both paths. False means "not shown this way", not "outside".
bool insideWithoutLinks(const fs::path& folder, const fs::path& path) {
    // ".." after a link climbs from the link's target, not lexically: such paths take the full check.
    if (!folder.is_absolute() || !path.is_absolute() || hasParentStep(folder) || hasParentStep(path))
        return false;
    const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return false;
    fs::path at = folder;
    for (const auto& part : relative) {
        if (part.empty() || part == ".")
            continue;
        at /= part;
        struct stat info;
        if (::lstat(at.c_str(), &info) != 0)
            return errno == ENOENT;
        if (S_ISLNK(info.st_mode))
            return false;
    }
    return true;
}

} // namespace

bool isPathInside(std::string_view folder, std::string_view path) {
    if (insideWithoutLinks(fs::path(folder), fs::path(path)))
        return true;
    const auto base = resolved(fs::path(folder));
    const auto target = resolved(fs::path(path));
    if (!base || !target)
        return false;
    const fs::path relative = target->lexically_relative(*base);
    if (relative.empty())
        return false;
    if (relative == ".")
        return true;
    return *relative.begin() != "..";
}

std::optional<std::string> childPath(std::string_view folder, std::string_view name) {
    if (name.empty() || folder.empty() || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    const fs::path relative(name);
    if (relative.is_absolute() || relative.has_root_path())
        return std::nullopt;
    bool hasPart = false;
    for (const auto& part : relative) {
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            hasPart = true;
    }
    if (!hasPart)
        return std::nullopt;
    const fs::path joined = (fs::path(folder) / relative).lexically_normal();
    if (!isPathInside(folder, joined.string()))
        return std::nullopt;
    return joined.string();
}

} // namespace fnd
