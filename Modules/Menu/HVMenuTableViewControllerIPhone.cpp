/*
 * Shows the menu entries as table rows that start low on the screen, held down by a top content
 * inset, and makes the scroll offset drive a blurred, tinted layer behind them. The table is built
 * once on load and configured from the menu module's colour and opacity values. Layout and
 * scrolling both end in updateBackgroundView(), which works out mask and opacities afresh from the
 * current offset and inset and keeps no state of its own. Rows are read straight from buttons(),
 * so a change to the entries must be followed by a reload, as the save handler does.
 */
#include "Modules/Menu/HVMenuTableViewControllerIPhone.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVEventInfo.h"
#include "Base/Model/HVLauncher.h"
#include "Base/Model/HVLauncherModule.h"
#include "Base/Model/HVMenuButton.h"
#include "Base/Model/HVMenuModule.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/BlurFilter.h"
#include "Platform/Graphics/Path.h"
#include "Platform/UI/ImageView.h"

#include <algorithm>
#include <cmath>

// MARK: HVMenuTableView

HVMenuTableView::HVMenuTableView(const gfx::Rect& frame) : ui::TableView(frame) {
    setBackgroundColor(gfx::Color::clear());
    auto background = std::make_shared<ui::View>(bounds());
    background->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    background_.addTo(*background, bounds());
    auto blurred = blurredView();
    blurred->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    // Black fills whatever the blurred picture does not cover.
    blurred->setBackgroundColor(gfx::Color::black());
    colorView()->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    setBackgroundView(background);
}

void HVMenuTableView::setImage(const gfx::ImagePtr& image) {
    gfx::BlurSettings settings;
    settings.radius = 18;
    settings.saturation = 1.0;
    settings.rangeReduction = 0.0;
    background_.setImage(image, settings);
}

double HVMenuTableView::linearInterpolationWithMin(double min, double max, double t) {
    double value = min + (max - min) * 3 * t;
    value = std::min(value, max);
    return std::max(value, min);
}

void HVMenuTableView::updateBackgroundView() {
    double y = contentOffset().y;
    double top = contentInset().top;
    double tint = minAlpha, blur = minBlurAlpha;
    // At rest the offset is -top, so y + top is the distance scrolled up. At rest or pulled down,
    // the minimum opacities stay; the check on top also keeps the division below away from zero.
    if (y + top > 0 && top > 0) {
        // Progress as a share of the inset: with top = 400 and y = -360 it is 0.1. The cap of 0.34
        // lies just past the third at which the interpolation is already at its maximum.
        double t = std::clamp((y + top) / top, 0.0, 0.34);
        tint = linearInterpolationWithMin(minAlpha, maxAlpha, t);
        blur = linearInterpolationWithMin(minBlurAlpha, maxBlurAlpha, t);
    }
    // The mask starts where the rows start and ends at the bottom edge. With a height of 600 and y
    // = -400 it begins at 400 and is 200 high. Once y is positive it begins above the top edge and
    // covers the full height.
    if (auto background = backgroundView())
        background->layer().setMaskPath(
            gfx::Path::rect({bounds().minX(), -y, bounds().width(), bounds().height() + y}));
    if (auto view = blurredView())
        view->layer().setOpacity(static_cast<float>(blur));
    if (auto view = colorView())
        view->layer().setOpacity(static_cast<float>(tint));
}

// MARK: HVMenuTableViewCell

HVMenuTableViewCell::HVMenuTableViewCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Subtitle, std::move(reuseIdentifier)) {}

// The base layout runs first, because the labels keep the vertical place it gives them; just x and
// width are replaced. At a content height of 72 the picture is 58 square at 7, and the text starts
// at 77.
void HVMenuTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    double h = contentView().bounds().height();
    imageView().setFrame(
        {std::round(0.1 * h), std::round(0.1 * h), std::round(0.8 * h), std::round(0.8 * h)});
    double x = std::round(imageView().frame().maxX() + 12);
    double width = std::round(contentView().bounds().width() - x);
    for (ui::Label* label : {&textLabel(), detailTextLabel()}) {
        if (!label)
            continue;
        gfx::Rect f = label->frame();
        label->setFrame({x, f.y(), width, f.height()});
    }
}

