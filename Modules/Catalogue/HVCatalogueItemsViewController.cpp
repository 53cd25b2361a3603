/*
 * Sets up and draws a list of one module's items. The constructor reads the module and the visit
 * plan from the running event and derives the sorting and filtering modes; viewDidLoad adds the
 * category names to the page's analytics, and configureCell fills the rows. A category has to be
 * set before the view loads to be part of the page name.
 */
#include "Modules/Catalogue/HVCatalogueItemsViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitPlanning.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVTableViewVisitCell.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/Object.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

HVCatalogueItemsViewController::HVCatalogueItemsViewController(const std::string& moduleName,
                                                               const std::string& entityName) {
    setEntityName(entityName);
    setCellClass("HVTableViewVisitIconCell");
    // The event may be missing; the module is then null, and the two texts below stay unset.
    auto running = event();
    auto listed = running ? running->moduleWithName(moduleName) : nullptr;
    setModule(listed);
    setAllowSearch(true);
    std::optional<std::string> sort, extras;
    // The entity is asked for the attribute first, so a module whose entity lacks "sort" or
    // "extras" passes on no value instead of reading an unknown key.
    if (listed && listed->entity().attribute("sort"))
        sort = listed->attributeValue("sort").asText();
    if (listed && listed->entity().attribute("extras"))
        extras = listed->attributeValue("extras").asText();
    setSortingModes(sortingModesForModule(sort, extras));
    setFilteringModes(filteringModesForEvent(running.get(), true, true));
    visitModule_ = running ? running->moduleWithName("visit") : nullptr;
    visit_ = visitOfEvent(running.get());
}

void HVCatalogueItemsViewController::viewDidLoad() {
    // The category's place in the tree names the page, sent by the base.
    if (category_) {
        // Ordered from the outside in: "Wines" under "Drinks" gives "Drinks", "Wines". This has to
        // happen before the base call below, which sends the page.
        std::vector<std::string> categories;
        if (auto parent = category_->toOne("parentCategory"))
            categories.emplace_back(parent->attributeValue("name").asText());
        categories.emplace_back(category_->attributeValue("name").asText());
        analytics.xitiPageCategories = std::move(categories);
    }
    HVItemsTableViewController::viewDidLoad();
}

void HVCatalogueItemsViewController::configureCell(ui::TableView& table, ui::TableViewCell& cell,
                                                   ui::IndexPath path) {
    auto item = objectAtIndexPath(table, path);
    if (!item)
        return;
    fillItemLines(cell, *item, std::string(item->attributeValue("name").asText()));
    // A cell of another class keeps the text lines and gets no icon, highlight or visit button.
    auto* row = dynamic_cast<HVTableViewVisitIconCell*>(&cell);
    if (!row)
        return;
    row->setFavorite(item->attributeValue("highlighted").asBool());
    if (auto tint = contentTextColor())
        row->setIconColor(*tint);
    // The icon takes the accessory place once it is there; an item without one clears the row's.
    std::string icon(item->attributeValue("icon").asText());
    // The image may arrive after the cell is gone, so the callback holds the row weakly and does
    // not keep it alive.
    std::weak_ptr<ui::View> weakRow = row->shared_from_this();
    hv_setImageWithURL(row->iconView(), icon, icon.empty() ? nullptr : placeholder(), [weakRow](gfx::ImagePtr) {
        if (auto shown = weakRow.lock())
            shown->setNeedsLayout();
    });
    // Asked for now as well, so the row's layout does not wait for the image callback.
    row->setNeedsLayout();
    // An item counts as planned when its "visit" relationship is set.
    showVisitButton(*row, item, item->toOne("visit") != nullptr);
}

void HVCatalogueItemsViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    pushCardOfRow(*this, table, path);
}
