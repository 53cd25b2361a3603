/*
 * Builds a screen's option groups and runs the panel that shows them. Opening attaches the panel
 * as a child controller behind the slide view, covers that view with an overlay and slides it
 * left. Closing takes the overlay away at once and slides the view back, but detaches the panel
 * only when the animation completes. The panel member therefore stays set during the closing
 * slide, and it alone decides whether a toggle opens or closes.
 */
#include "Base/UI/HVScreenOptions.h"

#include "Base/UI/HVMainView.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVOptionExclusive.h"
#include "Base/UI/HVOptionsOverlayView.h"
#include "Base/UI/HVOptionsOverlayViewDelegate.h"
#include "Base/UI/HVOptionsViewController.h"
#include "Base/UI/HVOptionsViewControllerDelegate.h"
#include "Base/UI/HVTabsController.h"
#include "Base/UI/HVViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Application.h"

#include <algorithm>

HVScreenOptions::HVScreenOptions(HVViewController& screen) : screen_(screen) {
    loadDefaultOptions();
}

HVScreenOptions::~HVScreenOptions() {
    // Otherwise the main screen would keep a callback that no longer finds its screen.
    stopObservingTheScreen();
}

std::shared_ptr<HVOptions> HVScreenOptions::addGroup(const char* key, const char* titleKey,
                                                     unsigned priority) {
    auto group = std::make_shared<HVOptions>(fnd::localizedString(titleKey), priority);
    (*dictionary_)[key] = group;
    return group;
}

// Each standard group is held twice, in the dictionary and in a member. Replacing a dictionary
// entry leaves the member on the former group, and the add methods below go on filling that one.
void HVScreenOptions::loadDefaultOptions() {
    dictionary_ = std::make_shared<HVOptionsDictionary>();
    navigation_ = addGroup(HVViewControllerNavigationOptions, "global_navigation_options", 10);
    sorting_ = addGroup(HVViewControllerSortingOptions, "global_sorting_options", 20);
    filtering_ = addGroup(HVViewControllerFilteringOptions, "global_filtering_options", 25);
    custom_ = addGroup(HVViewControllerCustomOptions, "global_contextual_options", 30);
}

bool HVScreenOptions::isEmpty() const {
    // A key whose group is null counts as having no options.
    return std::none_of(dictionary_->begin(), dictionary_->end(),
                        [](const auto& entry) { return entry.second && !entry.second->options().empty(); });
}

namespace {

std::shared_ptr<HVOption> appendOption(HVOptions& group, const std::string& title, gfx::ImagePtr icon,
                                       HVOptionAction action) {
    auto option = std::make_shared<HVOption>(title, std::move(icon), std::move(action));
    group.options().push_back(option);
    return option;
}

} // namespace

std::shared_ptr<HVOption> HVScreenOptions::addNavigationOption(const std::string& title, gfx::ImagePtr icon,
                                                               HVOptionAction action) {
    return appendOption(*navigation_, title, std::move(icon), std::move(action));
}

std::shared_ptr<HVOption> HVScreenOptions::addFilteringOption(const std::string& title, gfx::ImagePtr icon,
                                                              HVOptionAction action) {
    return appendOption(*filtering_, title, std::move(icon), std::move(action));
}

std::shared_ptr<HVOption> HVScreenOptions::addCustomOption(const std::string& title, gfx::ImagePtr icon,
                                                           HVOptionAction action) {
    return appendOption(*custom_, title, std::move(icon), std::move(action));
}

const HVOptionList& HVScreenOptions::addSortingOptions(const std::vector<std::string>& titles,
                                                       const std::vector<gfx::ImagePtr>& icons,
                                                       const HVOptionAction& action) {
    auto& sorting = sorting_->options();
    // With the titles A, B, C and a single icon the count is 3, and B and C get a null icon.
    const std::size_t count = std::max(titles.size(), icons.size());
    for (std::size_t i = 0; i < count; ++i) {
        auto option = std::make_shared<HVOptionExclusive>(i < titles.size() ? titles[i] : std::string(),
                                                          i < icons.size() ? icons[i] : nullptr, action);
        option->setExecutionOption(HVOptionExecution::ExecuteThenClose);
        sorting.push_back(option);
    }
    // This needs a second loop: the exclusive options, earlier ones included, get their set once
    // the group is complete. Options of another class are passed over.
    for (const auto& option : sorting)
        if (auto exclusive = std::dynamic_pointer_cast<HVOptionExclusive>(option))
            exclusive->setOptions(sorting_->optionsList());
    // This is the first option of the whole group, so a second call selects the earliest option
    // again, not the first of the new ones.
    if (!sorting.empty())
        sorting.front()->setSelected(true);
    return sorting;
}

