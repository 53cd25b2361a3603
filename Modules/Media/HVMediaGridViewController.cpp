/*
 * Shows a fetched list of media as reusable tiles and opens the tapped one. When the view loads,
 * the grid replaces the screen's content view, the fetch runs, and the reload makes the grid ask
 * for the number of tiles and for each tile. A tile carries its position in its tag, which ties a
 * tap back to the fetched order. The category must be set before loading, as it is read once for
 * the fetch.
 */
#include "Modules/Media/HVMediaGridViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMediaCategory.h"
#include "Base/Model/HVMedium.h"
#include "Base/UI/HVButton.h"
#include "Base/UI/HVMediaPicturesViewController.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Modules/Media/HVMediaItems.h"
#include "Platform/Foundation/Weak.h"

namespace {

// The room between two rows of thumbnails for the caption line below each.
constexpr double captionGap = 16;

} // namespace

HVMediaGridViewController::HVMediaGridViewController(std::string type) : type_(std::move(type)) {
    auto running = event();
    mediaModule_ = running ? running->moduleWithName("media") : nullptr;
    setModule(mediaModule_);
    setMediaTabItem(*this, type_, mediaModule_);
}

// Rebuilt from the fetched results on each call, and empty before the fetch or when no store
// context was available.
std::vector<std::shared_ptr<HVMedium>> HVMediaGridViewController::media() const {
    return mediaOfResults(results_.get());
}

void HVMediaGridViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    auto main = mainView();
    auto content = main->contentView();
    auto self = fnd::sharedSelf(this);

    auto grid = std::make_shared<HVListView>(content->frame());
    if (isMediaType(type_, HVMediaTypeOther))
        grid->setElemSize({157, 84});
    else
        grid->setVGap(captionGap); // the names below the thumbnails need the room of their line
    grid->setBackgroundColor(gfx::Color::clear());
    grid->setAutoresizingMask(content->autoresizingMask());
    // These pointers share ownership with the screen but point to its interface part, so the grid
    // gets the right base without a second reference count.
    grid->setListDelegate(std::shared_ptr<HVListViewDelegate>(self, static_cast<HVListViewDelegate*>(this)));
    grid->setDataSource(
        std::shared_ptr<HVListViewDataSource>(self, static_cast<HVListViewDataSource*>(this)));
    main->addSubview(grid);
    // The local pointer keeps the old content view alive after its removal. The grid is then owned
    // by the view tree, and listView_ only observes it.
    content->removeFromSuperview();
    main->setContentView(grid);
    listView_ = grid;
    // The untouched insets are kept as the base for each layout pass; starting from the adjusted
    // ones would let the adjustment add up.
    listViewInsets_ = grid->contentInset();

    // The fetch must come before the reload, since the count is 0 while there are no results.
    initFetchedResultsController();
    grid->reloadData();
}

void HVMediaGridViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    // The grid is absent if layout runs before it is built, and then there is nothing to adjust.
    if (auto grid = listView())
        updateInsetsWithScrollView(*this, *grid, listViewInsets_);
}

void HVMediaGridViewController::initFetchedResultsController() {
    results_ = mediaResults(type_, category_, "HVMediaGridViewController");
    // No change is followed: the grid does not reload while it is shown.
    if (results_)
        results_->setDelegate(std::shared_ptr<store::FetchedResultsDelegate>(
            shared_from_this(), static_cast<store::FetchedResultsDelegate*>(this)));
}

std::uint64_t HVMediaGridViewController::numberOfElemsInListView(HVListView&) {
    return results_ ? results_->fetchedObjects().size() : 0;
}

ui::ViewPtr HVMediaGridViewController::elemAtPos(HVListView& grid, std::uint64_t pos) {
    std::shared_ptr<HVMedium> item;
    // A position past the end, or an object of another class, leaves the item null; the tile is
    // still returned, with empty text.
    if (results_ && pos < results_->fetchedObjects().size())
        item = std::dynamic_pointer_cast<HVMedium>(results_->fetchedObjects()[pos]);
    bool other = isMediaType(type_, HVMediaTypeOther);
    auto element = std::dynamic_pointer_cast<HVButton>(grid.dequeueElem());
    // Set up once per tile and kept through reuse. This holds because a screen's type does not
    // change, so a recycled tile never needs the other alignment.
    if (!element) {
        element = std::make_shared<HVButton>();
        element->setContentVerticalAlignment(other ? ui::ContentVerticalAlignment::Center
                                                   : ui::ContentVerticalAlignment::Bottom);
        element->setLabelEdgeInsets(other ? ui::EdgeInsets{0, 5, 0, 5} : ui::EdgeInsets{});
        auto label = element->label();
        label->setFont(gfx::Font::named("HelveticaNeue-Bold", 10).value_or(gfx::Font::boldSystem(10)));
        if (auto tint = contentTextColor())
            label->setTextColor(*tint);
    }
    // From here on the values depend on the item and must be set on each pass, or a recycled tile
    // would show those of its former position.
    element->label()->setText(item ? item->name() : "");
    element->setTag(static_cast<long>(pos));
    // A recycled tile already has this target. Without the removal, a tile used three times could
    // report one tap three times.
    element->removeTarget(this, ui::ControlEventTouchUpInside);
    element->addTarget(this, fnd::bindWeak(this, &HVMediaGridViewController::buttonClicked),
                       ui::ControlEventTouchUpInside);
    auto image = element->imageView();
    if (!other) {
        image->setContentMode(ui::ContentMode::ScaleAspectFill);
        // Also called without an item, with an empty address, so that the request for the former
        // item is replaced.
        element->loadURL(item ? largerThumbnailURL(item->thumb()) : "", nullptr);
    } else {
        // Overrides the tint set above: the name of a file lies over its icon.
        element->label()->setTextColor(gfx::Color::black());
        image->setContentMode(ui::ContentMode::ScaleAspectFit);
        image->setImage(imageNamed(fileTypeImageName(item ? item->path() : "")));
    }
    return element;
}

void HVMediaGridViewController::buttonClicked(ui::Control& element) {
    auto items = media();
    // A negative tag would turn into a huge index in the cast below. The upper bound is checked by
    // openMedium.
    if (element.tag() < 0)
        return;
    openMedium(*this, items, static_cast<std::size_t>(element.tag()));
}
