// How a screen opens the list of a generic entity module through one of its filters without including the
// entity screens' module: that module installs the maker when it registers its screens.
#pragma once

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

using HVEntityFilterListMaker = std::function<std::shared_ptr<HVViewController>(const HVEntityFilterListRequest&)>;

// Installs the maker (an empty one removes it).
void setEntityFilterListMaker(HVEntityFilterListMaker maker);
// The list, not shown yet; null, and logged, when no maker is installed.
std::shared_ptr<HVViewController> entityFilterViewController(const HVEntityFilterListRequest& request);
