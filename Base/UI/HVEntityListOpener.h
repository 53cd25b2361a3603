// How a screen opens the list of a generic entity module through one of its filters without including the
// entity screens' module: that module installs the maker in the screen registry's slot when it registers its
// screens.
#pragma once

#include "Base/UI/HVScreenRegistry.h"
#include "Platform/Store/Forward.h"

#include <functional>
#include <memory>
#include <string>

class HVViewController;

struct HVEntityFilterListRequest {
    // The module's id.
    std::string moduleId;
    // The filter the list applies (an HVEntityFilter; a "visit" filter lists the planned entities). It may
    // live in a throw-away context of its own.
    store::ObjectPtr filter;
};

// The list, not shown yet.
struct HVEntityFilterListSlot {
    using Opener = std::function<std::shared_ptr<HVViewController>(const HVEntityFilterListRequest&)>;
    static constexpr const char* what = "the entity list";
};
