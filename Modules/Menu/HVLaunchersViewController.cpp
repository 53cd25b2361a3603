/*
 * Shows the launchers of one module as table rows with a name, dates and an icon, and opens the
 * one that is tapped. The constructor sets up the table base class; configureCell then fills a row
 * and didSelectRowAtIndexPath handles a tap, both finding their launcher through
 * objectAtIndexPath.
 */
#include "Modules/Menu/HVLaunchersViewController.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVLauncher.h"
#include "Base/Model/HVLauncherModule.h"
#include "Base/UI/HVImageLoading.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/UI/ImageView.h"

#include <fmt/format.h>

namespace {

constexpr double RowHeight = 64;

} // namespace

HVLaunchersViewController::HVLaunchersViewController(const std::shared_ptr<HVLauncherModule>& module) {
    setModule(module);
    setRowHeight(RowHeight);
    setEntityName("HVLauncher");
    setAllowSearch(false);
    setPlaceholder(placeholderWithsize({RowHeight, RowHeight}, gfx::Color::clear()));
}

void HVLaunchersViewController::viewDidLoad() {
    HVBiColorTableViewController::viewDidLoad();
    setSortDescriptors({store::SortDescriptor::caseInsensitive("name", true)});
}

void HVLaunchersViewController::configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) {
    auto launcher = std::dynamic_pointer_cast<HVLauncher>(objectAtIndexPath(table, path));
    if (!launcher)
        return;
    cell.textLabel().setText(launcher->name());
    std::string dates;
    // The event supplies the formatter, so without an event or a start the text stays empty, even
    // when there is an end. A start alone gives "A", a start and an end give "A - B".
    if (auto start = launcher->start()) {
        if (auto ev = event()) {
            const fnd::DateFormatter& formatter = ev->dateFormatterDayMediumStyle();
            dates = formatter.string(*start);
            if (auto end = launcher->end())
                dates += fmt::format(" - {}", formatter.string(*end));
        }
    }
    if (auto* detail = cell.detailTextLabel())
        detail->setText(dates);
    auto imageView = std::static_pointer_cast<ui::ImageView>(cell.imageView().shared_from_this());
    // A reused cell can still hold another row's icon, so an empty address has to clear the image.
    if (!launcher->icon().empty())
        hv_setImageWithURL(imageView, launcher->icon(), placeholder());
    else
        imageView->setImage(nullptr);
}

void HVLaunchersViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    goToLauncher(std::dynamic_pointer_cast<HVLauncher>(objectAtIndexPath(table, path)));
}
