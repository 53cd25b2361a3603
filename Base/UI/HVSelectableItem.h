// What the one-choice list shows and whom it tells of the choice, apart from the list itself: the items and
// their delegates know these and not the screen.
#pragma once

#include "Platform/Graphics/Forward.h"
#include "Platform/UI/Forward.h"

#include <memory>
#include <optional>
#include <string>

class HVSelectionViewController;

// What an item shows; each answer is optional (nothing: the row goes without it).
class HVSelectableItem {
public:
    virtual ~HVSelectableItem() = default;
    virtual std::optional<std::string> selectableItemTitle() const { return std::nullopt; }
    virtual gfx::ImagePtr selectableItemIcon() const { return nullptr; }
    virtual ui::ViewPtr selectableItemAccessoryView() const { return nullptr; }
};

class HVSelectionViewControllerDelegate {
public:
    virtual ~HVSelectionViewControllerDelegate() = default;
    virtual void selectionViewControllerDidSelectItem(HVSelectionViewController& screen,
                                                      const std::shared_ptr<HVSelectableItem>& item) = 0;
};

