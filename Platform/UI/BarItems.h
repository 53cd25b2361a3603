// Bar button items, the navigation item a screen shows in the navigation bar, and its tab bar item.
#pragma once

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Image.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class View;

enum class BarButtonItemStyle { Plain, Bordered, Done };
enum class BarButtonSystemItem {
    None,
    Done,
    Cancel,
    Edit,
    Save,
    Add,
    FlexibleSpace,
    FixedSpace,
    Compose,
    Reply,
    Action,
    Organize,
    Bookmarks,
    Search,
    Refresh,
    Stop,
    Camera,
    Trash,
    Play,
    Pause,
    Rewind,
    FastForward,
};

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem&)>;

    BarButtonItem() = default;
    BarButtonItem(std::string title, BarButtonItemStyle style, Action action = {});
    BarButtonItem(gfx::ImagePtr image, BarButtonItemStyle style, Action action = {});
    BarButtonItem(BarButtonSystemItem item, Action action = {});
    explicit BarButtonItem(std::shared_ptr<View> customView);

    template <typename... Args> static std::shared_ptr<BarButtonItem> make(Args&&... args) {
        return std::make_shared<BarButtonItem>(std::forward<Args>(args)...);
    }

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    gfx::ImagePtr image() const { return image_; }
    void setImage(gfx::ImagePtr image);
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style);
    BarButtonSystemItem systemItem() const { return systemItem_; }
    std::shared_ptr<View> customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> view);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    std::optional<gfx::Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<gfx::Color> color);
    // Fixed spaces and items with a width of their own; 0 sizes to fit.
    double width() const { return width_; }
    void setWidth(double width);
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }

    bool isSpace() const {
        return systemItem_ == BarButtonSystemItem::FlexibleSpace ||
               systemItem_ == BarButtonSystemItem::FixedSpace;
    }
    // The text shown for system items that have no picture of their own.
    std::string displayTitle() const;

    void setAction(Action action) { action_ = std::move(action); }
    // Runs the action (what a tap on the item's button does).
    void trigger();

    // Told when something shown changed, so that the bar rebuilds the item's button.
    std::function<void()> changed;

private:
    void notify() {
        if (changed)
            changed();
    }
    std::string title_;
    gfx::ImagePtr image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    BarButtonSystemItem systemItem_ = BarButtonSystemItem::None;
    std::shared_ptr<View> customView_;
    bool enabled_ = true;
    std::optional<gfx::Color> tint_;
    double width_ = 0;
    long tag_ = 0;
    std::string accessibilityLabel_;
    Action action_;
};
using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

// What a screen shows in the navigation bar while it is on top.
class NavigationItem {
public:
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    std::shared_ptr<View> titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> view);
    const std::string& prompt() const { return prompt_; }
    void setPrompt(std::string prompt);

    BarButtonItemPtr leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    void setLeftBarButtonItem(BarButtonItemPtr item, bool animated = false);
    const std::vector<BarButtonItemPtr>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<BarButtonItemPtr> items, bool animated = false);
    BarButtonItemPtr rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setRightBarButtonItem(BarButtonItemPtr item, bool animated = false);
    const std::vector<BarButtonItemPtr>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<BarButtonItemPtr> items, bool animated = false);
    // Adds the item after the right items already there.
    void addRightBarButtonItem(BarButtonItemPtr item);
    // The item that the next screen's back button shows (its title); null: this item's title.
    BarButtonItemPtr backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(BarButtonItemPtr item);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);
    bool leftItemsSupplementBackButton() const { return supplementBack_; }
    void setLeftItemsSupplementBackButton(bool value);

    // Told when anything shown changed.
    std::function<void()> changed;

private:
    void notify() {
        if (changed)
            changed();
    }
    std::string title_, prompt_;
    std::shared_ptr<View> titleView_;
    std::vector<BarButtonItemPtr> left_, right_;
    BarButtonItemPtr back_;
    bool hidesBackButton_ = false;
    bool supplementBack_ = false;
};

class TabBarItem {
public:
    std::string title;
    gfx::ImagePtr image;
    gfx::ImagePtr selectedImage;
    std::string badgeValue;
    long tag = 0;
};

} // namespace ui
