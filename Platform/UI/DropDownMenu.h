// A drop-down menu under the navigation bar: a list of titled items that slides down over a rectangle of a
// view, runs an item's action when chosen and slides back up.
#pragma once

#include "Platform/Graphics/Font.h"
#include "Platform/UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class DropDownMenu;
class ScrollView;

class DropDownMenuDelegate {
public:
    virtual ~DropDownMenuDelegate() = default;
    virtual void dropDownMenuWillOpen(DropDownMenu&) {}
    virtual void dropDownMenuDidOpen(DropDownMenu&) {}
    virtual void dropDownMenuWillClose(DropDownMenu&) {}
    virtual void dropDownMenuDidClose(DropDownMenu&) {}
};

struct DropDownMenuItem {
    std::string title;
    gfx::ImagePtr image;
    std::function<void()> action;
};

class DropDownMenu : public std::enable_shared_from_this<DropDownMenu> {
public:
    DropDownMenu();
    ~DropDownMenu();
    DropDownMenu(const DropDownMenu&) = delete;
    DropDownMenu& operator=(const DropDownMenu&) = delete;

    void addItem(std::string title, gfx::ImagePtr image, std::function<void()> action);
    const std::vector<DropDownMenuItem>& items() const { return items_; }
    void removeAllItems();

    void setDelegate(std::weak_ptr<DropDownMenuDelegate> delegate) { delegate_ = std::move(delegate); }

    // The look; changes apply the next time the menu opens.
    gfx::Font font = gfx::Font::boldSystem(14);
    double itemHeight = 48;
    double separatorHeight = 1;
    double borderWidth = 1;
    Color borderColor = Color::grey(0.6);
    Color textColor = Color::grey(0.2);
    Color highlightedTextColor = Color::white();
    std::optional<Color> textShadowColor = Color::white();
    std::optional<Color> highlightedTextShadowColor;
    Size textShadowOffset{0, 1};
    Color backgroundColor = Color::grey(0.97);
    Color highlightedBackgroundColor = Color::rgb(0, 122 / 255.0, 1);
    Color separatorColor = Color::grey(0.85);
    Color highlightedSeparatorColor = Color::rgb(0, 100 / 255.0, 0.85);
    Color shadowColor = Color::black();
    double shadowOpacity = 0.3;
    double shadowRadius = 4;
    double animationDuration = 0.3;
    // Whether a chosen item's action waits until the menu has closed, or runs as the menu starts closing.
    bool waitsForAnimationBeforeAction = true;

    bool isOpen() const { return open_; }
    bool isAnimating() const { return animating_; }
    // Slides the list down from the top of the rectangle (in the view's coordinates); it takes the
    // rectangle's width and at most its height, scrolling when the items need more.
    void showFromRect(const Rect& rect, View& view, bool animated = true);
    // Moves an open menu to another rectangle (layout passes of its owner).
    void setRect(const Rect& rect);
    Rect rect() const { return rect_; }
    void close(bool animated = true);
    // What a tap on the item does: closes the menu and runs the item's action.
    void selectItem(std::size_t index);

    // The view that holds the list while the menu is shown.
    ViewPtr containerView() const { return container_; }

private:
    void layoutList();
    void finishClosing();
    double listHeight() const;

    std::vector<DropDownMenuItem> items_;
    std::weak_ptr<DropDownMenuDelegate> delegate_;
    bool open_ = false, animating_ = false;
    Rect rect_;
    ViewPtr container_;
    std::shared_ptr<ScrollView> list_;
    // A chosen item's action waiting for the menu to close.
    std::function<void()> pendingAction_;
    // Bumped by every open and close so that a stale animation's completion does nothing.
    unsigned generation_ = 0;
};

} // namespace ui
