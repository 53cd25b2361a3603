// The media module's short video: a few seconds of a moving booth plan, written as WebM (VP8) with FFmpeg's
// libraries, and a still of it for the galleries' thumbnails.
#pragma once

#include <filesystem>
#include <string>

namespace demoevent {

// Writes the video and its still; false with `error` set when FFmpeg cannot.
bool writeDemoVideo(const std::filesystem::path& video, const std::filesystem::path& still, std::string* error);

} // namespace demoevent
