#pragma once

#include "Platform/Graphics/Forward.h"

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class ViewController;

// The regular files of `folder` whose extension is one of `extensions` (lower case, with the dot, matched
// without regard to case), sorted by path, at most `most` of them. A missing folder lists nothing.
std::vector<std::filesystem::path> mediaFilesIn(const std::string& folder,
                                                std::initializer_list<std::string_view> extensions,
                                                std::size_t most);

struct MediaGridStyle {
    double tile = 75;
    double gap = 4;
    // Height of the line of text under each tile; 0 for none.
    double caption = 0;
    // Shown when no file gives a tile.
    std::string emptyText;
};

struct MediaGridTile {
    gfx::ImagePtr picture;
    std::string caption;
    std::function<void()> action;
};

// Fills the screen's view with a scrolling grid of the files' tiles under the navigation bar, each labelled
// with its file name for accessibility. `tileFor` gives no tile for a file that cannot be shown; the grid
// leaves no hole for it.
void fillMediaGrid(ViewController& screen, const std::vector<std::filesystem::path>& files,
                   const MediaGridStyle& style,
                   const std::function<std::optional<MediaGridTile>(const std::filesystem::path&)>& tileFor);

} // namespace ui
