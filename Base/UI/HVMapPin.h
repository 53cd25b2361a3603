// A pin that a screen hands to the map screen: two lines of title and a place in map coordinates, and what a
// tap on it opens.
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class ViewController;
}

class HVMapPin {
public:
    const std::string& title1() const { return title1_; }
    void setTitle1(std::string title) { title1_ = std::move(title); }
    const std::string& title2() const { return title2_; }
    void setTitle2(std::string title) { title2_ = std::move(title); }
    gfx::Point position() const { return position_; }
    void setPosition(gfx::Point position) { position_ = position; }
    // The screen a tap on the pin opens, or none.
    std::function<std::shared_ptr<ui::ViewController>()> onTouchBlock;

private:
    std::string title1_;
    std::string title2_;
    gfx::Point position_;
};
