// The pins of a planned item's places (an exhibitor's stands, a session's rooms) for the map screen: one per
// place whose map is in the store, titled with the item's name and the given second line, opening the
// item's card when touched.
#pragma once

#include "Base/UI/HVMapScreenOpener.h"
#include "Platform/Store/Forward.h"

#include <string>

class HVScreenServices;

// How many pins were added.
std::size_t addPinsOfItem(HVMapScreenContents& contents, const store::ObjectPtr& item, const std::string& subtitle,
                          const HVScreenServices& services);
