/*
 * Lists one level of categories from a fetch and chooses the next screen on a tap. The type is
 * fixed at construction and the parent category must be set before the view loads, because both go
 * into the predicate and the cache name. Going down a level creates another instance of the same
 * class with the tapped category as parent, so the depth of the tree is not limited here.
 */
#include "Modules/Media/HVMediaCategoriesViewController.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMediaCategory.h"
#include "Base/UI/HVTableViewCell.h"
#include "Modules/Media/HVMediaGridViewController.h"
#include "Modules/Media/HVMediaItems.h"
#include "Modules/Media/HVMediaViewController.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Label.h"

HVMediaCategoriesViewController::HVMediaCategoriesViewController(std::string type) : type_(std::move(type)) {
    auto running = event();
    // The module may be null when no event is running; the tab item then gets an empty title.
    mediaModule_ = running ? running->moduleWithName("media") : nullptr;
    setModule(mediaModule_);
    setCellClass("HVTableViewCountCell");
    setMediaTabItem(*this, type_, mediaModule_);
    setAllowSearch(false);
}

void HVMediaCategoriesViewController::viewDidLoad() {
    // The fetch settings first: the table fetches as it is built.
    setEntityName("HVMediaCategory");
    // A null parent is passed on as a null object, which selects the top level. The second
    // condition looks at a category's own items, so one that has matching items only in its
    // subcategories is not listed.
    setPredicate(store::Predicate::parse("parentCategory == %@ AND ANY mediaItems.type == %@",
                                         {store::Any(store::ObjectPtr(parentCategory_)), store::Any(type_)}));
    setSortDescriptors({store::SortDescriptor("prio"), store::SortDescriptor::caseInsensitive("name")});
    // The name must differ wherever the predicate does, or cached results of one level could serve
    // another. For a parent with id 7 it ends in the type followed by "Category7"; the top level
    // has no such ending.
    std::string cache = "cache" + screenClassName() + type_;
    if (parentCategory_)
        cache += "Category" + parentCategory_->attributeValue("id").stringValue();
    setFetchedResultsControllerCacheName(cache);
    HVBiColorTableViewController::viewDidLoad();
}

void HVMediaCategoriesViewController::configureCell(ui::TableView& table, ui::TableViewCell& cell,
                                                    ui::IndexPath path) {
    auto category = objectAtIndexPath(table, path);
    if (!category)
        return;
    cell.textLabel().setText(std::string(category->attributeValue("name").asText()));
    // The cast matches the cell class named in the constructor; a cell of another class still gets
    // its name, without a count.
    if (auto* counted = dynamic_cast<HVTableViewCountCell*>(&cell))
        counted->setCount(category->toManyCount("mediaItems"));
}

void HVMediaCategoriesViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    auto category = std::dynamic_pointer_cast<HVMediaCategory>(objectAtIndexPath(table, path));
    if (!category)
        return;
    services()->sendPage("Accueil", 8, {mediaKindName(type_), category->name()});
    std::shared_ptr<HVViewController> next;
    // Subcategories are checked before the type: a category with 2 subcategories and 5 movies
    // opens the next level, not the movie list.
    if (category->toManyCount("subCategories") > 0) {
        auto level = std::make_shared<HVMediaCategoriesViewController>(type_);
        level->setParentCategory(category);
        next = level;
    } else if (isMediaType(type_, HVMediaTypeMovie)) {
        auto list = std::make_shared<HVMediaViewController>(type_);
        list->setCategory(category);
        next = list;
    } else {
        auto grid = std::make_shared<HVMediaGridViewController>(type_);
        grid->setCategory(category);
        next = grid;
    }
    // Ties the row's deselection to the end of the next screen, so the row stays marked until the
    // user is back.
    next->onDeallocDeselectRowAtIndexPath(path, tableView());
    pushScreen(next, this);
}
