/*
 * Builds the pad menu whose strip floats over the panel area while no panel is open and docks
 * under the panels once one is. The controller turns pushes and pops into setStuck calls on its
 * content view. That view derives the strip's frame from the stuck state, then clips a blurred,
 * tinted band to the strip and fades the tint between two opacities. Layout order matters: panels
 * first, then strip, band and opacity, as each step reads what the one before it set. Content view
 * replacement, strip creation and button wiring come from the grid layouts' shared functions.
 */
#include "Modules/Menu/HVMenuTableViewControllerIPad.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVMenuModule.h"
#include "Base/UI/HVMainView.h"
#include "Modules/Menu/HVMenuGridViewControllerIPad.h"
#include "Modules/Menu/HVMenuGridViewControllerIPhone.h"
#include "Modules/Menu/HVMenuTableViewControllerIPhone.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/BlurFilter.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"

// MARK: HVMenuTableIPadView

HVMenuTableIPadView::HVMenuTableIPadView(const gfx::Rect& frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::clear());
    backgroundView_ = std::make_shared<ui::View>(bounds());
    backgroundView_->setBackgroundColor(gfx::Color::clear());
    backgroundView_->setClipsToBounds(true);
    // The band is decoration only, so touches on it have to pass through to the views around it.
    backgroundView_->setUserInteractionEnabled(false);
    background_.addTo(*backgroundView_, bounds());
    insertSubview(backgroundView_, 0);
}

double HVMenuTableIPadView::stripHeight() const {
    if (!gridView)
        return maxGridHeight;
    double g = menuStripHeight(*gridView, bounds().width(), maxGridHeight);
    // With two or more pages the strip grows by PagedExtraHeight; with one page or none it keeps
    // the measured height. Before a grid is set, the full maxGridHeight stands in.
    return gridView->numberOfPages() < 2 ? g : g + PagedExtraHeight;
}

double HVMenuTableIPadView::panelsTop() const {
    // Below a banner at the top, so that panels, strip and banner never overlap.
    return menuBannerInsets(*this).top;
}

gfx::Rect HVMenuTableIPadView::gridFrame() const {
    double g = stripHeight();
    double P = panelsView ? panelsView->frame().height() : bounds().height() - g;
    // Docked, the strip starts right under the panels. Floating, it starts at seven eighths of the
    // free height plus 64: with P 900 and g 100 that is 700 + 64 = 764 instead of 900. P is read
    // from the panels' frame, so that frame has to be current.
    double y = stuck_ ? P : (P - g) * 7 * 0.125 + 64;
    return {0, panelsTop() + y, bounds().width(), g};
}

// Changes the state first, because gridFrame, updateMask and updateOpacity all read it. The
// strip's move is animated here, and the forced layout pass then starts the band and tint
// animations. Calling it again with the same state, as a second push does, starts no new fade.
void HVMenuTableIPadView::setStuck(bool stuck) {
    stuck_ = stuck;
    ui::View::animate(DockDuration, fnd::bindWeak(this, [](HVMenuTableIPadView& self) {
                          if (self.gridView)
                              self.gridView->setGridFrame(self.gridFrame());
                      }));
    // Band and tint start following at once, with the strip.
    setNeedsLayout();
    layoutIfNeeded();
}

void HVMenuTableIPadView::updateMask() {
    if (!gridView)
        return;
    gfx::Rect r = gridView->frame();
    // A floating strip gets a band that reaches beyond it above and below. If the margin were 20,
    // a strip at y 500 and 100 high would give a band at 480, 140 high, with its layers at y -480,
    // so the picture stays still while the band moves over it.
    if (!stuck_)
        r = {r.x(), r.y() - BandMargin, r.width(), r.height() + 2 * BandMargin};
    // The layers keep the whole view's place: inside the band they sit at minus its origin.
    gfx::Rect whole{-r.x(), -r.y(), bounds().width(), bounds().height()};
    auto place = [this, r, whole] {
        backgroundView_->setFrame(r);
        if (auto blurred = blurredView())
            blurred->setFrame(whole);
        if (auto colour = colorView())
            colour->setFrame(whole);
    };
    // The first placement and an unchanged band are applied at once; only a band that really moves
    // is animated, from wherever a running animation has brought it.
    if (!band_ || *band_ == r)
        ui::View::performWithoutAnimation(place);
    else
        ui::View::animate(BandDuration, 0, ui::View::AnimationOptions::BeginFromCurrentState, place);
    band_ = r;
}

