/*
 * Shows a scrollable list of titled rows that slides down inside a clipping container, and runs
 * the action of the row tapped. Opening builds the container, the list and its rows from the items
 * at that moment, and closing slides the list back up and throws them away. A tap on a row goes
 * through selectItem() to close(), a tap beside the list straight to close(), and both end in
 * finishClosing(). Animation completions carry the generation they started with, so one overtaken
 * by a later opening or closing does nothing. The delegate hears of the start and the end of each.
 */
#include "Platform/UI/DropDownMenu.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/Context.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/ScrollView.h"

#include <algorithm>

namespace ui {

namespace {

// The menu's look as it was when the menu opened; rows keep a copy, as a row can outlive its menu (a touch
// in progress holds it).
struct Look {
    gfx::Font font;
    double separatorHeight;
    Color textColor, highlightedTextColor;
    std::optional<Color> textShadowColor, highlightedTextShadowColor;
    Size textShadowOffset;
    Color backgroundColor, highlightedBackgroundColor, separatorColor, highlightedSeparatorColor;
};

// One row of the list: its title (and image) over the menu's colours, highlighted while touched.
class ItemView : public Control {
public:
    // Look is filled by position, so these values must stay in the order of its fields: two
    // colours swapped would still compile.
    ItemView(const DropDownMenu& menu, const DropDownMenuItem& item, bool last)
        : menu_{menu.font,
                menu.separatorHeight,
                menu.textColor,
                menu.highlightedTextColor,
                menu.textShadowColor,
                menu.highlightedTextShadowColor,
                menu.textShadowOffset,
                menu.backgroundColor,
                menu.highlightedBackgroundColor,
                menu.separatorColor,
                menu.highlightedSeparatorColor},
          title_(item.title), image_(item.image), last_(last) {}

    std::string text() const override { return title_; }
    std::string className() const override { return "DropDownMenuItem"; }

