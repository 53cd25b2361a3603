/*
 * Shows fetched media as table rows and opens the tapped one. viewDidLoad puts a table in place of
 * the content view and fetches once with the type and category held at that moment; row count,
 * cells and taps then all read results_. Two counters, kept between calls of willDisplayCell,
 * decide which rows still get their entrance animation.
 */
#include "Modules/Media/HVMediaViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMedium.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Modules/Media/HVMediaItems.h"
#include "Modules/Media/HVMediumCell.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Graphics/Affine.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableViewCell.h"

HVMediaViewController::HVMediaViewController(std::string type) : type_(std::move(type)) {
    auto running = event();
    mediaModule_ = running ? running->moduleWithName("media") : nullptr;
    setModule(mediaModule_);
    // Reads type_ rather than the parameter, which was moved from in the initialiser list.
    setMediaTabItem(*this, type_, mediaModule_);
}

void HVMediaViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    auto main = mainView();
    auto content = main->contentView();
    auto self = fnd::sharedSelf(this);

    auto table = std::make_shared<ui::TableView>(content->frame(), ui::TableViewStyle::Plain);
    table->setAutoresizingMask(content->autoresizingMask());
    table->setBackgroundColor(gfx::Color::clear());
    // This shared_ptr shares ownership with self but points at the data source base of this
    // object; the delegate and the results delegate are made the same way.
    table->setDataSource(
        std::shared_ptr<ui::TableViewDataSource>(self, static_cast<ui::TableViewDataSource*>(this)));
    table->setDelegate(
        std::shared_ptr<ui::TableViewDelegate>(self, static_cast<ui::TableViewDelegate*>(this)));
    table->setRowHeight(204);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // The table takes over the content view's place, so its frame and resizing mask had to be
    // copied before this removal.
    content->removeFromSuperview();
    main->setContentView(table);
    main->addSubview(table);
    tableView_ = table;
    // The insets as they were before the first layout; every layout pass starts from this same
    // value.
    tableViewInsets_ = table->contentInset();

    // category_ is read here, so setting another category later does not change the list.
    results_ = mediaResults(type_, category_, "HVMediaViewController");
    if (results_)
        results_->setDelegate(std::shared_ptr<store::FetchedResultsDelegate>(
            self, static_cast<store::FetchedResultsDelegate*>(this)));
    table->reloadData();
}

void HVMediaViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    if (tableView_)
        updateInsetsWithScrollView(*this, *tableView_, tableViewInsets_);
}

int HVMediaViewController::numberOfRowsInSection(ui::TableView&, int) {
    return results_ ? static_cast<int>(results_->fetchedObjects().size()) : 0;
}

// Styling is applied once, when a cell is created; name and picture are set on each call because a
// dequeued cell still carries those of another row.
std::shared_ptr<ui::TableViewCell> HVMediaViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                ui::IndexPath path) {
    auto cell = table.dequeueReusableCell<HVMediumCell>(HVMediumCell::reuseIdentifier);
    if (!cell) {
        cell = std::make_shared<HVMediumCell>();
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        if (auto d = design(); auto tint = contentTextColor()) {
            const gfx::Color text = *tint;
            cell->textLabel().setTextColor(text);
            cell->imageView().layer().setShadowColor(text);
            cell->textLabel().setBackgroundColor(gfx::Color::clear());
            auto background = std::make_shared<ui::ImageView>(d->oddBgImage());
            background->setHighlightedImage(d->selectionBgImage());
            cell->setBackgroundView(background);
        }
    }
    const auto& objects = results_->fetchedObjects();
    // A row past the end, or an object that is not a medium, gives null, and the cell then goes
    // back without new content.
    auto item = path.row < static_cast<int>(objects.size())
                    ? std::dynamic_pointer_cast<HVMedium>(objects[path.row])
                    : nullptr;
    if (!item)
        return cell;
    cell->textLabel().setText(item->name());
    if (!isMediaType(type_, HVMediaTypeOther)) {
        cell->imageView().setContentMode(ui::ContentMode::ScaleAspectFill);
        cell->loadURL(item->thumb(), nullptr);
    } else {
        // An icon keeps its own size in the middle, while thumbnails fill the area and are cropped
        // by the clipping.
        cell->imageView().setContentMode(ui::ContentMode::Center);
        cell->imageView().setImage(imageNamed(fileTypeImageName(item->path())));
    }
    return cell;
}

void HVMediaViewController::willDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                                            ui::IndexPath path) {
    // A reused cell may come from a row of the other parity, so the background is chosen again for
    // each display.
    if (auto background = std::dynamic_pointer_cast<ui::ImageView>(cell.backgroundView()))
        if (auto d = design())
            background->setImage(path.row % 2 ? d->oddBgImage() : d->evenBgImage());

    // Zero is also the starting value, so it is turned into -1 to let row 0 pass the test below.
    // Showing rows 0, 1 and 2 raises the mark to 2; scrolling back to row 1 then animates nothing,
    // as 1 is not above 2.
    if ((path.section == 0 && currentMaxDisplayedCell_ == 0) || path.section > currentMaxDisplayedSection_)
        currentMaxDisplayedCell_ = -1;
    if (path.section >= currentMaxDisplayedSection_ && path.row > currentMaxDisplayedCell_) {
        auto& content = cell.contentView();
        // The content starts 1.25 times too large and would otherwise be covered by neighbouring
        // rows.
        table.bringSubviewToFront(&cell);
        content.setAlpha(0.3);
        content.setTransform(gfx::AffineTransform::scaling(1.25, 1.25));
        auto weak = std::weak_ptr<ui::View>(content.shared_from_this());
        ui::View::animate(0.65, [weak] {
            if (auto view = weak.lock()) {
                view->setAlpha(1);
                view->setTransform(gfx::AffineTransform());
            }
        });
        currentMaxDisplayedCell_ = path.row;
        currentMaxDisplayedSection_ = path.section;
    }
}

void HVMediaViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    auto items = mediaOfResults(results_.get());
    if (path.row < 0 || path.row >= static_cast<int>(items.size()))
        return;
    const auto& item = items[path.row];
    std::string type = item->type();
    // An unknown type stops here, before the analytics page is sent, since openMedium would open
    // nothing for it.
    if (!isMediaType(type, HVMediaTypePicture) && !isMediaType(type, HVMediaTypeMovie) &&
        !isMediaType(type, HVMediaTypeOther))
        return;
    services()->sendPage(item->name(), 8, {mediaKindName(type), "Zoom"});
    auto weakTable = std::weak_ptr<ui::TableView>(tableView_);
    (void)table;
    // The opened screen receives the row and table before it is shown, so the row can be
    // deselected once that screen is gone.
    openMedium(*this, items, static_cast<std::size_t>(path.row), [path, weakTable](HVViewController& opened) {
        opened.onDeallocDeselectRowAtIndexPath(path, weakTable.lock());
    });
}