void HVMenuTableIPadView::updateOpacity() {
    auto tint = colorView();
    auto blurred = blurredView();
    if (!tint || !blurred)
        return;
    // A layout pass that keeps the state leaves a running fade alone.
    auto fade = [](ui::View& view, double target, std::optional<double>& last, const char* key) {
        if (last == target)
            return;
        last = target;
        // Read before the animations are removed, so a fade reversed halfway starts from what is
        // on screen: going from 0.3 to 0.8 and turned back at 0.5, it runs from 0.5 to 0.3 without
        // a jump.
        double shown = view.presentation().opacity;
        view.layer().removeAllAnimations();
        auto animation = std::make_shared<ui::BasicAnimation>("opacity");
        animation->fromValue = shown;
        animation->toValue = target;
        animation->duration = DockDuration;
        view.layer().addAnimation(animation, key);
        // The animation changes only what is shown, so the layer's own opacity is set to the
        // target too; otherwise the view would snap back when the animation ends.
        ui::View::performWithoutAnimation([&view, target] { view.layer().setOpacity(target); });
    };
    fade(*tint, stuck_ ? maxAlpha : minAlpha, tintTarget_, "colorOpacityAnimation");
    fade(*blurred, blurAlpha, blurTarget_, "imageOpacityAnimation");
}

void HVMenuTableIPadView::setImage(const gfx::ImagePtr& image) {
    gfx::BlurSettings settings;
    settings.radius = 20;
    background_.setImage(image, settings);
}

void HVMenuTableIPadView::layoutSubviews() {
    ui::View::layoutSubviews();
    sendSubviewToBack(backgroundView_.get());
    if (!panelsView || !gridView)
        return;
    double W = bounds().width(), H = bounds().height();
    double g = stripHeight();
    ui::EdgeInsets banner = menuBannerInsets(*this);
    // Has to come before gridFrame, which reads the panels' height. With H 768, a strip of 100 and
    // a top banner of 50, the panels are 618 high and a docked strip runs from 668 to 768.
    panelsView->setFrame({0, panelsTop(), W, H - g - banner.top - banner.bottom});
    panelsView->setNeedsLayout();
    gridView->setGridFrame(gridFrame());
    updateMask();
    updateOpacity();
}

// MARK: HVMenuTableViewControllerIPad

void HVMenuTableViewControllerIPad::configureMenuTableView(HVMenuTableIPadView& view) {
    auto main = mainView();
    auto bg = main ? main->bgImageView() : nullptr;
    view.setImage(bg ? bg->image() : nullptr);
    auto menu = menuModule();
    // Without a menu module the tint and opacities keep their earlier values; only the picture has
    // been updated.
    if (!menu)
        return;
    view.setColor(color(menu->layerColor()));
    view.minAlpha = menu->opacityMinValue();
    view.maxAlpha = menu->opacityMaxValue();
    view.blurAlpha = menu->blurMaxValue();
}

void HVMenuTableViewControllerIPad::viewDidLoad() {
    HVMenuViewControllerIPad::viewDidLoad();
    auto main = mainView();
    auto content = std::make_shared<HVMenuTableIPadView>(main->contentView()->frame());
    // Done before the view is inserted, so the first layout pass already fades to the module's
    // opacities.
    configureMenuTableView(*content);
    replaceMenuContentView(*this, content);
    menuView_ = content;
    auto grid = makeMenuStrip(*this, *content);
    // The content view's layoutSubviews computes the strip's frame in both states, so automatic
    // resizing must not move it as well.
    grid->setAutoresizingMask(ui::Autoresizing::None);
    gridView_ = grid;
    content->gridView = grid;
    content->panelsView = panelsView();
    addHomeButton();
    addSearchButton();
    // makeMenuStrip puts the panels above the strip, but a floating strip overlaps their area and
    // has to be in front to be seen and tapped.
    content->bringSubviewToFront(grid.get());
    finishPadMenuSetUp(*this);
}