    void drawRect(gfx::Context& context, const Rect&) override {
        bool lit = isHighlighted();
        Rect b = bounds();
        // The separator is the bottom strip of the row's own bounds. With an item height of 44 and
        // a separator of 1 the row is 45 high: background from 0 to 44, line from 44 to 45. Image
        // and text are centred in the part above the line.
        double separator = last_ ? 0 : menu_.separatorHeight;
        context.setFillColor(lit ? menu_.highlightedBackgroundColor : menu_.backgroundColor);
        context.fillRect({0, 0, b.width(), b.height() - separator});
        if (separator > 0) {
            context.setFillColor(lit ? menu_.highlightedSeparatorColor : menu_.separatorColor);
            context.fillRect({0, b.height() - separator, b.width(), separator});
        }
        double textWidth = b.width() - 2 * Margin;
        double x = Margin;
        if (image_) {
            Size s = image_->size();
            // An image is shrunk to leave 8 points of the row free but is not enlarged. In a row
            // 44 high a 60 by 60 image is drawn 36 by 36 and the text starts at 12 + 36 + 8 = 56.
            // A height of zero gives zero width instead of a division by zero.
            double side = std::min(s.height, b.height() - separator - 8);
            double w = s.height > 0 ? s.width * side / s.height : 0;
            context.drawImage(*image_, {Margin, (b.height() - separator - side) / 2, w, side});
            x += w + 8;
            textWidth -= w + 8;
        }
        double lineHeight = menu_.font.lineHeight();
        Rect textRect{x, (b.height() - separator - lineHeight) / 2, textWidth, lineHeight};
        auto alignment = image_ ? gfx::TextAlignment::Left : gfx::TextAlignment::Center;
        std::optional<Color> shadow = lit ? menu_.highlightedTextShadowColor : menu_.textShadowColor;
        // The shadow is the same title drawn at an offset, so it has to come before the title to
        // lie beneath it.
        if (shadow && shadow->rgba().alpha > 0) {
            context.setFillColor(*shadow);
            context.drawText(title_,
                             textRect.offsetBy(menu_.textShadowOffset.width, menu_.textShadowOffset.height),
                             menu_.font, gfx::LineBreakMode::TruncatingTail, alignment);
        }
        context.setFillColor(lit ? menu_.highlightedTextColor : menu_.textColor);
        context.drawText(title_, textRect, menu_.font, gfx::LineBreakMode::TruncatingTail, alignment);
    }

private:
    static constexpr double Margin = 12;
    Look menu_;
    std::string title_;
    gfx::ImagePtr image_;
    bool last_;
};

// The area of the menu: a tap beside the list closes it.
class ContainerView : public View {
public:
    explicit ContainerView(std::function<void()> tapped) : tapped_(std::move(tapped)) {}
    std::string className() const override { return "DropDownMenu"; }
    void touchesBegan(const Touches&, const Event&) override {}
    void touchesMoved(const Touches&, const Event&) override {}
    // The menu closes when the touch ends; a cancelled touch leaves it open.
    void touchesEnded(const Touches&, const Event&) override {
        if (tapped_)
            tapped_();
    }
    void touchesCancelled(const Touches&, const Event&) override {}

private:
    std::function<void()> tapped_;
};

} // namespace

DropDownMenu::DropDownMenu() = default;

// The view hierarchy has the container too, so it is taken out explicitly. The delegate is not
// told of a menu that goes away while open.
DropDownMenu::~DropDownMenu() {
    if (container_)
        container_->removeFromSuperview();
}

// Rows are built when the menu opens, so an item added while it is open gets its row at the next
// opening. An item without an action just closes the menu.
void DropDownMenu::addItem(std::string title, gfx::ImagePtr image, std::function<void()> action) {
    items_.push_back({std::move(title), std::move(image), std::move(action)});
}

void DropDownMenu::removeAllItems() {
    items_.clear();
}

// The last row has no separator: three items of 44 with separators of 1 make 3 * 45 - 1 = 134.
// Without the early return an empty menu would come out at minus one separator.
double DropDownMenu::listHeight() const {
    if (items_.empty())
        return 0;
    return double(items_.size()) * (itemHeight + separatorHeight) - separatorHeight;
}

// The rectangle is in the coordinates of the view. A call while the menu is open is ignored, even
// with another rectangle.
void DropDownMenu::showFromRect(const Rect& rect, View& view, bool animated) {
    if (open_)
        return;
    open_ = true;
    ++generation_;
    pendingAction_ = nullptr;
    rect_ = rect;
    if (auto delegate = delegate_.lock())
        delegate->dropDownMenuWillOpen(*this);

    // Rows and completions hold the menu weakly, since the menu owns the list that holds the rows.
    // The menu must itself be owned by a shared_ptr, or the lock fails and taps on rows do
    // nothing.
    std::weak_ptr<DropDownMenu> weak = weak_from_this();
    auto container =
        std::make_shared<ContainerView>(fnd::bindWeak(this, [](DropDownMenu& menu) { menu.close(true); }));
    container->setClipsToBounds(true);
    container->setFrame(rect);
    list_ = std::make_shared<ScrollView>();
    list_->setBackgroundColor(backgroundColor);
    list_->setBounces(false);
    // Sized before the rows go in, so that their flexible width does not grow with it.
    list_->setFrame({0, 0, rect.width(), std::min(listHeight(), rect.height())});
    list_->layer().setBorderWidth(borderWidth);
    list_->layer().setBorderColor(borderColor);
    double y = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        bool last = i + 1 == items_.size();
        auto row = std::make_shared<ItemView>(*this, items_[i], last);
        row->setFrame({0, y, rect.width(), itemHeight + (last ? 0 : separatorHeight)});
        row->setAutoresizingMask(Autoresizing::FlexibleWidth);
        row->addTarget(
            this,
            [weak, i](Control&) {
                if (auto menu = weak.lock())
                    menu->selectItem(i);
            },
            ControlEventTouchUpInside);
        list_->addSubview(row);
        y += itemHeight + separatorHeight;
    }
    container->addSubview(list_);
    // The shadow falls below the list, outside its own clipping.
    container_ = container;
    layoutList();
    // Added after the delegate heard of the opening, so that what it adds (a dimming view) lies beneath.
    view.addSubview(container_);

