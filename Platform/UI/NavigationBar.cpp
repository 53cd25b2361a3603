/*
 * Draws bars and turns their button items into views, which are then placed along the bar. The
 * base class does the painting, makes the item views and remembers the buttons it tinted; the
 * navigation bar and the toolbar rebuild their views when their items change and position them
 * during layout. Each subclass runs the base layout first, so buttons get their current tint
 * before they are placed.
 */
#include "Platform/UI/NavigationBar.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/ImageOps.h"
#include "Platform/UI/Button.h"

#include <cmath>

namespace ui {

namespace {
constexpr double ItemMargin = 8;
constexpr double ItemSpacing = 8;
} // namespace

Bar::Bar(const Rect& frame) : View(frame) {
    setAutoresizingMask(Autoresizing::FlexibleWidth);
}

void Bar::setBarStyle(BarStyle style) {
    style_ = style;
    setNeedsDisplay();
}
void Bar::setBarTintColor(std::optional<Color> color) {
    barTint_ = color;
    setNeedsDisplay();
}
void Bar::setTranslucent(bool translucent) {
    translucent_ = translucent;
    setNeedsDisplay();
}
void Bar::setBackgroundImage(gfx::ImagePtr image) {
    background_ = std::move(image);
    setNeedsDisplay();
}
void Bar::setShadowImage(gfx::ImagePtr image) {
    shadow_ = std::move(image);
    setNeedsDisplay();
}

// An explicit bar tint wins over the style. Translucency scales the colour's own alpha, so a tint
// of alpha 0.5 is filled at 0.46.
Color Bar::fillColor() const {
    Color base = barTint_                    ? *barTint_
                 : style_ == BarStyle::Black ? Color::rgb(0.1, 0.1, 0.1)
                                             : Color::rgb(0.97, 0.97, 0.97);
    return translucent_ ? base.withAlpha(base.alpha() * 0.92) : base;
}

// White stands out on the dark fill of the black style; once a bar tint replaces that fill, the
// view's own tint is used again.
Color Bar::barStyleTint() const {
    return style_ == BarStyle::Black && !barTint_ ? Color::white() : tintColor();
}

void Bar::drawRect(gfx::Context& context, const Rect&) {
    Rect b = bounds();
    if (background_) {
        context.drawImage(*background_, b);
    } else {
        context.setFillColor(fillColor());
        context.fillRect(b);
    }
    // The hairline is half a point thick and lies inside the bounds, on the edge that faces the
    // content.
    Rect line = shadowAtBottom() ? Rect{0, b.height() - 0.5, b.width(), 0.5} : Rect{0, 0, b.width(), 0.5};
    // A shadow image replaces the hairline. A background image without a shadow image gets no line
    // at all.
    if (shadow_) {
        context.drawTiledImage(*shadow_, {0, shadowAtBottom() ? b.height() - shadow_->size().height : 0,
                                          b.width(), shadow_->size().height});
    } else if (!background_) {
        context.setFillColor(Color::rgb(0, 0, 0, 0.3));
        context.fillRect(line);
    }
}

// A custom view is returned as it is, with its own size and no tinting. A space becomes an
// invisible view that takes no touches and only occupies width.
ViewPtr Bar::makeItemView(const BarButtonItemPtr& item, bool prominent) {
    if (auto custom = item->customView())
        return custom;
    if (item->isSpace()) {
        auto space = std::make_shared<View>(Rect{0, 0, item->width(), 1});
        space->setBackgroundColor(std::nullopt);
        space->setOpaque(false);
        space->setUserInteractionEnabled(false);
        return space;
    }
    auto button = Button::make(ButtonType::System);
    button->setTitle(item->displayTitle());
    // Keeps the item's picture and own tint, so that layout can repaint the button later without
    // going back to the item.
    TintedItem tinted{button, item->image(), item->tintColor(), {}};
    paintItem(tinted, *button, item->tintColor() ? *item->tintColor() : barStyleTint());
    tinted_.push_back(std::move(tinted));
    button->titleLabel().setFont(prominent || item->style() == BarButtonItemStyle::Done
                                     ? gfx::Font::boldSystem(17)
                                     : gfx::Font::system(17));
    button->setEnabled(item->isEnabled());
    if (!item->accessibilityLabel().empty())
        button->setAccessibilityLabel(item->accessibilityLabel());
    // The button does not keep its item alive; a tap after the item is gone does nothing.
    std::weak_ptr<BarButtonItem> weak = item;
    button->addTarget(
        item.get(),
        [weak](Control&) {
            if (auto item = weak.lock())
                item->trigger();
        },
        ControlEventTouchUpInside);
    Size size = button->sizeThatFits({});
    // An explicit item width wins. Otherwise the natural width counts, but at least 30 points: a
    // title 22 wide still gets a button of 30.
    button->setFrame({0, 0, item->width() > 0 ? item->width() : std::max(size.width, 30.0), 30});
    return button;
}

void Bar::paintItem(TintedItem& tinted, Button& button, Color tint) {
    // Layout compares against this colour to skip buttons whose tint has not changed.
    tinted.painted = tint;
    button.setTitleColor(tint);
    // A clear tint leaves the picture as drawn rather than painting it out.
    if (tinted.image)
        button.setImage(tint.alpha() < 0.01 ? tinted.image
                                            : gfx::darkenedImage(tinted.image, tint.withAlpha(1)));
}

void Bar::layoutSubviews() {
    View::layoutSubviews();
    // A tint set after the items were made (a screen's colours come as it appears) reaches them here.
    std::erase_if(tinted_, [](const TintedItem& tinted) { return tinted.button.expired(); });
    for (TintedItem& tinted : tinted_) {
        Color tint = tinted.ownTint ? *tinted.ownTint : barStyleTint();
        if (!(tint == tinted.painted))
            if (auto button = tinted.button.lock())
                paintItem(tinted, *button, tint);
    }
}

// Lays the views out from x in one direction, centred vertically, and returns where the next one
// would start, spacing included. Widths 30 and 40 from x = 8 land at 8 and 46 and return 94; from
// the right, one view of 30 at x = 312 lands at 282 and returns 274. With no views x comes back
// unchanged.
double Bar::placeItems(const std::vector<ViewPtr>& views, double x, double height, bool fromRight) {
    for (const auto& view : views) {
        Rect f = view->frame();
        double y = std::round((height - f.height()) / 2);
        if (fromRight) {
            x -= f.width();
            view->setFrame({x, y, f.width(), f.height()});
            x -= ItemSpacing;
        } else {
            view->setFrame({x, y, f.width(), f.height()});
            x += f.width() + ItemSpacing;
        }
    }
    return x;
}

// ---- NavigationBar

NavigationBar::NavigationBar(const Rect& frame) : Bar(frame) {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(gfx::Font::boldSystem(17));
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setLineBreakMode(gfx::LineBreakMode::TruncatingTail);
    addSubview(titleLabel_);
}

// The bar keeps plain pointers and does not own the items, so they must stay alive for as long as
// they are set here.
void NavigationBar::setItems(std::vector<NavigationItem*> items, bool) {
    items_ = std::move(items);
    reload();
}

void NavigationBar::setTitleTextAttributes(gfx::Attributes attributes) {
    titleAttributes_ = std::move(attributes);
    reload();
}

// Rebuilds every item view from the top item. Old views come off first, because a custom view or
// title view belongs to its item and may be added again below.
void NavigationBar::reload() {
    for (auto& v : left_)
        v->removeFromSuperview();
    for (auto& v : right_)
        v->removeFromSuperview();
    left_.clear();
    right_.clear();
    if (backButton_)
        backButton_->removeFromSuperview();
    backButton_.reset();
    if (titleView_)
        titleView_->removeFromSuperview();
    titleView_.reset();

    NavigationItem* top = topItem();
    titleLabel_->setText(top ? top->title() : std::string());
    // The style's colour is set first so that a colour in the title attributes can override it.
    titleLabel_->setTextColor(barStyle() == BarStyle::Black ? Color::white() : Color::black());
    if (auto it = titleAttributes_.find(gfx::attr::Font); it != titleAttributes_.end())
        if (auto* font = std::get_if<gfx::Font>(&it->second))
            titleLabel_->setFont(*font);
    if (auto it = titleAttributes_.find(gfx::attr::ForegroundColor); it != titleAttributes_.end())
        if (auto* color = std::get_if<Color>(&it->second))
            titleLabel_->setTextColor(*color);
    if (!top) {
        setNeedsLayout();
        return;
    }
    if (top->titleView()) {
        titleView_ = top->titleView();
        addSubview(titleView_);
        titleLabel_->setHidden(true);
    } else {
        titleLabel_->setHidden(false);
    }
    NavigationItem* back = backItem();
    // Left items take the place of the back button unless the top item asks to have both.
    bool showBack = back && !top->hidesBackButton() &&
                    (top->leftBarButtonItems().empty() || top->leftItemsSupplementBackButton());
    if (showBack) {
        std::string title = back->backBarButtonItem() ? back->backBarButtonItem()->title() : back->title();
        // The limit is in bytes, not characters; a longer or empty title becomes the generic word.
        if (title.empty() || title.size() > 24)
            title = "Back";
        backButton_ = Button::make(ButtonType::System);
        backButton_->setTitle("‹ " + title);
        backButton_->setAccessibilityLabel(title);
        backButton_->setTitleColor(barStyleTint());
        backButton_->titleLabel().setFont(gfx::Font::system(17));
        backButton_->addTarget(
            this,
            [this](Control&) {
                if (onBack)
                    onBack();
            },
            ControlEventTouchUpInside);
        Size size = backButton_->sizeThatFits({});
        backButton_->setFrame({0, 0, std::min(size.width, 120.0), 30});
        addSubview(backButton_);
        // Placed first in the left list, the back button ends up at the bar's edge, before any
        // left items.
        left_.push_back(backButton_);
    }
    for (const auto& item : top->leftBarButtonItems()) {
        auto v = makeItemView(item, false);
        addSubview(v);
        left_.push_back(v);
    }
    // Placement runs inwards from the right edge, so the first right item is the outermost.
    for (const auto& item : top->rightBarButtonItems()) {
        auto v = makeItemView(item, false);
        addSubview(v);
        right_.push_back(v);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void NavigationBar::layoutSubviews() {
    Bar::layoutSubviews();
    Rect b = bounds();
    double leftEnd = placeItems(left_, ItemMargin, b.height(), false);
    double rightStart = placeItems(right_, b.width() - ItemMargin, b.height(), true);
    // The title centres on the bar while it fits between the items, else in the room left.
    double room = std::max(0.0, rightStart - leftEnd);
    if (titleView_) {
        Rect f = titleView_->frame();
        double width = std::min(f.width(), room);
        // Centred if possible, else pushed aside: with a bar 320 wide and free room from 94 to
        // 274, a width of 100 starts at 110, while a width of 170 would start at 75 and is moved
        // to 94. The inner max keeps the upper bound from falling below the lower one, which clamp
        // requires.
        double x = std::clamp(b.midX() - width / 2, leftEnd, std::max(leftEnd, rightStart - width));
        titleView_->setFrame({std::round(x), std::round((b.height() - f.height()) / 2), width, f.height()});
        return;
    }
    Size natural = titleLabel_->sizeThatFits({});
    double width = std::min(natural.width, room);
    double x = std::clamp(b.midX() - width / 2, leftEnd, std::max(leftEnd, rightStart - width));
    // The width is rounded up so that a fraction of a point does not truncate the title.
    titleLabel_->setFrame(
        {std::round(x), std::round((b.height() - natural.height) / 2), std::ceil(width), natural.height});
}

// ---- Toolbar

Toolbar::Toolbar(const Rect& frame) : Bar(frame) {
    // The flexible top margin keeps the toolbar at the bottom edge when its superview changes
    // height.
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
}

// Makes one view for each item in the same order; layout relies on views_[i] belonging to
// items_[i].
void Toolbar::setItems(std::vector<BarButtonItemPtr> items, bool) {
    for (auto& v : views_)
        v->removeFromSuperview();
    views_.clear();
    items_ = std::move(items);
    // An item that changes (enabled, title, image) is drawn again by the bar that shows it.
    std::weak_ptr<View> weak = weak_from_this();
    for (const auto& item : items_) {
        auto v = makeItemView(item, false);
        addSubview(v);
        views_.push_back(v);
        item->changed = [weak] {
            // The vector is passed by value, so the rebuild works from a copy while items_ is
            // being replaced.
            if (auto bar = std::static_pointer_cast<Toolbar>(weak.lock()))
                bar->setItems(bar->items_);
        };
    }
    setNeedsLayout();
}

void Toolbar::layoutSubviews() {
    Bar::layoutSubviews();
    Rect b = bounds();
    // Flexible spaces share what the other items leave.
    double used = 0;
    int flexible = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->systemItem() == BarButtonSystemItem::FlexibleSpace)
            ++flexible;
        else
            used += views_[i]->frame().width();
    }
    // The size is unsigned, so an empty list must not reach the subtraction.
    double gaps = items_.empty() ? 0 : ItemSpacing * (items_.size() - 1);
    double free = std::max(0.0, b.width() - 2 * ItemMargin - used - gaps);
    double x = ItemMargin;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        Rect f = views_[i]->frame();
        // The division happens only for a flexible space, so the count is at least 1. In a bar 320
        // wide, two items of 40 around one flexible space leave 320 - 16 - 80 - 16 = 208 for it,
        // and the last item ends at 312, the right margin.
        double width =
            items_[i]->systemItem() == BarButtonSystemItem::FlexibleSpace ? free / flexible : f.width();
        views_[i]->setFrame({std::round(x), std::round((b.height() - f.height()) / 2), width, f.height()});
        x += width + ItemSpacing;
    }
}

} // namespace ui
