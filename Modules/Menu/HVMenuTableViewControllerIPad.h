// The pad menu of the "modern" type: the panels above a strip of entries that floats low over the event's
// picture on a blurred, tinted band while no panel is open, and docks under the panels, its band darkening,
// as soon as one opens.
#pragma once

#include "Base/UI/HVGridView.h"
#include "Modules/Menu/HVMenuBlurredBackground.h"
#include "Modules/Menu/HVMenuViewControllerIPad.h"

#include <optional>

namespace ui {
class ImageView;
}

// The content view of the modern pad menu: panels, strip and the band behind the strip.
class HVMenuTableIPadView : public ui::View {
public:
    // Room of the band above and below a floating strip; the strip's extra height with several pages; the
    // slide and fade of docking.
    static constexpr double BandMargin = 32;
    static constexpr double PagedExtraHeight = 10;
    static constexpr double DockDuration = 0.2;
    static constexpr double BandDuration = 0.25;

    explicit HVMenuTableIPadView(const gfx::Rect& frame);

    std::shared_ptr<HVPanelsView> panelsView;
    std::shared_ptr<HVGridView> gridView;
    double maxGridHeight = 100;
    double minAlpha = 0, maxAlpha = 0, blurAlpha = 0;

    bool isStuck() const { return stuck_; }
    // Docks the strip under the panels (or lets it float again), sliding there.
    void setStuck(bool stuck);
    // The strip's frame in the current state.
    gfx::Rect gridFrame() const;
    // The blurred and tinted background shows only as a band around the strip.
    void updateMask();
    // The tint and the blur fade to the opacities of the current state.
    void updateOpacity();

    // Blurs the picture off the main thread and fades it into the band; nil clears it at once.
    void setImage(const gfx::ImagePtr& image);
    void setColor(const std::optional<gfx::Color>& color) { background_.setColor(color); }

    std::shared_ptr<ui::View> backgroundView() const { return backgroundView_; }
    std::shared_ptr<ui::ImageView> blurredView() const { return background_.blurredView(); }
    std::shared_ptr<ui::View> colorView() const { return background_.colorView(); }
    // Where the band is (in this view's coordinates), once it has one.
    std::optional<gfx::Rect> bandFrame() const { return band_; }

    void layoutSubviews() override;
    std::string className() const override { return "HVMenuTableIPadView"; }

private:
    double stripHeight() const;
    double panelsTop() const;

    // The band clips its layers, which keep the whole view's size and place, so that the picture stays put
    // while the band slides.
    std::shared_ptr<ui::View> backgroundView_;
    HVMenuBlurredBackground background_;
    std::optional<gfx::Rect> band_;
    std::optional<double> tintTarget_, blurTarget_;
    bool stuck_ = false;
};

class HVMenuTableViewControllerIPad : public HVMenuViewControllerIPad, public HVGridViewDelegate {
public:
    // How far the home and search buttons sit from the strip's ends.
    static constexpr double ButtonInset = 33;

    std::shared_ptr<HVMenuTableIPadView> menuView() const { return menuView_; }
    std::shared_ptr<HVGridView> gridView() const { return gridView_; }

    void configureMenuTableView(HVMenuTableIPadView& view);
    void viewDidLoad() override;
    void addHomeButton();
    void addSearchButton();
    void didUpdateBackgroundImage(const gfx::ImagePtr& image) override;
    void viewDidLayoutSubviews() override;
    void didRotateFromInterfaceOrientation(ui::Orientation from) override;
    void eventManagerDidSave(const void* eventManager) override;

    void pushViewController(const std::shared_ptr<ui::ViewController>& screen, bool animated,
                            ui::ViewController* fromViewController) override;
    std::shared_ptr<ui::ViewController> popViewController(bool animated) override;
    std::shared_ptr<ui::ViewController> popViewControllerWithAnimation() override;

private:
    // Before the last panel closes (and not while a push closes panels), the strip floats again.
    void floatBeforeTheLastPanelCloses();

    std::shared_ptr<HVMenuTableIPadView> menuView_;
    std::shared_ptr<HVGridView> gridView_;
};