void HVScreenOptions::clearNavigation() {
    navigation_->options().clear();
    // This pointer would otherwise keep the visit option alive after the group has dropped it,
    // along with whatever its action holds.
    optionGoToVisit_.reset();
}

// MARK: The panel

void HVScreenOptions::frameThePanel() {
    if (!panel_ || !slideView_)
        return;
    gfx::Rect slide = slideView_->bounds();
    // In a slide view 1024 wide the panel starts at x 724 and ends at the right edge.
    panel_->setFrame({slide.width() - PanelWidth, 0, PanelWidth, slide.height()});
}

void HVScreenOptions::stopObservingTheScreen() {
    // Zero means that nothing is observed, so a repeated call does nothing.
    if (screenObserver_) {
        ui::Screen::main().removeChangeObserver(screenObserver_);
        screenObserver_ = 0;
    }
}

std::shared_ptr<HVOptionsDictionary> HVScreenOptions::optionsForThePanel() const {
    // On a pad the panel belongs to the menu, which shows the options of its top panel's root screen.
    auto pad = std::dynamic_pointer_cast<HVNavigationControllerIPad>(screen_.navController());
    if (!pad)
        return dictionary_;
    auto top = pad->topViewController();
    // A panel controller with an empty stack becomes null here, which the cast below turns into no
    // dictionary.
    if (auto panel = std::dynamic_pointer_cast<HVPanelNavigationController>(top))
        top = panel->viewControllers().empty() ? nullptr : panel->viewControllers().front();
    auto screen = std::dynamic_pointer_cast<HVViewController>(top);
    return screen ? screen->options.optionsDictionary() : nullptr;
}

void HVScreenOptions::openOptionsPanel() {
    // The screen must already be owned by a shared pointer, so the panel cannot be opened from the
    // screen's constructor.
    auto screen = std::static_pointer_cast<HVViewController>(screen_.shared_from_this());
    auto delegate = std::make_shared<HVOptionsViewControllerDelegate>(screen, closeBlock_);
    // A panel may still be attached, for instance in its closing slide. It is detached first so
    // that the screen does not end up with two; its view is only removed if it was loaded.
    if (panel_) {
        if (auto old = panel_->viewIfLoaded())
            old->removeFromSuperview();
        panel_->removeFromParentViewController();
    }
    panel_ = std::make_shared<HVOptionsViewController>();
    panel_->setDelegate(delegate);
    panel_->setManagedObjectContext(screen_.services()->managedObjectContext());
    screen_.addChildViewController(panel_);
    panelDelegate_ = delegate;
    panel_->setOptionsDictionary(optionsForThePanel());

    std::shared_ptr<ui::View> host;
    // In a tabs screen the tabs' main view slides and the panel's view goes into the tabs' view,
    // though the panel controller remains a child of this screen.
    if (auto tabs = screen_.tabsController()) {
        slideView_ = tabs->mainView();
        host = tabs->view();
    } else {
        slideView_ = screen_.mainView();
        host = screen_.view();
    }
    // The attachment above is undone and the member cleared; otherwise the next toggle would try
    // to close a panel that was never shown.
    if (!slideView_ || !host) {
        panel_->removeFromParentViewController();
        panel_.reset();
        return;
    }
    frameThePanel();

    auto& layer = slideView_->layer();
    layer.setShadowColor(gfx::Color::black());
    // The shadow is shifted to the right, onto the panel being uncovered.
    layer.setShadowOffset({5, 0});
    layer.setShadowOpacity(0.8);
    layer.setShadowRadius(3);
    layer.setShadowPath(gfx::Path::rect(slideView_->bounds()));

    // Opening again without a close would otherwise stack a second overlay on the slide view.
    if (overlay_)
        overlay_->removeFromSuperview();
    overlay_ = std::make_shared<HVOptionsOverlayView>(slideView_->bounds());
    overlayDelegate_ = std::make_shared<HVOptionsOverlayViewDelegate>(slideView_, closeBlock_);
    overlay_->setDelegate(overlayDelegate_);
    slideView_->addSubview(overlay_);

    // Being below the slide view in the same host, the panel is hidden until the slide uncovers
    // it.
    host->insertSubviewBelow(panel_->view(), slideView_.get());
    // Both calls come before the slide, so the panel counts as having appeared while it is still
    // being uncovered.
    panel_->beginAppearanceTransition(true, true);
    panel_->endAppearanceTransition();

    // Held weakly, so that the animation does not keep the view of a departed screen alive.
    std::weak_ptr<HVMainView> slide = slideView_;
    ui::View::animate(SlideDuration, [slide] {
        if (auto view = slide.lock())
            view->setFrame({-PanelWidth, 0, view->frame().width(), view->frame().height()});
    });

    // The observer of an earlier opening has to go first, since its id is overwritten below.
    stopObservingTheScreen();
    std::weak_ptr<HVViewController> weak = screen;
    screenObserver_ = ui::Screen::main().addChangeObserver([weak] {
        if (auto self = weak.lock())
            self->options.orientationChanged();
    });
}