// MARK: HVMenuTableViewControllerIPhone

void HVMenuTableViewControllerIPhone::viewDidLoad() {
    HVMenuViewControllerIPhone::viewDidLoad();
    auto content = mainView()->contentView();
    auto table = std::make_shared<HVMenuTableView>(content->bounds());
    // These pointers share the controller's ownership count but point at its data source and
    // delegate parts.
    table->setDataSource(std::shared_ptr<ui::TableViewDataSource>(shared_from_this(), this));
    table->setDelegate(std::shared_ptr<ui::TableViewDelegate>(shared_from_this(), this));
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setRowHeight(RowHeight);
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    // The member is weak, so the local pointer has to keep the table alive until it is added to
    // the content view.
    tableView_ = table;
    configureMenuTableView(*table);
    table->setContentInset(tableViewContentInset());
    content->addSubview(table);
    tableViewInsets_ = table->contentInset();
}

// Runs on load and after a save. Without a menu module the picture is still replaced, while colour
// and opacities keep their former values.
void HVMenuTableViewControllerIPhone::configureMenuTableView(HVMenuTableView& table) {
    auto main = mainView();
    auto bg = main ? main->bgImageView() : nullptr;
    table.setImage(bg ? bg->image() : nullptr);
    auto menu = menuModule();
    if (!menu)
        return;
    table.setColor(color(menu->layerColor()));
    table.minAlpha = menu->opacityMinValue();
    table.maxAlpha = menu->opacityMaxValue();
    table.minBlurAlpha = menu->blurMinValue();
    table.maxBlurAlpha = menu->blurMaxValue();
}

// One or two rows sit exactly on the bottom edge; more start at two thirds of the height and are
// reached by scrolling. With H = 600, two rows give 600 - 144 = 456 and five give 400. If H is
// smaller than one or two rows need, top is negative, which updateBackgroundView() allows for.
ui::EdgeInsets HVMenuTableViewControllerIPhone::tableViewContentInset() const {
    double n = static_cast<double>(buttons().size());
    auto main = mainView();
    double H = main && main->contentView() ? main->contentView()->bounds().height() : 0;
    double top = n > 2 ? 2 * H / 3 : H - n * RowHeight;
    return {top, 0, 0, 0};
}

void HVMenuTableViewControllerIPhone::viewDidLayoutSubviews() {
    HVMenuViewControllerIPhone::viewDidLayoutSubviews();
    auto table = tableView();
    if (!table)
        return;
    // The inset depends on the content height, so each layout computes it again. The background
    // comes last, as it reads the inset and offset the earlier steps leave behind.
    table->setContentInset(tableViewContentInset());
    tableViewInsets_ = table->contentInset();
    updateInsetsWithScrollView(*this, *table, tableViewInsets_);
    table->updateBackgroundView();
}

void HVMenuTableViewControllerIPhone::didUpdateBackgroundImage(const gfx::ImagePtr& image) {
    if (auto table = tableView())
        table->setImage(image);
}

void HVMenuTableViewControllerIPhone::eventManagerDidSave(const void* eventManager) {
    HVMenuViewControllerIPhone::eventManagerDidSave(eventManager);
    auto table = tableView();
    if (!table || !eventManager || eventManager != services()->eventManagerObject())
        return;
    // The picture is refreshed first, since configureMenuTableView() takes its image from the
    // background image view.
    if (auto main = mainView())
        main->updateBgImage();
    configureMenuTableView(*table);
    table->reloadData();
}

int HVMenuTableViewControllerIPhone::numberOfRowsInSection(ui::TableView&, int section) {
    return section == 0 ? static_cast<int>(buttons().size()) : 0;
}

