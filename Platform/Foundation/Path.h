// Safe file paths built from outside text: a name can never lead out of the folder it is joined to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// folder joined with the relative name (which may hold sub-folders, "a/b.png"), or nothing when the name is
// empty, absolute, holds a NUL or a ".." component, or reaches outside the folder through a symbolic link
// that exists on disk. The folder itself is trusted; the result is the lexical join (links not resolved).
std::optional<std::string> childPath(std::string_view folder, std::string_view name);

// Whether path, with every existing symbolic link resolved, lies inside folder (also resolved), or is folder.
bool isPathInside(std::string_view folder, std::string_view path);

} // namespace fnd
