// The options of a screen and its options panel: the four standard groups (navigation, sorting, filtering,
// contextual) and any groups of the screen's own in one dictionary, the bar button that toggles the panel,
// and the panel's opening and closing, which slide the screen's main view 300 points to the left to uncover
// the panel behind it. A part of every screen, owned by it.
#pragma once

#include "Base/UI/HVOptions.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class HVMainView;
class HVOptionsOverlayView;
class HVOptionsOverlayViewDelegate;
class HVOptionsViewController;
class HVOptionsViewControllerDelegate;
class HVViewController;
namespace ui {
class BarButtonItem;
}

// Keys of the standard groups in a screen's options dictionary.
inline constexpr const char* HVViewControllerNavigationOptions = "HVViewControllerNavigationOptions";
inline constexpr const char* HVViewControllerSortingOptions = "HVViewControllerSortingOptions";
inline constexpr const char* HVViewControllerFilteringOptions = "HVViewControllerFilteringOptions";
inline constexpr const char* HVViewControllerCustomOptions = "HVViewControllerCustomOptions";

class HVScreenOptions {
public:
    // How far the screen slides to uncover the panel, and how long it takes.
    static constexpr double PanelWidth = 300;
    static constexpr double SlideDuration = 0.3;

    explicit HVScreenOptions(HVViewController& screen);
    ~HVScreenOptions();
    HVScreenOptions(const HVScreenOptions&) = delete;
    HVScreenOptions& operator=(const HVScreenOptions&) = delete;

    // Makes the four standard groups, titled and ordered, in a new dictionary.
    void loadDefaultOptions();

    // Every group of the screen by key; the screen may add, remove or replace groups of its own.
    const std::shared_ptr<HVOptionsDictionary>& optionsDictionary() const { return dictionary_; }
    const std::shared_ptr<HVOptions>& navigationOptions() const { return navigation_; }
    const std::shared_ptr<HVOptions>& sortingOptions() const { return sorting_; }
    const std::shared_ptr<HVOptions>& filteringOptions() const { return filtering_; }
    const std::shared_ptr<HVOptions>& customOptions() const { return custom_; }
    // Whether no group of the dictionary holds an option.
    bool isEmpty() const;

    // Append an option to the navigation, filtering or contextual group and return it.
    std::shared_ptr<HVOption> addNavigationOption(const std::string& title, gfx::ImagePtr icon,
                                                  HVOptionAction action);
    std::shared_ptr<HVOption> addFilteringOption(const std::string& title, gfx::ImagePtr icon,
                                                 HVOptionAction action);
    std::shared_ptr<HVOption> addCustomOption(const std::string& title, gfx::ImagePtr icon,
                                              HVOptionAction action);
    // One exclusive option per title or icon (the longer list counts; what a shorter list lacks is left
    // empty), appended to the sorting group, which becomes their set (and that of its earlier options); the
    // first option of the group is then selected. The action receives the index of the chosen option in the
    // sorting group. Returns the sorting group's options.
    const HVOptionList& addSortingOptions(const std::vector<std::string>& titles,
                                          const std::vector<gfx::ImagePtr>& icons,
                                          const HVOptionAction& action);

    const std::shared_ptr<ui::BarButtonItem>& optionItem() const { return optionItem_; }
    void setOptionItem(std::shared_ptr<ui::BarButtonItem> item) { optionItem_ = std::move(item); }
    // The navigation option that opens the visit module, when there is one.
    const std::shared_ptr<HVOption>& optionGoToVisit() const { return optionGoToVisit_; }
    void setOptionGoToVisit(std::shared_ptr<HVOption> option) { optionGoToVisit_ = std::move(option); }
    // Drops the navigation options, whose actions hold the screen.
    void clearNavigation();

    // The panel while it is attached to the screen (open or closing).
    const std::shared_ptr<HVOptionsViewController>& optionsViewController() const { return panel_; }
    const std::shared_ptr<HVOptionsViewControllerDelegate>& optionsViewControllerDelegate() const {
        return panelDelegate_;
    }
    // The overlay on the slid-away view while the panel is open (gone while it closes).
    const std::shared_ptr<HVOptionsOverlayView>& optionsOverlayView() const { return overlay_; }
    const std::shared_ptr<HVOptionsOverlayViewDelegate>& optionsOverlayViewDelegate() const {
        return overlayDelegate_;
    }
    // The view that slides: the screen's main view, or that of the tabs screen holding it.
    std::shared_ptr<HVMainView> optionsSlideView() const { return slideView_; }
    // Closes the panel; made by the screen when its view loads, holding the screen weakly.
    const std::function<void()>& closeOptionsPanelBlock() const { return closeBlock_; }
    void setCloseOptionsPanelBlock(std::function<void()> block) { closeBlock_ = std::move(block); }

    void openOptionsPanel();
    // Runs the close callback.
    void closeOptionsPanel();
    // Closes while a panel is attached, else opens: a toggle during the closing slide closes again.
    void toggleOptionsPanel();
    // Toggles, then gives the keyboard to the search field of the panel attached at that moment.
    void goToSearch();
    // Frames the panel again at the right edge of the slide view.
    void orientationChanged();
    // The steps of the close callback: the overlay goes, the view slides back, and once it is there the
    // panel goes and the shadow with it.
    void closePanelNow();

    // The groups the panel shows: the screen's own, or on the pad root those of the top panel's root screen
    // (none when the top is no screen of ours).
    std::shared_ptr<HVOptionsDictionary> optionsForThePanel() const;

private:
    std::shared_ptr<HVOptions> addGroup(const char* key, const char* titleKey, unsigned priority);
    void frameThePanel();
    void stopObservingTheScreen();

    HVViewController& screen_;
    std::shared_ptr<HVOptionsDictionary> dictionary_;
    std::shared_ptr<HVOptions> navigation_, sorting_, filtering_, custom_;
    std::shared_ptr<ui::BarButtonItem> optionItem_;
    std::shared_ptr<HVOption> optionGoToVisit_;

    std::shared_ptr<HVOptionsViewController> panel_;
    std::shared_ptr<HVOptionsViewControllerDelegate> panelDelegate_;
    std::shared_ptr<HVOptionsOverlayView> overlay_;
    std::shared_ptr<HVOptionsOverlayViewDelegate> overlayDelegate_;
    std::shared_ptr<HVMainView> slideView_;
    std::function<void()> closeBlock_;
    std::size_t screenObserver_ = 0;
};