std::shared_ptr<ui::TableViewCell>
HVMenuTableViewControllerIPhone::cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    // at() throws for a row beyond the entries, so the table's row count must not lag behind
    // buttons().
    const auto& entry = buttons().at(static_cast<std::size_t>(path.row));
    const std::string identifier = "HVMenuTableViewControllerIPhone";
    auto cell = table.dequeueReusableCell<HVMenuTableViewCell>(identifier);
    auto d = design();
    if (!cell) {
        // These settings are made once per cell and survive reuse. Everything after this block is
        // set again for each row, because a reused cell still carries the previous row's content.
        cell = std::make_shared<HVMenuTableViewCell>(identifier);
        cell->setBackgroundColor(gfx::Color::clear());
        if (d && !d->contentSelectionColor().empty()) {
            auto selected = std::make_shared<ui::View>();
            selected->setBackgroundColor(color(d->contentSelectionColor()));
            cell->setSelectedBackgroundView(selected);
        }
    }
    gfx::Color text = (d ? color(d->contentTxtColor()) : gfx::Color::white()).withAlpha(1.0);
    cell->textLabel().setFont(gfx::Font::named("HelveticaNeue-Light", 22).value_or(gfx::Font::system(22)));
    cell->textLabel().setText(entry->title());
    cell->textLabel().setTextColor(text);
    if (auto* subtitle = cell->detailTextLabel()) {
        subtitle->setFont(gfx::Font::named("HelveticaNeue-Medium", 14).value_or(gfx::Font::boldSystem(14)));
        subtitle->setText("");
        subtitle->setTextColor(text.withAlpha(0.8));
    }
    // A launcher module with exactly one launcher shows that launcher's name, dates and icon; in
    // other cases the entry's own title and icon are used.
    if (entry->module() == "events-launcher") {
        auto ev = event();
        if (configureCell(
                *cell, ev ? std::dynamic_pointer_cast<HVLauncherModule>(ev->moduleWithId(entry->moduleId()))
                          : nullptr))
            return cell;
    }
    auto imageView = std::static_pointer_cast<ui::ImageView>(cell->imageView().shared_from_this());
    std::weak_ptr<ui::ImageView> weakImage = imageView;
    std::string filter = entry->colorFilter();
    hv_setImageWithURL(imageView, entry->icon(), defaultIcon(), [weakImage, filter](gfx::ImagePtr image) {
        if (!image || filter.empty())
            return;
        // Tinting is done off the main thread, and the view is touched again on the main run loop
        // only. The weak pointer lets the view go away in the meantime.
        fnd::DispatchQueue::global().async([weakImage, filter, image] {
            auto tinted = blendWithColor(image, color(filter));
            fnd::RunLoop::main().post([weakImage, tinted] {
                if (auto view = weakImage.lock()) {
                    view->setImage(tinted);
                    view->setNeedsLayout();
                }
            });
        });
    });
    return cell;
}

// Returning false leaves the cell untouched, so the caller can go on with the plain entry. An end
// date is shown only together with a start date.
bool HVMenuTableViewControllerIPhone::configureCell(ui::TableViewCell& cell,
                                                    const std::shared_ptr<HVLauncherModule>& module) {
    if (!module || module->launchers().size() != 1)
        return false;
    auto launcher = module->launchers().front();
    cell.textLabel().setText(launcher->name());
    std::string subtitle;
    if (auto ev = event(); ev && launcher->start()) {
        auto& formatter = ev->dateFormatterDayMediumStyle();
        subtitle = formatter.string(*launcher->start());
        if (launcher->end())
            subtitle += " - " + formatter.string(*launcher->end());
    }
    if (auto* label = cell.detailTextLabel())
        label->setText(subtitle);
    hv_setImageWithURL(std::static_pointer_cast<ui::ImageView>(cell.imageView().shared_from_this()),
                       launcher->icon(), defaultIcon());
    return true;
}

void HVMenuTableViewControllerIPhone::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    if (static_cast<std::size_t>(path.row) < buttons().size())
        goToMenuButton(buttons()[static_cast<std::size_t>(path.row)]);
    table.deselectRowAtIndexPath(path, true);
}

void HVMenuTableViewControllerIPhone::scrollViewDidScroll(ui::ScrollView&) {
    if (auto table = tableView())
        table->updateBackgroundView();
}
