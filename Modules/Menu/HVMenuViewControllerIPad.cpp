/*
 * Runs a stack of screens as panels beside each other inside the menu, and offers the pages of a
 * module in a popover. A chosen page goes from openChoices through showChoices into
 * pushViewController, which closes panels as needed, wraps the page in a navigation controller and
 * slides its view into the panels view. The list of panels is the logical state: a panel joins it
 * before its slide starts and leaves it before its closing slide ends, so the views lag behind the
 * list. Child containment and appearance calls are begun at the start of a slide and finished in
 * panelDidArrive or removePanel.
 */
#include "Modules/Menu/HVMenuViewControllerIPad.h"

#include "Base/Model/HVEvent.h"
#include "Base/UI/HVScreenRegistry.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Modules/Menu/HVPopOverContentViewController.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Popover.h"

#include <algorithm>
#include <utility>

HVMenuViewControllerIPad::HVMenuViewControllerIPad() = default;

HVMenuViewControllerIPad::~HVMenuViewControllerIPad() {
    // The panels view is shared and may outlive the menu, so its callback is cleared first; a view
    // still held elsewhere then has nothing left to call.
    if (panelsView_)
        panelsView_->onViewOutsideScreen = nullptr;
    panelsView_.reset();
}

// MARK: Life cycle

void HVMenuViewControllerIPad::viewDidLoad() {
    if (auto* navigation = navigationController())
        navigation->navigationBar().setTintColor(gfx::Color::black());
    HVMenuViewController::viewDidLoad();
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false);
    auto content = mainView()->contentView();
    gfx::Rect c = content->frame();
    // Takes the content's horizontal extent and size but starts at y 0: content at (10, 20) sized
    // 1000 by 700 gives a panels view at (10, 0) of the same size.
    panelsView_ = std::make_shared<HVPanelsView>(gfx::Rect{c.minX(), 0, c.width(), c.height()});
    panelsView_->setBackgroundColor(gfx::Color::clear());
    panelsView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
}

void HVMenuViewControllerIPad::viewWillAppear(bool animated) {
    HVMenuViewController::viewWillAppear(animated);
    auto* navigation = navigationController();
    if (!navigation)
        return;
    auto& bar = navigation->navigationBar();
    // Replaces the black tint set in viewDidLoad, and is repeated on each appearance because other
    // screens of the same navigation can restyle the shared bar.
    bar.setTitleTextAttributes({{gfx::attr::ForegroundColor, gfx::Color::white()}});
    bar.setTintColor(gfx::Color::white());
    bar.setBarTintColor(gfx::Color::black());
    bar.setTranslucent(false);
    navigation->toolbar().setTintColor(gfx::Color::white());
    navigation->toolbar().setBarTintColor(gfx::Color::black());
}

void HVMenuViewControllerIPad::viewDidAppear(bool animated) {
    // Every appearance closes the panels first, so that the start-up module the base opens on the first
    // appearance stays open; not the return from a sheet, which would close the panel the visitor was in.
    if (!std::exchange(coveredBySheet_, false))
        goToMenu();
    HVMenuViewController::viewDidAppear(animated);
}

void HVMenuViewControllerIPad::viewWillDisappear(bool animated) {
    HVMenuViewController::viewWillDisappear(animated);
    // Pushes on a pad become panels of the menu: a menu that goes while it stays on top of its navigation is
    // covered by a sheet, whoever presented it.
    auto* navigation = navigationController();
    // Without a navigation controller, or when another screen was pushed over the menu, this is
    // false and the next appearance closes the panels.
    coveredBySheet_ = navigation && navigation->topViewController().get() == this;
}

unsigned HVMenuViewControllerIPad::supportedInterfaceOrientations() const {
    unsigned mask = HVMenuViewController::supportedInterfaceOrientations();
    // Each panel can only take orientations away: if the menu allows bits 1110 and a panel 0110,
    // the result is 0110. Screens with nothing in common leave 0.
    for (const auto& panel : panels_)
        mask &= panel->supportedInterfaceOrientations();
    return mask;
}

