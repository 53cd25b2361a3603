// A medium of a note (photo, sound or video) kept in the event's documents folder, with the safe naming and
// removal of its files.
#pragma once

#include "Base/Model/_HVNoteFile.h"

#include <string>
#include <string_view>
#include <vector>

class HVNoteFile : public _HVNoteFile {
public:
    // "entity_<object id>_<new UUID>.<extension>" in `folder`. The object id is the server's: kept when made
    // of [A-Za-z0-9._-] only (and not "." or ".."), otherwise replaced by its SHA-1, so that the name cannot
    // leave the folder.
    static std::string pathForObjectId(const std::string& folder, std::string_view objectId,
                                       std::string_view extension);
    // The path with ".<extension>" cut off and "_thumbnail.<extension>" added.
    static std::string thumbnailPath(const std::string& path, std::string_view extension);

    // Deletes a file only when it lies inside one of `roots` once links and ".." are resolved; answers
    // whether something was deleted. With no roots given, the application's Documents and Caches folders.
    static bool removeFileAtPath(const std::string& path, std::vector<std::string> roots = {});
    // Removes the medium's own files (path and thumbnail) under the same rule.
    virtual void removeFiles();
};