namespace {

// The strip's corner image, tinted with the design's content text colour when it names one.
gfx::ImagePtr stripImage(const HVViewController& menu, const std::string& name, const std::string& fallback) {
    auto image = ui::imageNamed(name);
    // If neither image exists the result is null, and makeMenuStripButton falls back to a 44-point
    // frame.
    if (!image)
        image = ui::imageNamed(fallback);
    if (auto design = menu.design(); image && design && !design->contentTxtColor().empty())
        image = blendWithColor(image, color(design->contentTxtColor()));
    return image;
}

// A strip button vertically centred, the inset from the strip's left or right end.
void addCentredStripButton(HVMenuTableViewControllerIPad& menu, HVGridView& grid, const gfx::ImagePtr& image,
                           const std::string& label, void (*operation)(HVViewController&), bool atLeft) {
    auto button = makeMenuStripButton(menu, image, label, operation);
    gfx::Size s = button->frame().size;
    double x = atLeft ? HVMenuTableViewControllerIPad::ButtonInset
                      : grid.bounds().width() - HVMenuTableViewControllerIPad::ButtonInset - s.width;
    // In a strip 100 high a 44-point button gets y (100 - 44) / 2 = 28.
    button->setFrame({x, (grid.bounds().height() - s.height) / 2, s.width, s.height});
    button->setAutoresizingMask(
        (atLeft ? ui::Autoresizing::FlexibleRightMargin : ui::Autoresizing::FlexibleLeftMargin) |
        ui::Autoresizing::FlexibleTopMargin);
    grid.addSubview(button);
}

} // namespace

void HVMenuTableViewControllerIPad::addHomeButton() {
    if (gridView_)
        addCentredStripButton(*this, *gridView_, stripImage(*this, "home", "iPadHome"), "home",
                              [](HVViewController& menu) { menu.goToMenu(); }, true);
}

void HVMenuTableViewControllerIPad::addSearchButton() {
    if (gridView_)
        addCentredStripButton(*this, *gridView_, stripImage(*this, "search", "iPadSearch"), "search",
                              [](HVViewController& menu) { menu.options.goToSearch(); }, false);
}

void HVMenuTableViewControllerIPad::didUpdateBackgroundImage(const gfx::ImagePtr& image) {
    if (menuView_)
        menuView_->setImage(image);
}

void HVMenuTableViewControllerIPad::viewDidLayoutSubviews() {
    HVMenuViewControllerIPad::viewDidLayoutSubviews();
    // The banner insets come from the main view and can change while the content view keeps its
    // size, so a new layout is asked for explicitly.
    if (menuView_)
        menuView_->setNeedsLayout();
}

void HVMenuTableViewControllerIPad::didRotateFromInterfaceOrientation(ui::Orientation from) {
    HVMenuViewControllerIPad::didRotateFromInterfaceOrientation(from);
    if (menuView_)
        menuView_->setNeedsLayout();
}

void HVMenuTableViewControllerIPad::eventManagerDidSave(const void* eventManager) {
    HVMenuViewControllerIPad::eventManagerDidSave(eventManager);
    if (!menuView_ || !gridView_ || !eventManager || eventManager != services()->eventManagerObject())
        return;
    // Refreshed first, because configureMenuTableView copies the main view's background picture
    // into the band.
    if (auto main = mainView())
        main->updateBgImage();
    configureMenuTableView(*menuView_);
    configureMenuGrid(*this, *gridView_);
    fillMenuGrid(*this, *gridView_);
    menuView_->setNeedsLayout();
}

void HVMenuTableViewControllerIPad::pushViewController(const std::shared_ptr<ui::ViewController>& screen,
                                                       bool animated, ui::ViewController* fromViewController) {
    HVMenuViewControllerIPad::pushViewController(screen, animated, fromViewController);
    // The strip docks on every push, whether or not it is docked already.
    if (menuView_)
        menuView_->setStuck(true);
}

// Lets the strip float again when the only open panel is about to close. It has to run before the
// base class pops, while the count is still 1; with two panels open, or during a push, the strip
// stays docked.
void HVMenuTableViewControllerIPad::floatBeforeTheLastPanelCloses() {
    if (menuView_ && !isPushingViewController() && viewControllers().size() == 1)
        menuView_->setStuck(false);
}

std::shared_ptr<ui::ViewController> HVMenuTableViewControllerIPad::popViewController(bool animated) {
    floatBeforeTheLastPanelCloses();
    return HVMenuViewControllerIPad::popViewController(animated);
}

std::shared_ptr<ui::ViewController> HVMenuTableViewControllerIPad::popViewControllerWithAnimation() {
    // The drag handler set by finishPadMenuSetUp ends here too, so closing a panel by dragging
    // also releases the strip.
    floatBeforeTheLastPanelCloses();
    return HVMenuViewControllerIPad::popViewControllerWithAnimation();
}
