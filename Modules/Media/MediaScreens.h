#pragma once

class HVScreenRegistry;

// The media galleries: the pages of the menu's media entry, and the picture pager behind every screen that
// opens one.
void registerMediaScreens(HVScreenRegistry& registry);
