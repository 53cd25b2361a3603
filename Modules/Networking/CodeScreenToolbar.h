// The tool bar of the screens that show a code full screen (the own card, the badge): one "Modify" button in
// the middle, shown translucent while the screen is on top.
#pragma once

#include "Platform/UI/Forward.h"

#include <functional>
#include <vector>

class HVViewController;

std::vector<ui::BarButtonItemPtr> modifyToolbarItems(HVViewController& screen, std::function<void()> edit);
// Shows the navigation controller's tool bar, translucent, or hides it and makes it opaque again.
void showCodeToolbar(HVViewController& screen, bool shown, bool animated);
