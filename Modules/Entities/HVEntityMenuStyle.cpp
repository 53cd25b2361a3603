/*
 * Gives the entity screens' drop-down menus one look and runs the black view that dims the content
 * while a menu is open. The caller owns the pointer to that view: opening fills it, closing
 * empties it, so the two calls belong together. Both fades use the menu's own animation duration
 * and so run in step with it.
 */
#include "Modules/Entities/HVEntityMenuStyle.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/UI/HVMainView.h"
#include "Platform/UI/DropDownMenu.h"

void styleEntityMenu(ui::DropDownMenu& menu, const std::shared_ptr<HVDesign>& design) {
    menu.waitsForAnimationBeforeAction = false;
    menu.separatorHeight = 1;
    menu.borderWidth = 0;
    menu.font = gfx::Font::named("HelveticaNeue", 14).value_or(gfx::Font::system(14));
    menu.itemHeight = 36;
    // Without a design the sizes and the font above still apply, and the colours stay as the menu
    // had them.
    if (!design)
        return;
    menu.textColor = color(design->headerTxtColor());
    menu.highlightedTextColor = menu.textColor;
    menu.backgroundColor = colorEnd(design->headerBgColor());
    const gfx::Color shade = gfx::Color::black().withAlpha(0.25);
    menu.separatorColor = shade;
    menu.highlightedBackgroundColor = shade;
    menu.highlightedSeparatorColor = shade;
    menu.shadowColor = gfx::Color::black();
    menu.shadowOpacity = 1;
    menu.shadowRadius = 5;
    menu.textShadowColor = gfx::Color::clear();
    menu.highlightedTextShadowColor = gfx::Color::clear();
}

void toggleEntityMenu(const std::shared_ptr<ui::DropDownMenu>& menu, const std::shared_ptr<HVMainView>& main,
                      const gfx::Rect& rect) {
    if (!menu || !main)
        return;
    if (menu->isOpen())
        menu->close();
    else
        menu->showFromRect(rect, *main);
}

void openMenuOverlay(ui::DropDownMenu& menu, const std::shared_ptr<HVMainView>& main,
                     std::shared_ptr<ui::View>& overlay) {
    if (!main)
        return;
    // Opening twice without closing would otherwise leave the first view on screen with no pointer
    // to it.
    if (overlay)
        overlay->removeFromSuperview();
    auto shown = std::make_shared<ui::View>(main->contentView()->frame());
    shown->setBackgroundColor(gfx::Color::black());
    shown->setAlpha(0);
    main->insertSubviewBelow(shown, menu.containerView().get());
    ui::View::animate(menu.animationDuration, [shown] { shown->setAlpha(0.5); });
    overlay = shown;
}

void closeMenuOverlay(ui::DropDownMenu& menu, std::shared_ptr<ui::View>& overlay) {
    // The pointer is emptied before the fade starts, so a menu reopened meanwhile stores a new
    // view, and the completion removes only the one captured here.
    auto shown = std::exchange(overlay, nullptr);
    if (!shown)
        return;
    ui::View::animate(
        menu.animationDuration, [shown] { shown->setAlpha(0); }, [shown](bool) { shown->removeFromSuperview(); });
}