void HVScreenOptions::orientationChanged() {
    frameThePanel();
}

void HVScreenOptions::closePanelNow() {
    if (overlay_) {
        overlay_->removeFromSuperview();
        overlay_.reset();
    }
    auto slide = slideView_;
    // No slide view means that no panel was opened or that an earlier closing has completed.
    if (!slide)
        return;
    std::weak_ptr<HVMainView> weakSlide = slide;
    std::weak_ptr<HVViewController> weakScreen =
        std::static_pointer_cast<HVViewController>(screen_.shared_from_this());
    // This remembers which panel is being closed. Opening again puts a new object in the member,
    // and the completion can tell the two apart.
    std::weak_ptr<HVOptionsViewController> weakPanel = panel_;
    ui::View::animate(
        SlideDuration,
        [weakSlide] {
            if (auto view = weakSlide.lock())
                view->setFrame({0, 0, view->frame().width(), view->frame().height()});
        },
        [weakScreen, weakPanel, weakSlide](bool) {
            // The options are part of the screen, so once the screen is gone there is no state
            // left to reset.
            auto self = weakScreen.lock();
            if (!self)
                return;
            auto& options = self->options;
            // A panel opened again meanwhile stays; the one this closing was for goes.
            if (auto panel = weakPanel.lock()) {
                panel->beginAppearanceTransition(false, true);
                panel->endAppearanceTransition();
                if (auto v = panel->viewIfLoaded())
                    v->removeFromSuperview();
                panel->removeFromParentViewController();
                if (options.panel_ == panel)
                    options.panel_.reset();
            }
            // A newer panel still needs the slide view and its shadow, so both are kept for it.
            if (options.panel_)
                return;
            if (auto view = weakSlide.lock()) {
                view->layer().setShadowPath(std::nullopt);
                view->layer().setShadowOpacity(0);
            }
            options.slideView_.reset();
        });
    // This does not wait for the completion: a change of the main screen during the closing slide
    // no longer frames the panel.
    stopObservingTheScreen();
}

void HVScreenOptions::closeOptionsPanel() {
    if (closeBlock_)
        closeBlock_();
}

void HVScreenOptions::toggleOptionsPanel() {
    if (panel_)
        closeOptionsPanel();
    else
        openOptionsPanel();
}

void HVScreenOptions::goToSearch() {
    toggleOptionsPanel();
    // The panel is looked up after the toggle, because an opening that found no views leaves none.
    if (panel_)
        if (auto bar = panel_->searchBar())
            bar->becomeFirstResponder();
}