// MARK: The panel stack

void HVMenuViewControllerIPad::resizePanelview(ui::View& view, double panelWidth) {
    view.setAutoresizingMask(ui::Autoresizing::FlexibleHeight);
    double areaWidth = panelsView_ ? panelsView_->bounds().width() : 0;
    double width = panelWidth;
    // With an area 1024 wide, 0 gives 320, 0.5 gives 512 and 400 stays 400. Exactly 1 still counts
    // as a fraction, so it means the whole area and not one point.
    if (panelWidth == 0) {
        width = DefaultPanelWidth;
    } else if (panelWidth <= 1) {
        width = panelWidth * areaWidth;
        view.setAutoresizingMask(ui::Autoresizing::FlexibleHeight | ui::Autoresizing::FlexibleWidth);
        if (panelsView_)
            panelsView_->setWidthFraction(view, panelWidth);
    }
    // Only the size matters here; the origin is provisional, and an animated push replaces it with
    // its own start position.
    view.setFrame({0, 0, width, panelsView_ ? panelsView_->bounds().height() : 0});
}

// Adds a screen as the last panel. With a from-screen, the panels after it are closed first; with
// null, the open ones stay. The animated path slides the view out from behind the previous panel
// with a small overshoot and then settles it, while the other path adds it at once; both finish in
// panelDidArrive.
void HVMenuViewControllerIPad::pushViewController(const std::shared_ptr<ui::ViewController>& screen, bool animated,
                                                  ui::ViewController* fromViewController) {
    if (!screen)
        return;
    // Loading the view runs viewDidLoad, which creates the panels view; the code below uses it
    // without a null check.
    loadViewIfNeeded();
    pushing_ = true;
    if (fromViewController) {
        // A screen inside a panel is not itself in the list, its navigation controller is, so that
        // becomes the target. With panels A, B and C and a push from a screen in A, C and B are
        // closed.
        if (auto* panel = dynamic_cast<HVPanelNavigationController*>(fromViewController->navigationController());
            panel && panel != fromViewController)
            popToViewController(panel, animated);
        else
            popToViewController(fromViewController, animated);
    }
    pushing_ = false;

    std::shared_ptr<ui::ViewController> panel = screen;
    if (!std::dynamic_pointer_cast<ui::NavigationController>(screen)) {
        auto wrapper = HVPanelNavigationController::make(screen);
        // The pointer addresses the menu's panel stack interface but shares ownership with the
        // menu itself. This requires the menu to be held by a shared pointer already.
        wrapper->setMenuViewControllerIPad(std::shared_ptr<HVPanelStack>(shared_from_this(), this));
        panel = wrapper;
    }
    // Stays 0, and so leads to the default width, unless the panel is a panel navigation
    // controller whose first screen can state a width.
    double width = 0;
    if (auto wrapper = std::dynamic_pointer_cast<HVPanelNavigationController>(panel);
        wrapper && !wrapper->viewControllers().empty())
        if (auto root = std::dynamic_pointer_cast<HVViewController>(wrapper->viewControllers().front()))
            width = root->panelWidth();
    auto view = panel->view();
    resizePanelview(*view, width);

    // Read before the new panel is appended, since afterwards the last entry would be the new
    // panel itself.
    std::shared_ptr<ui::ViewController> previous = panels_.empty() ? nullptr : panels_.back();
    panels_.push_back(panel);
    addChildViewController(panel);
    // In a menu that is not visible no appearance transition is begun, and panelDidArrive checks
    // for this before ending one.
    bool appearing = isVisible();
    if (appearing)
        panel->beginAppearanceTransition(true, animated);

    if (!animated || !ui::View::areAnimationsEnabled()) {
        panelsView_->addSubview(view);
        panelDidArrive(panel);
        panelsView_->setNeedsLayout();
        return;
    }
    view->setTag(HVPanelsView::animPushTag);
    // Index 0 puts the view behind the other panels, so it seems to slide out from under them.
    panelsView_->insertSubview(view, 0);
    gfx::Rect f = view->frame();
    ui::EdgeInsets insets = optimalContentInsets(*this);
    // The start lines up the right edges of the new and the previous panel. With the previous at 0
    // and 320 wide and a new one 400 wide, x is 0 + 320 - 400 = -80; the slide adds 420 to reach
    // 340, and settling takes back 20, ending at 320, right beside the previous one. With no
    // previous panel it starts just outside the left edge.
    double x = -f.width();
    if (previous)
        if (auto last = previous->viewIfLoaded())
            x = last->frame().minX() + last->frame().width() - f.width();
    // The insets shift the view down and shorten it: a height of 700 with insets of 20 and 50
    // becomes 630, starting 20 lower.
    view->setFrame({x, insets.top + f.y(), f.width(), f.height() - insets.top - insets.bottom});
    auto weak = fnd::weakSelf(this);
    std::weak_ptr<ui::ViewController> weakPanel = panel;
    ui::View::animate(
        PushSlideDuration,
        [view] {
            gfx::Rect r = view->frame();
            view->setFrame(r.offsetBy(r.width() + PushOvershoot, 0));
        },
        [weak, weakPanel, view](bool) {
            auto self = weak.lock();
            if (!self)
                return;
            ui::View::animate(
                PushSettleDuration,
                [self, view] {
                    // Once clear of the previous panel the view comes to the front, so it is on
                    // top while it moves back by the overshoot.
                    self->panelsView_->bringSubviewToFront(view.get());
                    view->setFrame(view->frame().offsetBy(-PushOvershoot, 0));
                },
                [weak, weakPanel, view](bool) {
                    auto self = weak.lock();
                    auto panel = weakPanel.lock();
                    if (!self || !panel)
                        return;
                    // The tag marks the view as being pushed; it is cleared before the panels are
                    // laid out again, so that this layout sees an ordinary panel.
                    view->setTag(0);
                    self->panelDidArrive(panel);
                    self->panelsView_->resetLayoutAnimated(true);
                });
        });
}

