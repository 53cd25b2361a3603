// The phone menu of the "modern" type: large rows low on the screen over the event's picture, with a blurred
// and tinted copy of the picture that fades in behind them as they are scrolled up.
#pragma once

#include "Modules/Menu/HVMenuBlurredBackground.h"
#include "Modules/Menu/HVMenuViewControllerIPhone.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TableViewCell.h"

class HVLauncherModule;
namespace gfx {
struct BlurSettings;
}

// The menu table with its three background layers.
class HVMenuTableView : public ui::TableView {
public:
    explicit HVMenuTableView(const gfx::Rect& frame);

    double minAlpha = 0, maxAlpha = 0, minBlurAlpha = 0, maxBlurAlpha = 0;
    std::shared_ptr<ui::ImageView> blurredView() const { return background_.blurredView(); }
    std::shared_ptr<ui::View> colorView() const { return background_.colorView(); }

    // Blurs the picture off the main thread and fades it in; nil clears it at once.
    void setImage(const gfx::ImagePtr& image);
    void setColor(const std::optional<gfx::Color>& color) { background_.setColor(color); }
    void updateBackgroundView();
    static double linearInterpolationWithMin(double min, double max, double t);
    std::string className() const override { return "HVMenuTableView"; }

private:
    HVMenuBlurredBackground background_;
};

class HVMenuTableViewCell : public ui::TableViewCell {
public:
    explicit HVMenuTableViewCell(std::string reuseIdentifier);
    void layoutSubviews() override;
};

class HVMenuTableViewControllerIPhone : public HVMenuViewControllerIPhone,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
public:
    std::shared_ptr<HVMenuTableView> tableView() const { return tableView_.lock(); }
    ui::EdgeInsets tableViewInsets() const { return tableViewInsets_; }
    ui::EdgeInsets tableViewContentInset() const;
    void configureMenuTableView(HVMenuTableView& table);
    bool configureCell(ui::TableViewCell& cell, const std::shared_ptr<HVLauncherModule>& module);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void didUpdateBackgroundImage(const gfx::ImagePtr& image) override;
    void eventManagerDidSave(const void* eventManager) override;

    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    static constexpr double RowHeight = 72;

private:
    std::weak_ptr<HVMenuTableView> tableView_;
    ui::EdgeInsets tableViewInsets_;
};
