// The look of the drop-down menus of the entity screens (the list's filters, the reader's table of contents)
// and the dimming view behind them while they are open.
#pragma once

#include "Platform/Graphics/Geometry.h"

#include <memory>

class HVDesign;
class HVMainView;
namespace ui {
class DropDownMenu;
class View;
} // namespace ui

// Items 36 points high in Helvetica Neue 14, no border, the chosen item's action run at once; the design's
// header colours when there is a design.
void styleEntityMenu(ui::DropDownMenu& menu, const std::shared_ptr<HVDesign>& design);

// Closes the open menu, or shows it over the rectangle of the main view; nothing without either.
void toggleEntityMenu(const std::shared_ptr<ui::DropDownMenu>& menu, const std::shared_ptr<HVMainView>& main,
                      const gfx::Rect& rect);

// Puts in `overlay` a black view over the main view's content, just below the menu, fading to half opacity
// with the menu (a previous overlay is removed); nothing without a main view.
void openMenuOverlay(ui::DropDownMenu& menu, const std::shared_ptr<HVMainView>& main,
                     std::shared_ptr<ui::View>& overlay);
// Fades the overlay out with the menu, removes it and clears `overlay`; nothing for none.
void closeMenuOverlay(ui::DropDownMenu& menu, std::shared_ptr<ui::View>& overlay);
