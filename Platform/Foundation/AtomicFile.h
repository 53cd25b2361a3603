// Whole-file reads, and writes that replace a file atomically: a reader sees the old file or the new one,
// never a part, even when the process dies or the machine stops in the middle.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// Writes a temporary file in the same folder, fsyncs it, renames it over `path` and fsyncs the folder.
// On failure the previous file is untouched, the temporary file is removed and `error` says why.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// The whole content of a file; nothing (and a message in `error`) when it cannot be read.
std::optional<std::string> readFile(const std::string& path, std::string* error = nullptr);

// Temporary files of writeFileAtomically for `path` are named `path` + this + a unique suffix, so that
// leftovers of an interrupted write can be recognised and removed.
inline constexpr std::string_view atomicTemporaryInfix = ".saving-";

// Removes leftover temporary files of interrupted writes of `path` (those of processes no longer running).
void removeAtomicWriteLeftovers(const std::string& path);

// Tests only: called once the temporary file is written and synced, just before the rename, with its path.
// A test kills the process there (in a forked child), or returns false to make the write fail as an I/O
// error would. An empty function removes the hook.
using AtomicWriteHook = std::function<bool(const std::string& temporaryPath)>;
void setAtomicWriteHookForTesting(AtomicWriteHook hook);

} // namespace fnd
