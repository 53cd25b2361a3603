/*
 * Builds the pad menu whose entry buttons sit in a one-row strip under the panels, and holds the
 * steps the other pad layout shares. viewDidLoad swaps in its own content view, moves the panels
 * and a new strip into it, then adds the home and search buttons. From then on the content view's
 * layoutSubviews places panels and strip, while eventManagerDidSave refills the strip. The content
 * view and the controller hold the strip weakly; the view tree owns it.
 */
#include "Modules/Menu/HVMenuGridViewControllerIPad.h"

#include "Base/UI/HVMainView.h"
#include "Modules/Menu/HVMenuGridViewControllerIPhone.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"

// MARK: Shared steps of the pad layouts

void replaceMenuContentView(HVViewController& menu, const std::shared_ptr<ui::View>& content) {
    auto main = menu.mainView();
    auto old = main->contentView();
    content->setFrame(old->frame());
    content->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    main->insertSubviewAbove(content, old.get());
    // Adding a view to the new parent takes it out of the old one's list, so the loop runs over a
    // copy of that list.
    for (const auto& sub : std::vector<ui::ViewPtr>(old->subviews()))
        content->addSubview(sub);
    old->removeFromSuperview();
    main->setContentView(content);
}

std::shared_ptr<HVGridView> makeMenuStrip(HVMenuViewControllerIPad& menu, ui::View& content) {
    auto grid = std::make_shared<HVGridView>(content.bounds());
    content.addSubview(grid);
    configureMenuGrid(menu, *grid);
    // These settings come after configureMenuGrid, which writes spacings too, and before
    // fillMenuGrid, which asks for a layout with them.
    grid->minMargins = {HVMenuGridViewControllerIPad::StripSideMargin, 10};
    grid->minSpacings = {10, 2};
    grid->nbRowsMaxInPortrait = 1;
    grid->nbRowsMaxInLandscape = 1;
    fillMenuGrid(menu, *grid);
    auto panels = menu.panelsView();
    // The frame is copied before the panels shrink, so p.height() below is still the old height:
    // with 768, the panels get 668 and the strip starts at 668.
    gfx::Rect p = panels->frame();
    panels->setFrame({p.minX(), p.minY(), p.width(), p.height() - HVMenuGridViewControllerIPad::StripHeight});
    content.addSubview(panels);
    grid->setFrame({p.minX(), p.height() - HVMenuGridViewControllerIPad::StripHeight, p.width(),
                    HVMenuGridViewControllerIPad::StripHeight});
    grid->delegate = std::dynamic_pointer_cast<HVGridViewDelegate>(menu.shared_from_this());
    return grid;
}

double menuStripHeight(const HVGridView& grid, double width, double maxHeight) {
    return grid.sizeThatFits({width, maxHeight}).height;
}

// Only a main view as direct parent has insets to give; before the content view is inserted, or
// under another parent, they are all zero.
ui::EdgeInsets menuBannerInsets(const ui::View& content) {
    if (auto* main = dynamic_cast<const HVMainView*>(content.superviewPointer()))
        return main->advertisementInsets();
    return {};
}

void finishPadMenuSetUp(HVMenuViewControllerIPad& menu) {
    if (auto bg = menu.mainView()->bgImageView())
        bg->setContentMode(ui::ContentMode::ScaleAspectFill);
    // The handler is stored in the panels view, so it holds the menu weakly and does not keep it
    // alive.
    std::weak_ptr<HVMenuViewControllerIPad> weak =
        std::static_pointer_cast<HVMenuViewControllerIPad>(menu.shared_from_this());
    menu.panelsView()->onViewOutsideScreen = [weak] {
        if (auto self = weak.lock())
            self->popViewControllerWithAnimation();
    };
}

// MARK: HVMenuGridIPadView

HVMenuGridIPadView::HVMenuGridIPadView(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::clear());
}

