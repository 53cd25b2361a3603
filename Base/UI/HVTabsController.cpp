/*
 * Shows one page controller at a time above a strip of tabs, with segment i standing for
 * pages_[i]. Setting the pages or loading the view leads to update, which rebuilds children and
 * segments and shows the first page. Taps on the strip and calls from code both end in
 * changeViewController, which swaps the page views and brings the strip's selection into line.
 * Until the view is loaded the pages are only stored.
 */
#include "Base/UI/HVTabsController.h"

#include "Base/Model/HVDesign.h"
#include "Base/UI/HVSegmentedControl.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Application.h"

#include <algorithm>

HVTabsController::~HVTabsController() {
    // Drops delayed calls registered for this object, which would otherwise run after it is gone.
    fnd::RunLoop::main().cancelPreviousPerformRequests(this);
}

void HVTabsController::setViewControllers(const std::vector<std::shared_ptr<HVViewController>>& pages) {
    // The same pages in the same order change nothing, so the page on show stays instead of
    // jumping back to the first.
    if (pages == pages_)
        return;
    pages_ = pages;
    update();
}

void HVTabsController::loadView() {
    setView(std::make_shared<ui::View>(ui::Screen::main().bounds()));
}

void HVTabsController::viewDidLoad() {
    HVViewController::viewDidLoad();
    // The tabs screen's own main view replaces the one of the base, so the pages fill it.
    auto root = view();
    // The view is read after the base has run, because the base may have put a new root view in
    // its place.
    auto main =
        std::make_shared<HVMainView>(gfx::Rect{0, 0, root->bounds().width(), root->bounds().height()});
    main->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    if (auto old = mainView())
        old->removeFromSuperview();
    setMainView(main);
    if (auto hvRoot = std::dynamic_pointer_cast<HVRootView>(root))
        hvRoot->setMainView(main);
    auto tabs = std::make_shared<HVSegmentedControl>(
        gfx::Rect{0, main->bounds().height() - TabsHeight, main->bounds().width(), TabsHeight});
    tabs->setPosition(1);
    if (auto d = design())
        tabs->setColor(d->accentColor());
    tabs->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    // The strip keeps this handler and the controller's view keeps the strip, so a strong
    // reference would form a cycle.
    auto weak = fnd::weakSelf(this);
    tabs->addTarget(
        this,
        [weak](ui::Control& sender) {
            auto self = weak.lock();
            auto* strip = dynamic_cast<HVSegmentedControl*>(&sender);
            if (!self || !strip || strip->selectedSegmentIndex() < 0)
                return;
            auto index = static_cast<std::size_t>(strip->selectedSegmentIndex());
            // A tap on the tab already shown does nothing, and neither does a change report caused
            // by changeViewController itself, which sets current_ before the selection.
            if (index < self->pages_.size() && self->pages_[index] != self->current_)
                self->changeViewController(index);
        },
        ui::ControlEventValueChanged);
    tabsView_ = tabs;
    main->addSubview(tabs);
    root->addSubview(main);
    update();
}

void HVTabsController::update() {
    auto tabs = tabsView();
    if (!tabs)
        return;
    tabs->removeAllSegments();
    // Iterates over a copy, since removing a child alters the controller's own list.
    for (const auto& child : std::vector<std::shared_ptr<ui::ViewController>>(childViewControllers())) {
        if (auto v = child->viewIfLoaded())
            v->removeFromSuperview();
        child->removeFromParentViewController();
    }
    current_.reset();
    for (const auto& page : pages_) {
        addChildViewController(page);
        std::string title = page->tabBarItem().title;
        std::transform(title.begin(), title.end(), title.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        // Using the current count as the index appends, which keeps segments and pages_ in the
        // same order.
        tabs->setTitle(title, tabs->numberOfSegments());
    }
    changeViewController(0);
}

void HVTabsController::changeViewController(std::size_t index) {
    if (index >= pages_.size())
        return;
    auto main = mainView();
    auto tabs = tabsView();
    if (!main || !tabs)
        return;
    if (current_)
        if (auto v = current_->viewIfLoaded())
            v->removeFromSuperview();
    auto page = pages_[index];
    // Both links must be set before view() is called: loading the page picks its bar buttons by
    // its navigation controller.
    page->setTabsController(fnd::sharedSelf(this));
    page->setNavController(navController());
    auto pageView = page->view();
    // The strip's 40 points stay free: a main view 480 high gives the page 440.
    pageView->setFrame({0, 0, main->bounds().width(), main->bounds().height() - TabsHeight});
    pageView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    if (auto d = delegate.lock())
        d->tabsControllerWillShowViewController(*page);
    main->insertSubviewBelow(pageView, tabs.get());
    current_ = page;
    // A page shown after the first lays itself out between the bars now: no pass of the tabs' own comes.
    page->layoutView();
    if (tabs->selectedSegmentIndex() != static_cast<std::int64_t>(index))
        tabs->setSelectedSegmentIndex(static_cast<std::int64_t>(index));
}

void HVTabsController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    if (current_)
        current_->viewDidLayoutSubviews();
}

void HVTabsController::setNavController(const std::shared_ptr<ui::NavigationController>& controller) {
    HVViewController::setNavController(controller);
    for (const auto& page : pages_)
        if (page->tabsController().get() == this)
            page->setNavController(controller);
}