// Completes what addChildViewController began in the push. The appearance is ended only if it is
// still under way, because a push into a hidden menu begins none.
void HVMenuViewControllerIPad::panelDidArrive(const std::shared_ptr<ui::ViewController>& panel) {
    panel->didMoveToParentViewController(this);
    if (panel->appearance() == ui::ViewController::Appearance::Appearing)
        panel->endAppearanceTransition();
}

// Last step of both ways of closing a panel, run after the slide if there is one. It completes the
// containment change announced by willMoveToParentViewController(nullptr).
void HVMenuViewControllerIPad::removePanel(const std::shared_ptr<ui::ViewController>& panel) {
    if (auto view = panel->viewIfLoaded())
        view->removeFromSuperview();
    if (panel->appearance() == ui::ViewController::Appearance::Disappearing)
        panel->endAppearanceTransition();
    panel->removeFromParentViewController();
}

// Closes the last panel towards the left edge and returns it, or null if none is open. The panel
// leaves the list at once, so a further pop during the slide takes the next panel and not the same
// one again.
std::shared_ptr<ui::ViewController> HVMenuViewControllerIPad::popViewController(bool animated) {
    if (panels_.empty())
        return nullptr;
    auto panel = panels_.back();
    panels_.pop_back();
    panel->willMoveToParentViewController(nullptr);
    panel->beginAppearanceTransition(false, animated);
    auto view = panel->view();
    // Behind the others, the leaving panel slides away underneath the ones that remain.
    if (panelsView_)
        panelsView_->sendSubviewToBack(view.get());
    gfx::Rect f = view->frame();
    if (!animated || !ui::View::areAnimationsEnabled()) {
        view->setFrame({-f.width(), f.y(), f.width(), f.height()});
        removePanel(panel);
        return panel;
    }
    view->setTag(HVPanelsView::animPopTag);
    ui::View::animate(
        PopDuration,
        [view, f] {
            view->setFrame({-f.width(), f.y(), f.width(), f.height()});
        },
        fnd::bindWeak(this, [panel](HVMenuViewControllerIPad& self, bool) {
            // The captured pointer keeps the panel alive until the slide ends, although the list
            // has already let go of it.
            self.removePanel(panel);
            if (self.panelsView_)
                self.panelsView_->resetLayoutAnimated(true);
        }));
    return panel;
}

