/*
 * Backs the objects that describe a navigation bar's contents without drawing them: single button
 * items, and the navigation item that groups them for one screen. A setter stores its value first
 * and then calls notify(), so a listener that reads the object back sees the new state. The
 * changed callback is one slot per object, so assigning another listener replaces the earlier one.
 * A navigation item reports changes to its own fields and lists, while an edit inside a button
 * item is reported through that item's own callback.
 */
#include "Platform/UI/BarItems.h"

namespace ui {

BarButtonItem::BarButtonItem(std::string title, BarButtonItemStyle style, Action action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(gfx::ImagePtr image, BarButtonItemStyle style, Action action)
    : image_(std::move(image)), style_(style), action_(std::move(action)) {}

// Only Done gets the Done style; the other system items start as Bordered, whereas a default-made
// or custom-view item starts as Plain.
BarButtonItem::BarButtonItem(BarButtonSystemItem item, Action action)
    : style_(item == BarButtonSystemItem::Done ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered),
      systemItem_(item), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}

void BarButtonItem::setTitle(std::string title) {
    title_ = std::move(title);
    notify();
}
void BarButtonItem::setImage(gfx::ImagePtr image) {
    image_ = std::move(image);
    notify();
}
void BarButtonItem::setStyle(BarButtonItemStyle style) {
    style_ = style;
    notify();
}
void BarButtonItem::setCustomView(std::shared_ptr<View> view) {
    customView_ = std::move(view);
    notify();
}
void BarButtonItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    notify();
}
void BarButtonItem::setTintColor(std::optional<gfx::Color> color) {
    tint_ = color;
    notify();
}
void BarButtonItem::setWidth(double width) {
    width_ = width;
    notify();
}

std::string BarButtonItem::displayTitle() const {
    // A title of its own wins, and an image suppresses the built-in text even when the title is
    // empty: an Add item given an image yields "" rather than "+". Both space items and None reach
    // the default and yield "".
    if (!title_.empty() || image_)
        return title_;
    switch (systemItem_) {
    case BarButtonSystemItem::Done:
        return "Done";
    case BarButtonSystemItem::Cancel:
        return "Cancel";
    case BarButtonSystemItem::Edit:
        return "Edit";
    case BarButtonSystemItem::Save:
        return "Save";
    case BarButtonSystemItem::Add:
        return "+";
    case BarButtonSystemItem::Compose:
        return "✎";
    case BarButtonSystemItem::Reply:
        return "↩";
    case BarButtonSystemItem::Action:
        return "⇪";
    case BarButtonSystemItem::Organize:
        return "▤";
    case BarButtonSystemItem::Bookmarks:
        return "☆";
    case BarButtonSystemItem::Search:
        return "⌕";
    case BarButtonSystemItem::Refresh:
        return "↻";
    case BarButtonSystemItem::Stop:
        return "✕";
    case BarButtonSystemItem::Camera:
        return "◉";
    case BarButtonSystemItem::Trash:
        return "🗑";
    case BarButtonSystemItem::Play:
        return "▶";
    case BarButtonSystemItem::Pause:
        return "❚❚";
    case BarButtonSystemItem::Rewind:
        return "◀◀";
    case BarButtonSystemItem::FastForward:
        return "▶▶";
    default:
        return {};
    }
}

void BarButtonItem::trigger() {
    if (!enabled_ || !action_)
        return;
    // Keeps the item alive if the action drops its last owner. Locking the weak pointer gives
    // null, not an exception, for an item that no shared_ptr owns.
    auto self = weak_from_this().lock();
    auto action = action_; // the action may replace itself
    action(*this);
}

void NavigationItem::setTitle(std::string title) {
    title_ = std::move(title);
    notify();
}
void NavigationItem::setTitleView(std::shared_ptr<View> view) {
    titleView_ = std::move(view);
    notify();
}
void NavigationItem::setPrompt(std::string prompt) {
    prompt_ = std::move(prompt);
    notify();
}
void NavigationItem::setLeftBarButtonItem(BarButtonItemPtr item, bool) {
    // Replaces the whole left list, so a null item simply empties it.
    left_.clear();
    if (item)
        left_.push_back(std::move(item));
    notify();
}
void NavigationItem::setLeftBarButtonItems(std::vector<BarButtonItemPtr> items, bool) {
    // Nulls are dropped so that the lists hold only real items and readers need no check for each
    // entry.
    std::erase(items, nullptr);
    left_ = std::move(items);
    notify();
}
void NavigationItem::setRightBarButtonItem(BarButtonItemPtr item, bool) {
    right_.clear();
    if (item)
        right_.push_back(std::move(item));
    notify();
}
void NavigationItem::setRightBarButtonItems(std::vector<BarButtonItemPtr> items, bool) {
    std::erase(items, nullptr);
    right_ = std::move(items);
    notify();
}
void NavigationItem::addRightBarButtonItem(BarButtonItemPtr item) {
    // A null item changes nothing, so the listener is not called either.
    if (!item)
        return;
    right_.push_back(std::move(item));
    notify();
}
void NavigationItem::setBackBarButtonItem(BarButtonItemPtr item) {
    back_ = std::move(item);
    notify();
}
void NavigationItem::setHidesBackButton(bool hides, bool) {
    hidesBackButton_ = hides;
    notify();
}
void NavigationItem::setLeftItemsSupplementBackButton(bool value) {
    supplementBack_ = value;
    notify();
}

} // namespace ui
