// The bar at the top of a navigation stack (title, back button, bar button items) and the toolbar at its
// bottom, both drawn in their tint, bar tint and style.
#pragma once

#include "Platform/UI/BarItems.h"
#include "Platform/UI/Forward.h"
#include "Platform/UI/Label.h"

#include <functional>

namespace ui {

enum class BarStyle { Default, Black };

// The look shared by navigation bars and toolbars.
class Bar : public View {
public:
    explicit Bar(const Rect& frame);

    BarStyle barStyle() const { return style_; }
    void setBarStyle(BarStyle style);
    std::optional<Color> barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<Color> color);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    gfx::ImagePtr backgroundImage() const { return background_; }
    void setBackgroundImage(gfx::ImagePtr image);
    gfx::ImagePtr shadowImage() const { return shadow_; }
    void setShadowImage(gfx::ImagePtr image);
    // The colour the bar fills with.
    Color fillColor() const;
    // The colour of the items' titles: the tint, white on black bars without a tint.
    Color barStyleTint() const;

    void drawRect(gfx::Context& context, const Rect& rect) override;
    // Paints the items' buttons again in the tint the bar has now.
    void layoutSubviews() override;

protected:
    // A button for a bar button item (a custom view is used as it is). Its title and its picture take the
    // item's tint, or the bar's: a bar's pictures are shapes in one colour, drawn the colour of the bar's
    // text.
    ViewPtr makeItemView(const BarButtonItemPtr& item, bool prominent);
    // Lays items out from `x` leftwards or rightwards; returns where the row ended.
    double placeItems(const std::vector<ViewPtr>& views, double x, double height, bool fromRight);
    virtual bool shadowAtBottom() const { return true; }

private:
    // An item's button with what its tint is painted from.
    struct TintedItem {
        std::weak_ptr<Button> button;
        gfx::ImagePtr image;          // the item's own picture, unpainted
        std::optional<Color> ownTint; // the item's tint, when it has one
        Color painted;                // the tint the button shows
    };
    void paintItem(TintedItem& tinted, Button& button, Color tint);

    BarStyle style_ = BarStyle::Default;
    std::optional<Color> barTint_;
    bool translucent_ = true;
    gfx::ImagePtr background_, shadow_;
    std::vector<TintedItem> tinted_;
};

class NavigationBar : public Bar {
public:
    static constexpr double Height = 44;
    explicit NavigationBar(const Rect& frame = {0, 0, 320, Height});

    // The stack of items: the top one is shown, the one below names the back button.
    const std::vector<NavigationItem*>& items() const { return items_; }
    void setItems(std::vector<NavigationItem*> items, bool animated = false);
    NavigationItem* topItem() const { return items_.empty() ? nullptr : items_.back(); }
    NavigationItem* backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2]; }

    // Title font and colour (the text attributes the application sets).
    void setTitleTextAttributes(gfx::Attributes attributes);
    const gfx::Attributes& titleTextAttributes() const { return titleAttributes_; }

    // Called when the back button is tapped.
    std::function<void()> onBack;

    // The views shown now, for tests and hit testing.
    Label& titleLabel() { return *titleLabel_; }
    std::shared_ptr<Button> backButton() const { return backButton_; }
    const std::vector<ViewPtr>& leftViews() const { return left_; }
    const std::vector<ViewPtr>& rightViews() const { return right_; }

    // Rebuilds the item views from the top item.
    void reload();
    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override { return {size.width, Height}; }
    std::string className() const override { return "NavigationBar"; }

private:
    std::vector<NavigationItem*> items_;
    gfx::Attributes titleAttributes_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> backButton_;
    ViewPtr titleView_;
    std::vector<ViewPtr> left_, right_;
};

class Toolbar : public Bar {
public:
    static constexpr double Height = 44;
    explicit Toolbar(const Rect& frame = {0, 0, 320, Height});

    const std::vector<BarButtonItemPtr>& items() const { return items_; }
    void setItems(std::vector<BarButtonItemPtr> items, bool animated = false);
    const std::vector<ViewPtr>& itemViews() const { return views_; }

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override { return {size.width, Height}; }
    std::string className() const override { return "Toolbar"; }

protected:
    bool shadowAtBottom() const override { return false; }

private:
    std::vector<BarButtonItemPtr> items_;
    std::vector<ViewPtr> views_;
};

} // namespace ui