void HVMenuGridIPadView::layoutSubviews() {
    ui::View::layoutSubviews();
    auto grid = gridView.lock();
    auto panels = panelsView.lock();
    if (!grid || !panels)
        return;
    double W = bounds().width(), H = bounds().height();
    // The strip is measured first and the panels get what is left. With H 768, a strip of 90 and a
    // top banner of 50, the panels run from 50 to 678 and the strip from 678 to 768.
    double g = menuStripHeight(*grid, W, maxGridHeight);
    ui::EdgeInsets banner = menuBannerInsets(*this);
    // Below a banner at the top, so that panels, strip and banner never overlap.
    double top = banner.top;
    panels->setFrame({0, top, W, H - g - banner.top - banner.bottom});
    panels->setNeedsLayout();
    grid->setGridFrame({0, panels->frame().maxY(), W, g});
}

// MARK: HVMenuGridViewControllerIPad

void HVMenuGridViewControllerIPad::viewDidLoad() {
    HVMenuViewControllerIPad::viewDidLoad();
    auto main = mainView();
    auto content = std::make_shared<HVMenuGridIPadView>(main->contentView()->frame());
    replaceMenuContentView(*this, content);
    auto grid = makeMenuStrip(*this, *content);
    grid->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    // Set before the button calls below, which return without adding anything while gridView() is
    // null.
    gridView_ = grid;
    content->gridView = grid;
    content->panelsView = panelsView();
    addHomeButton();
    addSearchButton();
    finishPadMenuSetUp(*this);
}

std::shared_ptr<ui::Button> makeMenuStripButton(HVViewController& menu, const gfx::ImagePtr& image,
                                                const std::string& label, void (*operation)(HVViewController&)) {
    auto button = std::make_shared<ui::Button>();
    button->setImage(image, ui::ControlStateNormal);
    // Without an image the button still gets a size of 44 by 44, so it can be tapped and placed.
    gfx::Size size = image ? image->size() : gfx::Size{44, 44};
    button->setFrame({0, 0, size.width, size.height});
    button->setAccessibilityLabel(label);
    std::weak_ptr<HVViewController> weak = std::static_pointer_cast<HVViewController>(menu.shared_from_this());
    button->addTarget(
        &menu,
        [weak, operation](ui::Control&) {
            if (auto self = weak.lock())
                operation(*self);
        },
        ui::ControlEventTouchUpInside);
    return button;
}

void HVMenuGridViewControllerIPad::addHomeButton() {
    auto grid = gridView();
    if (!grid)
        return;
    auto button = makeMenuStripButton(*this, ui::imageNamed("iPadHome"), "iPadHome", [](HVViewController& menu) { menu.goToMenu(); });
    gfx::Size s = button->frame().size;
    // Sits at the strip's bottom left: a 44-point button in a strip 100 high gets y 56. The
    // flexible top margin keeps it at the bottom when the strip's height changes.
    button->setFrame({0, grid->bounds().height() - s.height, s.width, s.height});
    button->setAutoresizingMask(ui::Autoresizing::FlexibleRightMargin | ui::Autoresizing::FlexibleTopMargin);
    grid->addSubview(button);
}

void HVMenuGridViewControllerIPad::addSearchButton() {
    auto grid = gridView();
    if (!grid)
        return;
    auto button = makeMenuStripButton(*this, ui::imageNamed("iPadSearch"), "iPadSearch", [](HVViewController& menu) { menu.options.goToSearch(); });
    gfx::Size s = button->frame().size;
    button->setFrame(
        {grid->bounds().width() - s.width, grid->bounds().height() - s.height, s.width, s.height});
    button->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleTopMargin);
    grid->addSubview(button);
}

void HVMenuGridViewControllerIPad::eventManagerDidSave(const void* eventManager) {
    HVMenuViewControllerIPad::eventManagerDidSave(eventManager);
    auto grid = gridView();
    if (grid && eventManager && eventManager == services()->eventManagerObject()) {
        // The design may have changed with the save, so colours are applied again before the
        // buttons are rebuilt. configureMenuGrid leaves margins and row limits alone, so the
        // values from makeMenuStrip stay.
        configureMenuGrid(*this, *grid);
        fillMenuGrid(*this, *grid);
    }
}
