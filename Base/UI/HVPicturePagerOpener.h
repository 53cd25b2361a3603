// How a screen makes the full-screen picture pager and the video screen without including the media module:
// the module installs the makers in the screen registry's slots when it registers its screens; the screen
// presents or pushes what they make.
#pragma once

#include "Base/UI/HVScreenRegistry.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class HVMedium;
class HVModule;
class HVViewController;
namespace store {
class Context;
}

struct HVPicturePagerRequest {
    std::shared_ptr<HVModule> module;
    // The pages, in order: pictures with their thumbnail and full-size addresses.
    std::vector<std::shared_ptr<HVMedium>> media;
    // The page shown first.
    std::size_t mediumIndex = 0;
};

// The pager, not shown yet.
struct HVPicturePagerSlot {
    using Opener = std::function<std::shared_ptr<HVViewController>(const HVPicturePagerRequest& request)>;
    static constexpr const char* what = "the picture pager";
};

// A picture by its thumbnail and full-size addresses.
struct HVPictureAddresses {
    std::string thumb;
    std::string path;
};
// Presents the pager over the screen on the pictures at that index, titled when a title is given. The pages
// are items of a store-less context that nothing saves, returned for the screen to keep while they show;
// none when no pager is installed.
std::shared_ptr<store::Context> presentPicturePager(HVViewController& screen,
                                                   const std::vector<HVPictureAddresses>& pictures,
                                                   std::size_t index, const std::string& title = {});

struct HVVideoRequest {
    std::shared_ptr<HVModule> module;
    // The video's address.
    std::string path;
};
// The video screen, not shown yet.
struct HVVideoScreenSlot {
    using Opener = std::function<std::shared_ptr<HVViewController>(const HVVideoRequest& request)>;
    static constexpr const char* what = "the video screen";
};
