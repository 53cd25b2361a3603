// How a screen makes the full-screen picture pager without including the media module: the module installs
// the maker when it registers its screens; the screen presents what it makes.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class HVMedium;
class HVModule;
class HVViewController;

struct HVPicturePagerRequest {
    std::shared_ptr<HVModule> module;
    // The pages, in order: pictures with their thumbnail and full-size addresses.
    std::vector<std::shared_ptr<HVMedium>> media;
    // The page shown first.
    std::size_t mediumIndex = 0;
};

using HVPicturePagerFactory =
    std::function<std::shared_ptr<HVViewController>(const HVPicturePagerRequest& request)>;

// Installs the maker (an empty one removes it).
void setPicturePagerFactory(HVPicturePagerFactory factory);
// The pager, not shown yet; null, and logged, when no maker is installed.
std::shared_ptr<HVViewController> picturePagerViewController(const HVPicturePagerRequest& request);
