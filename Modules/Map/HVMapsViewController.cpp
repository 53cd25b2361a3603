/*
 * Fetches the maps and shows them in a grid of buttons that takes the place of the main view's
 * content. viewDidLoad installs the grid, runs the fetch once and then loads the grid, which asks
 * back through numberOfElemsInListView and elemAtPos. A button's tag carries its position in the
 * fetched results; buttonClicked reads it to choose the map to show first. Positions therefore
 * mean the same map everywhere only while the results stay as fetched.
 */
#include "Modules/Map/HVMapsViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapModule.h"
#include "Base/UI/HVButton.h"
#include "Base/UI/HVMediaPicturesViewController.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Modules/Map/HVMapViewController.h"
#include "Platform/Foundation/Weak.h"

HVMapsViewController::HVMapsViewController() {
    if (auto running = event())
        mapModule_ = std::dynamic_pointer_cast<HVMapModule>(running->moduleWithName("map"));
    setModule(mapModule_);
    analytics.xitiSubsite = HVMapViewController::kXitiSubsite;
    analytics.xitiPage = "Accueil_Maps";
}

void HVMapsViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    auto main = mainView();
    auto content = main->contentView();
    auto self = fnd::sharedSelf(this);

    auto grid = std::make_shared<HVListView>(content->frame());
    grid->setVGap(kVGap);
    grid->setElemSize({kElemSize, kElemSize});
    grid->setBackgroundColor(gfx::Color::clear());
    grid->setAutoresizingMask(content->autoresizingMask());
    // The pointer shares ownership with self but points to the delegate base, so the grid gets the
    // right interface without a second owner count for the same object.
    grid->setListDelegate(std::shared_ptr<HVListViewDelegate>(self, static_cast<HVListViewDelegate*>(this)));
    grid->setDataSource(
        std::shared_ptr<HVListViewDataSource>(self, static_cast<HVListViewDataSource*>(this)));
    main->addSubview(grid);
    // The grid has already taken over the old content's frame and autoresizing mask, so the old
    // view can go.
    content->removeFromSuperview();
    main->setContentView(grid);
    listView_ = grid;
    // The insets are noted before any layout pass, so that each later pass starts from these
    // values and not from ones already adjusted.
    listViewInsets_ = grid->contentInset();

    if (auto context = services()->managedObjectContext()) {
        store::FetchRequest request("HVMap");
        request.sortDescriptors = {store::SortDescriptor("order"), store::SortDescriptor("title")};
        results_ = std::make_shared<store::FetchedResultsController>(
            std::move(request), context, std::string(), "cacheHVMapsViewController");
        // No change is followed: maps added meanwhile appear when the list is opened again.
        results_->setDelegate(std::shared_ptr<store::FetchedResultsDelegate>(
            self, static_cast<store::FetchedResultsDelegate*>(this)));
        results_->performFetch();
    }
    // Must follow the fetch, or the grid would count no elements. Without a store context results_
    // stays null and the grid is simply empty.
    grid->reloadData();
}

void HVMapsViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    if (auto grid = listView())
        updateInsetsWithScrollView(*this, *grid, listViewInsets_);
}

std::shared_ptr<HVMap> HVMapsViewController::mapAtPos(std::uint64_t pos) const {
    // With 5 maps, positions 0 to 4 pass and 5 gives none. The callers rely on this check and
    // handle a null map.
    if (!results_ || pos >= results_->fetchedObjects().size())
        return nullptr;
    return std::dynamic_pointer_cast<HVMap>(results_->fetchedObjects()[pos]);
}

std::uint64_t HVMapsViewController::numberOfElemsInListView(HVListView&) {
    return results_ ? results_->fetchedObjects().size() : 0;
}

ui::ViewPtr HVMapsViewController::elemAtPos(HVListView& grid, std::uint64_t pos) {
    auto map = mapAtPos(pos);
    auto element = std::dynamic_pointer_cast<HVButton>(grid.dequeueElem());
    // Fonts, colours and alignment are set only on a new button; what depends on the position is
    // set below for reused ones too.
    if (!element) {
        element = std::make_shared<HVButton>();
        element->setContentVerticalAlignment(ui::ContentVerticalAlignment::Bottom);
        element->setLabelEdgeInsets({});
        auto label = element->label();
        label->setFont(gfx::Font::named("HelveticaNeue-Bold", 10).value_or(gfx::Font::boldSystem(10)));
        if (auto d = design()) {
            if (!d->contentTxtColor().empty())
                label->setTextColor(color(d->contentTxtColor()));
            if (!d->contentOddColor().empty())
                label->setShadowColor(color(d->contentOddColor()));
        }
    }
    element->setTag(static_cast<long>(pos));
    // A reused button still has its target from last time. Without the removal one tap could call
    // buttonClicked twice and push two screens.
    element->removeTarget(this, ui::ControlEventTouchUpInside);
    element->addTarget(this, fnd::bindWeak(this, &HVMapsViewController::buttonClicked),
                       ui::ControlEventTouchUpInside);
    element->imageView()->setContentMode(ui::ContentMode::ScaleAspectFill);
    // Without a map, the empty URL and title are still set, so a reused button does not keep the
    // previous map's title.
    element->loadURL(map ? largerThumbnailURL(map->thumb()) : std::string(), nullptr);
    element->label()->setText(map ? map->title() : std::string());
    return element;
}

void HVMapsViewController::buttonClicked(ui::Control& element) {
    // A negative tag is refused before the cast below, which would turn -1 into the largest
    // unsigned 64-bit number.
    if (!results_ || element.tag() < 0)
        return;
    auto screen = std::make_shared<HVMapViewController>();
    for (const auto& object : results_->fetchedObjects())
        screen->addMap(std::dynamic_pointer_cast<HVMap>(object));
    screen->setCurrentMap(mapAtPos(static_cast<std::uint64_t>(element.tag())));
    pushScreen(screen, this);
}
