/*
 * Puts up one bar of buttons in a window, either for the edit commands a view allows or for a
 * caller's own items. Both ways of showing first hide the old bar, then build pairs of title and
 * closure that one shared routine turns into buttons. A tap runs its closure while the bar is
 * still up and takes the bar down afterwards. Hiding resets all the state of the shown menu before
 * it tells the observers.
 */
#include "Platform/UI/EditMenu.h"

#include "Platform/UI/Button.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
constexpr double BarHeight = 36;
constexpr double Gap = 8;
} // namespace

EditMenu& EditMenu::shared() {
    static EditMenu menu;
    return menu;
}

std::string EditMenu::title(EditAction action) {
    switch (action) {
    case EditAction::Cut:
        return "Cut";
    case EditAction::Copy:
        return "Copy";
    case EditAction::Paste:
        return "Paste";
    case EditAction::Select:
        return "Select";
    case EditAction::SelectAll:
        return "Select All";
    case EditAction::Delete:
        return "Delete";
    }
    return {};
}

void EditMenu::show(View& view, const Rect& rect, CanPerform canPerform, Perform perform) {
    hide();
    if (!view.window() || !canPerform)
        return;
    std::vector<std::pair<std::string, std::function<void()>>> buttons;
    for (EditAction action : {EditAction::Cut, EditAction::Copy, EditAction::Paste, EditAction::Select,
                              EditAction::SelectAll, EditAction::Delete})
        if (canPerform(action)) {
            actions_.push_back(action);
            // The closure holds only the action and looks up perform_ when tapped. It calls a
            // local copy, because the command may hide or replace the menu, which clears perform_
            // while it is running.
            buttons.push_back({title(action), [action] {
                                   if (Perform run = EditMenu::shared().perform_)
                                       run(action);
                               }});
        }
    if (actions_.empty())
        return;
    perform_ = std::move(perform);
    present(view, rect, buttons);
}

void EditMenu::showItems(View& view, const Rect& rect, std::vector<Item> items) {
    hide();
    if (!view.window() || items.empty())
        return;
    std::vector<std::pair<std::string, std::function<void()>>> buttons;
    // Caller's items leave actions_ empty and perform_ null, since each button carries its own
    // closure.
    for (Item& item : items)
        buttons.push_back({std::move(item.title), std::move(item.action)});
    present(view, rect, buttons);
}

std::vector<std::string> EditMenu::titles() const {
    return titles_;
}

void EditMenu::present(View& view, const Rect& rect,
                       const std::vector<std::pair<std::string, std::function<void()>>>& buttons) {
    Window* window = view.window();
    auto bar = std::make_shared<View>();
    bar->setBackgroundColor(Color::rgb(0.13, 0.13, 0.13, 0.95));
    bar->layer().setCornerRadius(8);
    bar->setClipsToBounds(true);
    bar->setAccessibilityIdentifier("EditMenu");
    double x = 0;
    for (const auto& [text, run] : buttons) {
        auto button = Button::make();
        button->setTitle(text);
        button->setTitleColor(Color::white());
        button->setTitleColor(Color::rgb(0.6, 0.6, 0.6), ControlStateHighlighted);
        button->titleLabel().setFont(gfx::Font::system(14));
        // The text width is rounded up and padded by 24, so a title 31.2 wide gets a button of 32
        // + 24 = 56.
        double width = std::ceil(button->sizeThatFits({0, 0}).width) + 24;
        button->setFrame({x, 0, width, BarHeight});
        button->addTarget(
            this,
            [run = run](Control& control) {
                // The command runs while its menu still shows, and the menu goes after it (unless the command
                // put up another), so that those watching for the hiding see the command's result.
                EditMenu& menu = EditMenu::shared();
                // Holding the bar here keeps it alive if the command hides the menu, and lets the
                // check below tell this bar from a newer one.
                ViewPtr bar = control.superview();
                if (run)
                    run();
                if (menu.bar_ && menu.bar_ == bar)
                    menu.hide();
            },
            ControlEventTouchUpInside);
        bar->addSubview(button);
        titles_.push_back(text);
        x += width;
    }
    // Over the rectangle, inside the window; under it when the top is too close.
    Rect target = view.convertRectTo(rect, nullptr);
    Rect screen = window->bounds();
    // The cap keeps the clamp's upper bound from falling below its lower one. In a window 320
    // wide, buttons totalling 400 give a bar of 304 at left 8, and the rest is clipped.
    double width = std::min(x, screen.width() - 2 * Gap);
    double left = std::clamp(target.midX() - width / 2, screen.x() + Gap, screen.maxX() - Gap - width);
    double top = target.minY() - Gap - BarHeight;
    // With the window's top at 0, a rectangle starting at 60 gives 60 - 8 - 36 = 16, so the bar
    // goes below.
    if (top < screen.y() + 20)
        top = target.maxY() + Gap;
    bar->setFrame({std::round(left), std::round(top), width, BarHeight});
    window->addSubview(bar);
    bar_ = std::move(bar);
}

void EditMenu::hide() {
    // bar_ is emptied first, so an observer sees the menu as gone, and a nested hide() returns
    // early without telling the observers again.
    ViewPtr bar = std::move(bar_);
    bar_.reset();
    actions_.clear();
    titles_.clear();
    perform_ = nullptr;
    if (!bar)
        return;
    bar->removeFromSuperview();
    // Iterating over a copy lets an observer add or remove observers during the loop; such changes
    // count from the next hiding.
    auto observers = hideObservers_;
    for (auto& [id, observer] : observers)
        if (observer)
            observer();
}

std::size_t EditMenu::addHideObserver(std::function<void()> observer) {
    hideObservers_.push_back({nextObserver_, std::move(observer)});
    return nextObserver_++;
}

void EditMenu::removeHideObserver(std::size_t id) {
    std::erase_if(hideObservers_, [&](const auto& entry) { return entry.first == id; });
}

} // namespace ui