    Rect shown = list_->frame();
    // Without animation this runs before showFromRect() returns, so the delegate hears of both the
    // start and the end within the call.
    auto finish = [weak, generation = generation_](bool) {
        auto menu = weak.lock();
        if (!menu || menu->generation_ != generation)
            return;
        menu->animating_ = false;
        if (auto delegate = menu->delegate_.lock())
            delegate->dropDownMenuDidOpen(*menu);
    };
    if (!animated || animationDuration <= 0) {
        finish(true);
        return;
    }
    animating_ = true;
    // The list starts just above the container, where it is clipped away: a list 134 high begins
    // at y = -134.
    View::performWithoutAnimation([&] { list_->setFrame(shown.offsetBy(0, -shown.maxY())); });
    View::animate(
        animationDuration, 0, View::AnimationOptions::CurveEaseOut, [this, shown] { list_->setFrame(shown); },
        finish);
}

void DropDownMenu::layoutList() {
    if (!container_ || !list_)
        return;
    double content = listHeight();
    double height = std::min(content, rect_.height());
    list_->setFrame({0, 0, rect_.width(), height});
    list_->setContentSize({rect_.width(), content});
    // Ten items of 44 with separators of 1 need 449; in a rectangle 300 high the list is 300 high
    // and scrolls.
    list_->setScrollEnabled(content > height);
    list_->layer().setShadowColor(shadowColor);
    list_->layer().setShadowOpacity(shadowOpacity);
    list_->layer().setShadowRadius(shadowRadius);
    list_->layer().setShadowOffset({0, 0});
}

void DropDownMenu::setRect(const Rect& rect) {
    rect_ = rect;
    if (!open_ || !container_)
        return;
    container_->setFrame(rect);
    // Laying out puts the list back at y = 0, which would cut into a slide in progress.
    if (!animating_)
        layoutList();
}

void DropDownMenu::close(bool animated) {
    if (!open_)
        return;
    // Cleared before anything else, so further taps during the slide out neither close the menu
    // again nor select a row.
    open_ = false;
    // A menu closed while still sliding in does not report that it opened, as that completion now
    // finds another generation.
    ++generation_;
    if (auto delegate = delegate_.lock())
        delegate->dropDownMenuWillClose(*this);
    if (!animated || animationDuration <= 0 || !list_) {
        finishClosing();
        return;
    }
    animating_ = true;
    std::weak_ptr<DropDownMenu> weak = weak_from_this();
    Rect shown = list_->frame();
    View::animate(
        animationDuration, 0, View::AnimationOptions::CurveEaseIn,
        [this, shown] { list_->setFrame(shown.offsetBy(0, -shown.maxY())); },
        [weak, generation = generation_](bool) {
            auto menu = weak.lock();
            if (menu && menu->generation_ == generation)
                menu->finishClosing();
        });
}

// The views are released before the delegate and the action are called, so either may open the
// menu again.
void DropDownMenu::finishClosing() {
    animating_ = false;
    if (container_)
        container_->removeFromSuperview();
    container_.reset();
    list_.reset();
    if (auto delegate = delegate_.lock())
        delegate->dropDownMenuDidClose(*this);
    if (pendingAction_) {
        // Moved out and cleared first, so an action that opens the menu or sets another pending
        // one does not touch the function being run.
        auto action = std::move(pendingAction_);
        pendingAction_ = nullptr;
        action();
    }
}

// The action runs either from finishClosing(), after the delegate heard that the menu closed, or
// right after close() has started the slide. The index is checked because the items may have been
// removed since the rows were built.
void DropDownMenu::selectItem(std::size_t index) {
    if (index >= items_.size() || !open_)
        return;
    std::function<void()> action = items_[index].action;
    if (waitsForAnimationBeforeAction) {
        // Must be set before close(): with an animation duration of zero, close() reaches
        // finishClosing() before it returns.
        pendingAction_ = std::move(action);
        close(true);
        return;
    }
    // Held over the call: the action may drop the last owner of the menu.
    auto self = weak_from_this().lock();
    close(true);
    if (action)
        action();
}

} // namespace ui
