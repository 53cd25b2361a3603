// PNG written with light compression (ISA-L's quick deflate, each row filtered by its left neighbours): many
// times quicker to make than Image::pngData and larger, for big pictures written once (a video's first frame,
// a screenshot).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gfx {

class Image;

// Empty when the image cannot be written.
std::vector<std::uint8_t> quickPngData(const Image& image);
// Writes it to the file; false when it could not be made or written.
bool writeQuickPng(const Image& image, const std::string& path);

} // namespace gfx
