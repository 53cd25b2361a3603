// The demo event's photo booth frames: pictures with a transparent window that the live camera picture
// shows through.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace demoevent {

// The frames' file names, in the order the booth pages through them.
std::vector<std::string> photoBoothFrameNames();
// Draws each frame into the folder.
void drawPhotoBoothFrames(const std::filesystem::path& folder);

} // namespace demoevent
