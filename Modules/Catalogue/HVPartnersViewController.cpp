/*
 * Lists the partners of the event's information module by name, with their icons. The constructor
 * sets up the query, the search, the placeholder and the tab; afterwards the table asks for each
 * cell and reports each selection, and both look the partner up by its index path. Icons arrive
 * later than their cells, so the callback must cope with a cell that is gone.
 */
#include "Modules/Catalogue/HVPartnersViewController.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVInfoModule.h"
#include "Base/Model/HVPartner.h"
#include "Base/UI/HVImageLoading.h"
#include "Modules/Catalogue/HVCatalogueItemsViewController.h"
#include "Platform/Foundation/TextFolding.h"
#include "Platform/Store/Any.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

HVPartnersViewController::HVPartnersViewController() {
    auto running = event();
    // Null without an event or with another kind of module; the tab's title is then empty.
    auto info = std::dynamic_pointer_cast<HVInfoModule>(running ? running->moduleWithName("info") : nullptr);
    setModule(info);
    setAllowSearch(true);
    // Case-insensitive, as people read names: "Partner 2" before "Partner 10".
    setSortDescriptors({store::SortDescriptor("name", true, [](const store::Any& a, const store::Any& b) {
        // A name that is absent or not text compares as an empty string.
        auto text = [](const store::Any& any) {
            return any.isValue() ? any.value().textOr("") : std::string();
        };
        return fnd::localizedStandardCompare(text(a), text(b));
    })});
    setEntityName("HVPartner");
    // A transparent 64 by 64 image holds the icon's place while it loads, so the name doesn't
    // start at the edge and then move.
    setPlaceholder(placeholderWithsize({64, 64}, gfx::Color::clear()));
    tabBarItem().title = info ? info->partnersname() : std::string();
    tabBarItem().image = imageNamed("partners");
    tabBarItem().tag = 0;
}

// Null when the constructor found no information module.
std::shared_ptr<HVInfoModule> HVPartnersViewController::infoModule() const {
    return std::dynamic_pointer_cast<HVInfoModule>(module());
}

void HVPartnersViewController::configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) {
    auto partner = std::dynamic_pointer_cast<HVPartner>(objectAtIndexPath(table, path));
    if (!partner)
        return;
    cell.textLabel().setText(partner->name());
    // shared_from_this gives a pointer to a base type, so it is cast back to the image view it
    // came from.
    auto image = std::static_pointer_cast<ui::ImageView>(cell.imageView().shared_from_this());
    // Held weakly, because the image may arrive after the cell has been destroyed.
    std::weak_ptr<ui::View> weakCell = cell.shared_from_this();
    // Without an icon address there is nothing to wait for, so no placeholder is given and no
    // space is kept.
    hv_setImageWithURL(image, partner->icon(), partner->icon().empty() ? nullptr : placeholder(),
                       [weakCell](gfx::ImagePtr) {
                           if (auto shown = weakCell.lock())
                               shown->setNeedsLayout();
                       });
}

void HVPartnersViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    // Only the statistic depends on the partner being found; the push is attempted in either case.
    if (auto partner = std::dynamic_pointer_cast<HVPartner>(objectAtIndexPath(table, path)))
        services()->sendPage(partner->name(), 7, {"Partenaire"});
    pushCardOfRow(*this, table, path);
}