// Same bookkeeping as popViewController, but the view leaves to the right while fading out,
// touches stay enabled during the slide, and the remaining panels are not laid out again
// afterwards.
std::shared_ptr<ui::ViewController> HVMenuViewControllerIPad::popViewControllerWithAnimation() {
    if (panels_.empty())
        return nullptr;
    auto panel = panels_.back();
    panels_.pop_back();
    panel->willMoveToParentViewController(nullptr);
    panel->beginAppearanceTransition(false, true);
    auto view = panel->view();
    view->setTag(HVPanelsView::animPopTag);
    double areaWidth = panelsView_ ? panelsView_->bounds().width() : 0;
    ui::View::animate(
        PopDuration, 0, ui::View::AnimationOptions::AllowUserInteraction,
        [view, areaWidth] {
            gfx::Rect f = view->frame();
            view->setFrame({areaWidth, f.y(), f.width(), f.height()});
            view->setAlpha(0);
        },
        fnd::bindWeak(this, [panel](HVMenuViewControllerIPad& self, bool) { self.removePanel(panel); }));
    return panel;
}

// Closes the panels after the target and returns them, last one first. The menu as target closes
// all of them; a target that is not found closes none.
std::vector<std::shared_ptr<ui::ViewController>>
HVMenuViewControllerIPad::popToViewController(const ui::ViewController* target, bool animated) {
    std::size_t count = 0;
    if (target == this) {
        count = panels_.size();
    } else {
        auto root = [](const ui::ViewController& panel) -> const ui::ViewController* {
            auto* navigation = dynamic_cast<const ui::NavigationController*>(&panel);
            return navigation && !navigation->viewControllers().empty() ? navigation->viewControllers().front().get()
                                                                        : nullptr;
        };
        auto it = std::find_if(panels_.begin(), panels_.end(), [target](const auto& p) { return p.get() == target; });
        // A panel itself is matched first, then the first screen inside one. The null test matters
        // because root also yields null for a panel without screens, which would otherwise match a
        // null target.
        if (it == panels_.end())
            it = std::find_if(panels_.begin(), panels_.end(),
                              [&](const auto& p) { return target && root(*p) == target; });
        // The target itself stays open: with four panels and the target at index 1, 4 - 1 - 1 = 2
        // are closed.
        if (it != panels_.end())
            count = static_cast<std::size_t>(panels_.end() - it) - 1;
    }
    std::vector<std::shared_ptr<ui::ViewController>> closed;
    for (std::size_t i = 0; i < count; ++i)
        if (auto panel = popViewController(animated))
            closed.push_back(panel);
    return closed;
}

// MARK: Choices

namespace {

// The statistic and page of a media page that carries none (the movie list outside categories).
std::optional<HVPageStatistic> mediaPageStatistic(const std::string& type) {
    if (type == "picture")
        return HVPageStatistic{"TMEDP", "Accueil", 8, {"Photos"}};
    if (type == "movie")
        return HVPageStatistic{"TMEDV", "Accueil", 8, {"Videos"}};
    if (type == "other")
        return HVPageStatistic{"TMEDF", "Accueil", 8, {"Autres"}};
    return std::nullopt;
}

} // namespace

