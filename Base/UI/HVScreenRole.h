// What a screen is to the bar buttons of the screen above it; screens of other libraries that are not built
// on HVViewController adopt HVScreenRoleProvider to be told apart.
#pragma once

namespace ui {
class ViewController;
}

enum class HVScreenRole { Other, Menu, Launchers, EventBriefs, Standalone };

class HVScreenRoleProvider {
public:
    virtual ~HVScreenRoleProvider() = default;
    virtual HVScreenRole screenRole() const = 0;
};

// The role of any screen: Other for one that does not tell.
HVScreenRole screenRoleOf(const ui::ViewController* screen);
