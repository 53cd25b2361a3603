#include "Base/UI/HVScreenOptions.h"

#include "Base/UI/HVMainView.h"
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

HVScreenOptions::HVScreenOptions(HVViewController& screen) : m_screen(screen) {
    loadDefaultOptions();
}

HVScreenOptions::~HVScreenOptions() {
    stopObservingTheScreen();
}

std::shared_ptr<HVOptions> HVScreenOptions::addGroup(const char* key, const char* titleKey,
                                                     unsigned priority) {
    auto group = std::make_shared<HVOptions>(fnd::localizedString(titleKey), priority);
    (*m_dictionary)[key] = group;
    return group;
}

void HVScreenOptions::loadDefaultOptions() {
    m_dictionary = std::make_shared<HVOptionsDictionary>();
    m_navigation = addGroup(HVViewControllerNavigationOptions, "global_navigation_options", 10);
    m_sorting = addGroup(HVViewControllerSortingOptions, "global_sorting_options", 20);
    m_filtering = addGroup(HVViewControllerFilteringOptions, "global_filtering_options", 25);
    m_custom = addGroup(HVViewControllerCustomOptions, "global_contextual_options", 30);
}

bool HVScreenOptions::isEmpty() const {
    return std::none_of(m_dictionary->begin(), m_dictionary->end(),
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
    return appendOption(*m_navigation, title, std::move(icon), std::move(action));
}

std::shared_ptr<HVOption> HVScreenOptions::addFilteringOption(const std::string& title, gfx::ImagePtr icon,
                                                              HVOptionAction action) {
    return appendOption(*m_filtering, title, std::move(icon), std::move(action));
}

std::shared_ptr<HVOption> HVScreenOptions::addCustomOption(const std::string& title, gfx::ImagePtr icon,
                                                           HVOptionAction action) {
    return appendOption(*m_custom, title, std::move(icon), std::move(action));
}

const HVOptionList& HVScreenOptions::addSortingOptions(const std::vector<std::string>& titles,
                                                       const std::vector<gfx::ImagePtr>& icons,
                                                       const HVOptionAction& action) {
    auto& sorting = m_sorting->options();
    const std::size_t count = std::max(titles.size(), icons.size());
    for (std::size_t i = 0; i < count; ++i) {
        auto option = std::make_shared<HVOptionExclusive>(i < titles.size() ? titles[i] : std::string(),
                                                          i < icons.size() ? icons[i] : nullptr, action);
        option->setExecutionOption(HVOptionExecution::ExecuteThenClose);
        sorting.push_back(option);
    }
    for (const auto& option : sorting)
        if (auto exclusive = std::dynamic_pointer_cast<HVOptionExclusive>(option))
            exclusive->setOptions(m_sorting->optionsList());
    if (!sorting.empty())
        sorting.front()->setSelected(true);
    return sorting;
}

void HVScreenOptions::clearNavigation() {
    m_navigation->options().clear();
    m_optionGoToVisit.reset();
}

// MARK: The panel

void HVScreenOptions::frameThePanel() {
    if (!m_panel || !m_slideView)
        return;
    gfx::Rect slide = m_slideView->bounds();
    m_panel->setFrame({slide.width() - PanelWidth, 0, PanelWidth, slide.height()});
}

void HVScreenOptions::stopObservingTheScreen() {
    if (m_screenObserver) {
        ui::Screen::main().removeChangeObserver(m_screenObserver);
        m_screenObserver = 0;
    }
}

void HVScreenOptions::openOptionsPanel() {
    auto screen = std::static_pointer_cast<HVViewController>(m_screen.shared_from_this());
    auto delegate = std::make_shared<HVOptionsViewControllerDelegate>(screen, m_closeBlock);
    if (m_panel) {
        if (auto old = m_panel->viewIfLoaded())
            old->removeFromSuperview();
        m_panel->removeFromParentViewController();
    }
    m_panel = std::make_shared<HVOptionsViewController>();
    m_panel->setDelegate(delegate);
    m_panel->setManagedObjectContext(m_screen.services()->managedObjectContext());
    m_screen.addChildViewController(m_panel);
    m_panelDelegate = delegate;
    // On a pad the panel belongs to the menu, which shows the options of its top panel's root screen.
    m_panel->setOptionsDictionary(m_dictionary);

    std::shared_ptr<ui::View> host;
    if (auto tabs = m_screen.tabsController()) {
        m_slideView = tabs->mainView();
        host = tabs->view();
    } else {
        m_slideView = m_screen.mainView();
        host = m_screen.view();
    }
    if (!m_slideView || !host) {
        m_panel->removeFromParentViewController();
        m_panel.reset();
        return;
    }
    frameThePanel();

    auto& layer = m_slideView->layer();
    layer.setShadowColor(gfx::Color::black());
    layer.setShadowOffset({5, 0});
    layer.setShadowOpacity(0.8);
    layer.setShadowRadius(3);
    layer.setShadowPath(gfx::Path::rect(m_slideView->bounds()));

    if (m_overlay)
        m_overlay->removeFromSuperview();
    m_overlay = std::make_shared<HVOptionsOverlayView>(m_slideView->bounds());
    m_overlayDelegate = std::make_shared<HVOptionsOverlayViewDelegate>(m_slideView, m_closeBlock);
    m_overlay->setDelegate(m_overlayDelegate);
    m_slideView->addSubview(m_overlay);

    host->insertSubviewBelow(m_panel->view(), m_slideView.get());
    m_panel->beginAppearanceTransition(true, true);
    m_panel->endAppearanceTransition();

    std::weak_ptr<HVMainView> slide = m_slideView;
    ui::View::animate(SlideDuration, [slide] {
        if (auto view = slide.lock())
            view->setFrame({-PanelWidth, 0, view->frame().width(), view->frame().height()});
    });

    stopObservingTheScreen();
    std::weak_ptr<HVViewController> weak = screen;
    m_screenObserver = ui::Screen::main().addChangeObserver([weak] {
        if (auto self = weak.lock())
            self->orientationChanged();
    });
}

void HVScreenOptions::orientationChanged() {
    frameThePanel();
}

void HVScreenOptions::closePanelNow() {
    if (m_overlay) {
        m_overlay->removeFromSuperview();
        m_overlay.reset();
    }
    auto slide = m_slideView;
    if (!slide)
        return;
    std::weak_ptr<HVMainView> weakSlide = slide;
    std::weak_ptr<HVViewController> weakScreen =
        std::static_pointer_cast<HVViewController>(m_screen.shared_from_this());
    std::weak_ptr<HVOptionsViewController> weakPanel = m_panel;
    ui::View::animate(
        SlideDuration,
        [weakSlide] {
            if (auto view = weakSlide.lock())
                view->setFrame({0, 0, view->frame().width(), view->frame().height()});
        },
        [weakScreen, weakPanel, weakSlide](bool) {
            auto self = weakScreen.lock();
            if (!self)
                return;
            auto& options = self->options();
            // A panel opened again meanwhile stays; the one this closing was for goes.
            if (auto panel = weakPanel.lock()) {
                panel->beginAppearanceTransition(false, true);
                panel->endAppearanceTransition();
                if (auto v = panel->viewIfLoaded())
                    v->removeFromSuperview();
                panel->removeFromParentViewController();
                if (options.m_panel == panel)
                    options.m_panel.reset();
            }
            if (options.m_panel)
                return;
            if (auto view = weakSlide.lock()) {
                view->layer().setShadowPath(std::nullopt);
                view->layer().setShadowOpacity(0);
            }
            options.m_slideView.reset();
        });
    stopObservingTheScreen();
}

void HVScreenOptions::closeOptionsPanel() {
    if (m_closeBlock)
        m_closeBlock();
}

void HVScreenOptions::toggleOptionsPanel() {
    if (m_panel)
        closeOptionsPanel();
    else
        openOptionsPanel();
}

void HVScreenOptions::goToSearch() {
    toggleOptionsPanel();
    if (m_panel)
        if (auto bar = m_panel->searchBar())
            bar->becomeFirstResponder();
}
