// The edit menu: a row of the commands (cut, copy, paste, select, select all, delete) that the text under a
// long press can perform, shown over it; a tapped command runs and the menu goes.
#pragma once

#include "Platform/UI/TextEditor.h"
#include "Platform/UI/View.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class EditMenu {
public:
    static EditMenu& shared();

    using CanPerform = std::function<bool(EditAction)>;
    using Perform = std::function<bool(EditAction)>;
    // Shows the commands `canPerform` allows now, above `rect` (in `view`'s coordinates), or below it when
    // there is no room above. Nothing shows when no command is allowed.
    void show(View& view, const Rect& rect, CanPerform canPerform, Perform perform);
    // Items of the caller's own instead of the commands: each a title and what it does.
    struct Item {
        std::string title;
        std::function<void()> action;
    };
    void showItems(View& view, const Rect& rect, std::vector<Item> items);
    // The titles shown, commands or items, in order.
    std::vector<std::string> titles() const;
    // Takes the menu away; the hide observers hear of it when it was shown.
    void hide();
    bool isVisible() const { return bar_ != nullptr; }
    // Told each time a shown menu goes away: hidden, replaced by another, or after its tapped command ran.
    std::size_t addHideObserver(std::function<void()> observer);
    void removeHideObserver(std::size_t id);
    // The commands shown, in order.
    const std::vector<EditAction>& actions() const { return actions_; }
    // The bar while shown, in window coordinates.
    ViewPtr barView() const { return bar_; }

    static std::string title(EditAction action);

private:
    void present(View& view, const Rect& rect, const std::vector<std::pair<std::string, std::function<void()>>>& buttons);

    ViewPtr bar_;
    std::vector<EditAction> actions_;
    std::vector<std::string> titles_;
    Perform perform_;
    std::vector<std::pair<std::size_t, std::function<void()>>> hideObservers_;
    std::size_t nextObserver_ = 1;
};

} // namespace ui
