// The user's Documents and Caches roots of the application: set at start by the program (or by tests), else
// the XDG data and cache folders followed by the application's folder name.
#pragma once

#include <string>
#include <string_view>

namespace fnd {

// The application's folder name under the XDG folders ("sarvik" unless changed).
std::string applicationFolderName();
void setApplicationFolderName(std::string_view name);

// Paths only; nothing is created here (callers create what they need on demand).
// Default: $XDG_DATA_HOME (or ~/.local/share) / applicationFolderName().
std::string documentsDirectory();
// Default: $XDG_CACHE_HOME (or ~/.cache) / applicationFolderName().
std::string cachesDirectory();

// An empty path restores the default.
void setDocumentsDirectory(std::string_view path);
void setCachesDirectory(std::string_view path);

// The user's Pictures and Videos folders, where the photo and video pickers look: $XDG_PICTURES_DIR and
// $XDG_VIDEOS_DIR, else ~/Pictures and ~/Videos, unless set (tests, the headless runner). An empty path
// restores the default.
std::string picturesDirectory();
std::string videosDirectory();
void setPicturesDirectory(std::string_view path);
void setVideosDirectory(std::string_view path);

} // namespace fnd