void HVMenuViewControllerIPad::goToInfo() {
    HVMenuViewController::goToInfo();
    openChoices("info");
}

void HVMenuViewControllerIPad::goToMedia() {
    HVMenuViewController::goToMedia();
    openChoices("media");
}

void HVMenuViewControllerIPad::goToLive() {
    HVMenuViewController::goToLive();
    openChoices("live");
}

void HVMenuViewControllerIPad::openChoices(const std::string& moduleName) {
    auto ev = event();
    // An event without this module offers nothing, even if pages are registered for it.
    if (!ev || !ev->moduleWithName(moduleName))
        return;
    auto registry = HVScreenRegistry::shared();
    auto provider = registry->pages(moduleName);
    if (!provider) {
        registry->reportMissing("pages of " + moduleName);
        return;
    }
    auto pages = provider(*this);
    // The media pages come in this order, one per type that has media.
    std::vector<std::string> mediaTypes;
    // This list is matched to the pages by index. With pictures and other files but no movies it
    // holds "picture" and "other", so the page at index 1 gets the statistic of "other".
    if (moduleName == "media")
        for (const char* type : {"picture", "movie", "other"})
            if (numberOfMediaWithType(type) > 0)
                mediaTypes.emplace_back(type);

    auto table = std::make_shared<HVPopOverContentViewController>(ui::TableViewStyle::Plain);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        auto page = pages[i];
        if (!page)
            continue;
        // The page's own statistic wins; the one by media type only fills a gap.
        std::optional<HVPageStatistic> stat = page->analytics.pageStatistic;
        if (!stat && i < mediaTypes.size())
            stat = mediaPageStatistic(mediaTypes[i]);
        // Live pages take the whole panel area.
        if (moduleName == "live")
            page->setPanelWidth(1.0);
        std::string name = page->tabBarItem().title.empty() ? page->title() : page->tabBarItem().title;
        table->addPopOverElem(HVPopOverElem::popOverElemWithName(
            name, fnd::bindWeak(this, [page, stat](HVMenuViewControllerIPad& self) {
                // Sent when the entry is chosen, not when the list is built, so pages merely
                // offered are not counted.
                if (stat) {
                    if (!stat->code.empty())
                        self.addStatCode(stat->code);
                    if (!stat->page.empty())
                        self.services()->sendPage(stat->page, stat->subsite, stat->categories);
                }
                // The menu as from-screen makes the push close every open panel first, so the
                // chosen page becomes the first one.
                self.pushViewController(page, true, &self);
                self.closePopOver();
            })));
    }
    showChoices(table);
}

void HVMenuViewControllerIPad::showChoices(const std::shared_ptr<HVPopOverContentViewController>& table) {
    const auto& elems = table->popOverElems();
    if (elems.empty())
        return;
    // A single choice runs directly, without a popover; its action can still call closePopOver,
    // which does nothing when none is open.
    if (elems.size() == 1) {
        if (elems.front()->action)
            elems.front()->action();
        return;
    }
    auto button = selectedButton();
    // The button's frame is in its superview's coordinates, so the popover is anchored there; with
    // no button, the bounds of the whole menu view are used.
    auto anchor = button ? button->superview() : nullptr;
    if (!anchor)
        anchor = view();
    closePopOver();
    popOverController_ = std::make_shared<ui::PopoverController>(table);
    // The table must be loaded before its content size is read for the popover.
    table->loadViewIfNeeded();
    popOverController_->setPopoverContentSize(table->contentSize());
    gfx::Rect from = button ? button->frame() : anchor->bounds();
    popOverController_->presentPopoverFromRect(from, *anchor, ui::PopoverArrowDirectionDown, true);
}

// The member is emptied before the dismissal, so a nested call finds no popover and does not
// dismiss it twice.
void HVMenuViewControllerIPad::closePopOver() {
    if (auto popover = std::exchange(popOverController_, nullptr))
        popover->dismissPopoverAnimated(true);
}
