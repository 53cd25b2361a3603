#include "Platform/Foundation/Path.h"

#include <filesystem>
#include <system_error>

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

} // namespace

bool isPathInside(std::string_view folder, std::string_view path) {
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
