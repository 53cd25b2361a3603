// The map screen's route workflow: what a tap on the map selects, the card of a booth or point of interest,
// the route panel and options, the chooser of a booth that stands for other maps, the flags of the route on
// the shown map and the points-of-interest menu.
#include "Modules/Map/HVMapViewController.h"

#include "Base/Model/HVEvent.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVExhibitorLocation.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapBooth.h"
#include "Base/Model/HVMapModule.h"
#include "Base/Model/HVMapPOI.h"
#include "Base/Model/HVMapPOILink.h"
#include "Base/Model/HVVisit.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVMapPin.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptions.h"
#include "Modules/Map/HVMapBoothGL.h"
#include "Modules/Map/HVMapGLView.h"
#include "Modules/Map/HVMapPOIGL.h"
#include "Modules/Map/HVMapPathViewController.h"
#include "Modules/Map/HVMapPinGL.h"
#include "Modules/Map/HVMapWaypointView.h"
#include "Modules/Map/HVMapWaypointViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TableViewCell.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kPathFindingOptionsKey = "pathFindingOptions";
constexpr const char* kCellIdentifier = "mapCellIdentifier";

// Only the first %@ is replaced, and a format without one comes back unchanged, without the value:
// "Show %@" with "Hall 2" gives "Show Hall 2".
std::string formatted(const std::string& format, const std::string& value) {
    std::string text = format;
    if (auto at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

// Gives both ends of the route the same look; the caller sets the frame, and updatePathView() the
// title.
std::shared_ptr<ui::Button> routeEndButton(const char* flagImage) {
    auto button = ui::Button::make(ui::ButtonType::Custom);
    button->setImage(ui::imageNamed(flagImage), ui::ControlStateNormal);
    button->setBackgroundColor(gfx::Color::rgb(1, 1, 1, 0.15));
    button->layer().setCornerRadius(6);
    button->setTitleColor(gfx::Color::rgb(1, 1, 1), ui::ControlStateNormal);
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    button->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    return button;
}

} // namespace

std::shared_ptr<HVMapViewController> HVMapViewController::me() {
    return fnd::sharedSelf(this);
}

// For callbacks kept by objects the controller itself holds, such as its bar items, options and
// observations: a strong pointer there would form a cycle and keep the screen alive.
std::weak_ptr<HVMapViewController> HVMapViewController::weakMe() {
    return fnd::sharedSelf(this);
}

// MARK: Set-up

void HVMapViewController::observeRoute() {
    // Registers once, since a second round would run each callback twice per change. With neither
    // a module nor a visit the list stays empty, so a later call can still register.
    if (!observations_.empty())
        return;
    std::weak_ptr<HVMapViewController> weak = weakMe();
    if (mapModule_) {
        // The three keys share one handler, which tells them apart by the name passed in changed.
        for (const char* key : {"startPF", "destPF", "waypointsPF"})
            observations_.push_back(
                mapModule_->observe(key, [weak](store::Object&, const std::string& changed) {
                    if (auto self = weak.lock())
                        self->routeDidChange(changed);
                }));
    }
    if (visit_) {
        // A booth's colour follows whether its exhibitors are planned.
        observations_.push_back(visit_->observe("exhibitors", [weak](store::Object&, const std::string&) {
            if (auto self = weak.lock())
                if (auto view = self->mapGLView())
                    view->redraw();
        }));
    }
}

// Builds the two cards and the route panel without showing them: openWaypointView() and
// openPathView() add them to the content view later. The bar items must exist before the card that
// lists them.
void HVMapViewController::makeRouteViews() {
    std::weak_ptr<HVMapViewController> weak = weakMe();
    // Turns a method of the controller into a bar item handler. The handler holds the controller
    // weakly and does nothing once it is gone.
    auto action = [weak](void (HVMapViewController::*method)()) {
        return [weak, method](ui::BarButtonItem&) {
            if (auto self = weak.lock())
                ((*self).*method)();
        };
    };
    departureItem_ =
        ui::BarButtonItem::make(fnd::localizedString("map_start"), ui::BarButtonItemStyle::Bordered,
                                action(&HVMapViewController::defineStart));
    departureItem_->setTintColor(gfx::Color::rgb(0, 0.78, 0));
    clearPathItem_ =
        ui::BarButtonItem::make(fnd::localizedString("map_reset_route"), ui::BarButtonItemStyle::Bordered,
                                action(&HVMapViewController::clearPath));
    destinationItem_ =
        ui::BarButtonItem::make(fnd::localizedString("map_end"), ui::BarButtonItemStyle::Bordered,
                                action(&HVMapViewController::defineDest));
    destinationItem_->setTintColor(gfx::Color::rgb(1, 0, 0));
    // The panel's bar gets a reset item of its own, since clearPathItem_ already sits in the bar
    // of the card.
    clearPathItemInPathView_ =
        ui::BarButtonItem::make(fnd::localizedString("map_reset_route"), ui::BarButtonItemStyle::Bordered,
                                action(&HVMapViewController::clearPath));

    const double width = mainView()->contentView()->bounds().width();
    waypointViewPF_ = std::make_shared<HVMapWaypointView>(
        gfx::Rect{0, 0, width, kWaypointViewHeightPF},
        std::vector<ui::BarButtonItemPtr>{departureItem_, flexibleBarButtomItem(), clearPathItem_,
                                          flexibleBarButtomItem(), destinationItem_});
    // The card for maps without route finding gets no bar items, so a start or a destination
    // cannot be set from it.
    waypointViewNoPF_ = std::make_shared<HVMapWaypointView>(gfx::Rect{0, 0, width, kWaypointViewHeightNoPF},
                                                            std::vector<ui::BarButtonItemPtr>{});
    auto me = this->me();
    // Both cards use the controller as data source and delegate, and so read the same exhibitors_
    // and linkedPOIs_. The row methods go by the selected waypoint and need not know which card is
    // asking.
    for (const auto& card : {waypointViewPF_, waypointViewNoPF_}) {
        card->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
        card->tableView().setDataSource(std::shared_ptr<ui::TableViewDataSource>(me, this));
        card->tableView().setDelegate(std::shared_ptr<ui::TableViewDelegate>(me, this));
        card->onTitleTap = [weak] {
            if (auto self = weak.lock())
                self->openWaypointCard();
        };
    }

    // The route panel: the start and the destination (each opens the route search), and its bar.
    pathView_ = std::make_shared<ui::View>(gfx::Rect{0, 0, width, kPathViewHeight});
    pathView_->setBackgroundColor(gfx::Color::rgb(0, 0, 0, 0.75));
    // The free top margin keeps the panel against the bottom edge when the content view changes
    // height.
    pathView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    auto start = routeEndButton("greenFlag");
    start->setFrame({8, 10, width - 16, 48});
    auto dest = routeEndButton("redFlag");
    // The first button ends at 10 + 48 = 58, so a start at 66 leaves a gap of 8 between the two.
    dest->setFrame({8, 66, width - 16, 48});
    auto tapped = [weak](void (HVMapViewController::*method)()) {
        return [weak, method](ui::Control&) {
            if (auto self = weak.lock())
                ((*self).*method)();
        };
    };
    start->addTarget(this, tapped(&HVMapViewController::editStart), ui::ControlEventTouchUpInside);
    dest->addTarget(this, tapped(&HVMapViewController::editDest), ui::ControlEventTouchUpInside);
    pathView_->addSubview(start);
    pathView_->addSubview(dest);
    pathViewStartButton_ = start;
    pathViewDestButton_ = dest;
    auto bar = std::make_shared<ui::Toolbar>(gfx::Rect{0, kPathViewHeight - 44, width, 44});
    bar->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    bar->setItems(
        {clearPathItemInPathView_, flexibleBarButtomItem(), barButtonItemWithImageName("close", [weak] {
             if (auto self = weak.lock())
                 self->closePathView();
         })});
    pathView_->addSubview(bar);
}

// MARK: Selection

void HVMapViewController::didSelectBoothGL(const std::shared_ptr<HVMapBoothGL>& boothGL) {
    auto booth = boothGL ? std::dynamic_pointer_cast<HVMapBooth>(boothGL->waypoint()) : nullptr;
    if (!booth)
        return;
    services()->sendPage(booth->name(), kXitiSubsite, {"Stand"});
    const std::vector<std::int64_t> ids = booth->mapIds();
    if (ids.empty()) {
        selectWaypointGL(boothGL);
        return;
    }
    if (ids.size() == 1) {
        // An id that leads to no map makes the cast give null, and the tap then changes nothing.
        if (auto map = std::dynamic_pointer_cast<HVMap>(services()->itemOfType("HVMap", ids.front())))
            setCurrentMap(map);
        return;
    }
    auto sheet = ui::ActionSheet::make("", fnd::localizedString("global_cancel"));
    // One button per id, in the order of ids, because didDismissWithButtonIndex() finds the map by
    // the button's position alone. Leaving one out would shift all those after it.
    for (std::int64_t id : ids) {
        auto map = std::dynamic_pointer_cast<HVMap>(services()->itemOfType("HVMap", id));
        // A map that is not in the event still gets its button, which then does nothing.
        sheet->addButtonWithTitle(map ? map->title() : std::to_string(id));
    }
    sheet->setDelegate(std::shared_ptr<ui::ActionSheetDelegate>(me(), this));
    // The ids outlive this call because the choice arrives later, in didDismissWithButtonIndex().
    mapsIdsFromSelectedBooth_ = ids;
    mapsSheet_ = sheet;
    sheet->showInView(*view());
}

void HVMapViewController::didDismissWithButtonIndex(ui::ActionSheet& sheet, int index) {
    if (&sheet == mapsSheet_.get())
        mapsSheet_.reset();
    if (index == sheet.cancelButtonIndex() || index < 0 || !mapsIdsFromSelectedBooth_)
        return;
    // The cancel button comes first: the maps follow it.
    const auto ids = *mapsIdsFromSelectedBooth_;
    // Button 1 stands for ids[0] and button 3 for ids[2]. The size check below turns away an index
    // past the last map.
    const std::size_t at = static_cast<std::size_t>(index - 1);
    if (at < ids.size())
        if (auto map = std::dynamic_pointer_cast<HVMap>(services()->itemOfType("HVMap", ids[at])))
            setCurrentMap(map);
    mapsIdsFromSelectedBooth_.reset();
}

void HVMapViewController::didSelectPOIGL(const std::shared_ptr<HVMapPOIGL>& poi) {
    if (poi)
        selectWaypointGL(poi);
}

void HVMapViewController::selectWaypointGL(const std::shared_ptr<HVMapWaypointGLProtocol>& waypoint) {
    // The same one again keeps its card as it is.
    if (waypoint == waypointGL_)
        return;
    // Must be set before openWaypointView(), which fills the card from this field.
    waypointGL_ = waypoint;
    openWaypointView(0);
    // The route panel sits at the bottom of the screen like the card, so it makes way for it.
    closePathView();
}

void HVMapViewController::didSelectPinGL(const std::shared_ptr<HVMapPinGL>& pinGL) {
    // Kept even when it is null or has no callback, so the field follows the latest pin reported.
    selectedPinGL_ = pinGL;
    if (!pinGL || !pinGL->pin() || !pinGL->pin()->onTouchBlock)
        return;
    // The callback may return null, as the exhibitor pin's does once its exhibitor is gone; no
    // screen is pushed then.
    if (auto screen = pinGL->pin()->onTouchBlock())
        pushScreen(screen, this);
}

void HVMapViewController::didSelectExhibitorLocation(const std::shared_ptr<HVExhibitorLocation>& location) {
    auto view = mapGLView();
    if (!location || !view)
        return;
    // One exhibitor pin is shown at a time: the previous one leaves the view before its pointer is
    // replaced below.
    if (exhibitorPin_)
        view->removePin(exhibitorPin_);
    auto exhibitor = location->exhibitor();
    auto pin = std::make_shared<HVMapPin>();
    pin->setTitle1(exhibitor ? exhibitor->name() : std::string());
    pin->setTitle2(exhibitor ? exhibitor->location() : std::string());
    pin->setPosition({location->xValue(), location->yValue()});
    // The pin stays in the view and in exhibitorPin_, so it holds the exhibitor weakly and does
    // not keep it alive. A touch after the exhibitor is gone opens nothing.
    std::weak_ptr<HVExhibitor> weakExhibitor = exhibitor;
    pin->onTouchBlock = [weakExhibitor]() -> std::shared_ptr<ui::ViewController> {
        auto item = weakExhibitor.lock();
        return item ? cardViewControllerWithItem(item) : nullptr;
    };
    view->addPin(pin);
    exhibitorPin_ = pin;
}

void HVMapViewController::didClearSelection() {
    if (exhibitorPin_) {
        if (auto view = mapGLView())
            view->removePin(exhibitorPin_);
        exhibitorPin_.reset();
    }
    waypointGL_.reset();
    selectedPinGL_.reset();
    closePathView();
    closeWaypointView();
}

void HVMapViewController::didAddPOIsMenu(const std::vector<std::shared_ptr<FanloMenuItem>>& items) {
    auto content = mainView()->contentView();
    // A new set of items replaces the whole menu; without this the old one would stay underneath.
    if (poisMenu_)
        poisMenu_->removeFromSuperview();
    auto menu = FanloMenu::create(content->bounds(), items);
    menu->setDelegate(std::shared_ptr<FanloMenuDelegate>(me(), this));
    menu->rotateAngle = M_PI;
    // The items spread over a quarter of a circle.
    menu->menuWholeAngle = M_PI / 2;
    // The tags under the items take room of their own: the fan opens wider by their height.
    for (const auto& item : items)
        menu->endRadiusOffset = std::max(menu->endRadiusOffset, item->titleHeight());
    // Free left and bottom margins keep the menu by the top right corner when the content view is
    // resized.
    menu->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleBottomMargin);
    content->addSubview(menu);
    poisMenu_ = menu;
    // Comes after poisMenu_ is set, so that the layout can take the new menu into account.
    updateViewFrames();
}

void HVMapViewController::fanloMenuDidSelectIndex(FanloMenu&, long index) {
    // The menu index is used directly as the type number. A negative one is refused, because the
    // cast to unsigned would make it a huge type.
    if (auto view = mapGLView(); view && index >= 0)
        view->showPOIType(static_cast<std::uint64_t>(index));
}

void HVMapViewController::fanloMenuDidDeselectIndex(FanloMenu&, long index) {
    if (auto view = mapGLView(); view && index >= 0)
        view->hidePOIType(static_cast<std::uint64_t>(index));
}

// MARK: The card

void HVMapViewController::updateWaypointView() {
    const bool pf = currentMap_ && currentMap_->pf();
    auto card = pf ? waypointViewPF_ : waypointViewNoPF_;
    if (!card)
        return;
    waypointView_ = card;
    const double base = pf ? kWaypointViewHeightPF : kWaypointViewHeightNoPF;
    auto waypoint = waypointGL_ ? waypointGL_->waypoint() : nullptr;
    card->title().setText(waypoint ? waypoint->waypointName() : std::string());
    // Both lists are emptied whatever the waypoint is, so that rows of the previous one cannot
    // remain behind it.
    exhibitors_.clear();
    linkedPOIs_.clear();
    double n = 0;
    if (auto booth = std::dynamic_pointer_cast<HVMapBooth>(waypoint)) {
        exhibitors_ = booth->exhibitors();
        // Sorted by name for display; the stable sort leaves exhibitors of the same name in the
        // order the booth gave them.
        std::stable_sort(exhibitors_.begin(), exhibitors_.end(),
                         [](const auto& a, const auto& b) { return a->name() < b->name(); });
        n = double(exhibitors_.size());
    } else if (auto poi = std::dynamic_pointer_cast<HVMapPOI>(waypoint)) {
        // A point linked twice to one other point is one way there: one row.
        for (const auto& link : poi->links())
            if (auto dst = link->poiDst();
                dst && std::find(linkedPOIs_.begin(), linkedPOIs_.end(), dst) == linkedPOIs_.end())
                linkedPOIs_.push_back(dst);
        // Links without a destination were left out too, so the height is worked out from the rows
        // the table will really report.
        n = double(linkedPOIs_.size());
    }
    // Only the height is capped. If the cap were 3, a booth with 10 exhibitors would get a card
    // three rows high whose table still holds all 10 and scrolls.
    const double rows = std::min(n, kWaypointViewMaxRows);
    const double height = base + rows * card->tableView().rowHeight();
    const gfx::Rect content = mainView()->contentView()->bounds();
    // Aligned to the bottom: in a content view 600 high, a card of 200 starts at y = 400.
    card->setFrame({0, content.height() - height, content.width(), height});
    card->layoutIfNeeded();
    // The table asks for its rows again here, so both lists must be final by now.
    card->tableView().reloadData();
    card->tableView().setHidden(rows == 0);
}

// Places the panel in its starting pose, a quarter turn about the vertical axis and transparent,
// then animates it to the resting transform. The panel needs its final bounds beforehand, since
// its depth is taken from its width.
void HVMapViewController::flipIn(const std::shared_ptr<ui::View>& panel, unsigned options) {
    // The starting pose is set outside any animation, so the panel jumps to it and only the way
    // back is seen.
    ui::View::performWithoutAnimation([&] {
        // While it turns, one side of the panel swings back by up to half its width. Raising it by
        // that much keeps this side from cutting into the views behind.
        panel->layer().setZPosition(panel->bounds().width() / 2);
        panel->setAlpha(0);
        panel->layer().setTransform3D(transfo3D_.rotated(M_PI_2, 0, 1, 0));
    });
    std::weak_ptr<ui::View> weakPanel = panel;
    ui::View::animate(kFlipDuration, 0, options, [weakPanel, this] {
        if (auto shown = weakPanel.lock()) {
            shown->layer().setTransform3D(transfo3D_);
            shown->setAlpha(1);
        }
    });
}

// Counterpart of flipIn(): the panel turns a quarter the other way and fades out. It stays in its
// superview, so removing it is up to done.
void HVMapViewController::flipOut(const std::shared_ptr<ui::View>& panel, unsigned options,
                                  std::function<void()> done) {
    std::weak_ptr<ui::View> weakPanel = panel;
    // Worked out now and captured by value, so the animation block does not need the controller.
    const gfx::Transform3D away = transfo3D_.rotated(-M_PI_2, 0, 1, 0);
    ui::View::animate(
        kFlipDuration, 0, options,
        [weakPanel, away] {
            if (auto shown = weakPanel.lock()) {
                shown->layer().setTransform3D(away);
                shown->setAlpha(0);
            }
        },
        [done = std::move(done)](bool) {
            // The finished flag is ignored, so done runs after an interrupted animation too. The
            // test matters because calling an empty std::function throws.
            if (done)
                done();
        });
}

// Works in two passes when a card is already on screen. The first flips the old card out and calls
// this method again at its end; the second finds no card in place, fills the right one and flips
// it in.
void HVMapViewController::openWaypointView(unsigned options) {
    auto open = waypointView();
    // The superview tells whether the card is on screen; the cards themselves live on between two
    // openings.
    if (open && open->superview()) {
        std::weak_ptr<HVMapViewController> weak = weakMe();
        std::weak_ptr<HVMapWaypointView> weakCard = open;
        // The old card must leave its superview before the second call, or that call would find it
        // still in place and flip it out again, without end.
        flipOut(open, ui::View::AnimationOptions::CurveEaseIn, [weak, weakCard] {
            if (auto card = weakCard.lock())
                card->removeFromSuperview();
            if (auto self = weak.lock())
                self->openWaypointView(ui::View::AnimationOptions::CurveEaseOut);
        });
        return;
    }
    // Filled only now, after the old card is gone: the same card may serve both waypoints, and its
    // content would otherwise change while it turns away.
    updateWaypointView();
    auto card = waypointView();
    if (!card)
        return;
    mainView()->contentView()->addSubview(card);
    flipIn(card, options);
}

void HVMapViewController::closeWaypointView() {
    if (waypointGL_) {
        waypointGL_->setSelected(false);
        if (auto view = mapGLView())
            view->redraw();
    }
    // Cleared even when no card is on screen. Otherwise selectWaypointGL() would take the next tap
    // on this waypoint for a repeat and open nothing.
    waypointGL_.reset();
    auto card = waypointView();
    if (!card || !card->superview())
        return;
    std::weak_ptr<HVMapWaypointView> weakCard = card;
    // The card is held weakly until the animation ends, then taken off the screen but kept for the
    // next opening.
    flipOut(card, 0, [weakCard] {
        if (auto gone = weakCard.lock())
            gone->removeFromSuperview();
    });
}

// The kind of the selected waypoint chooses the list: linked points for a point of interest,
// exhibitors for a booth. With nothing selected there are no rows.
int HVMapViewController::numberOfRowsInSection(ui::TableView&, int) {
    auto waypoint = waypointGL_ ? waypointGL_->waypoint() : nullptr;
    if (std::dynamic_pointer_cast<HVMapPOI>(waypoint))
        return static_cast<int>(linkedPOIs_.size());
    if (std::dynamic_pointer_cast<HVMapBooth>(waypoint))
        return static_cast<int>(exhibitors_.size());
    return 0;
}

std::shared_ptr<ui::TableViewCell> HVMapViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                              ui::IndexPath path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    // The look is set once, when a cell is made; a reused cell keeps it and only gets a new text
    // below.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
        cell->textLabel().setFont(gfx::Font::named("HelveticaNeue", 16).value_or(gfx::Font::system(16)));
        cell->textLabel().setTextColor(gfx::Color::rgb(1, 1, 1));
        cell->setBackgroundColor(gfx::Color::clear());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    // A negative row becomes a huge index here, which the size checks below refuse.
    const auto row = static_cast<std::size_t>(path.row);
    auto waypoint = waypointGL_ ? waypointGL_->waypoint() : nullptr;
    if (std::dynamic_pointer_cast<HVMapPOI>(waypoint) && row < linkedPOIs_.size()) {
        // The row is named after the map the linked point lies on, not after the point. Without a
        // map the title is left empty.
        auto map = linkedPOIs_[row]->map();
        cell->textLabel().setText(formatted(fnd::localizedString("map_show_map_X"), map ? map->title() : ""));
    } else if (row < exhibitors_.size()) {
        cell->textLabel().setText(exhibitors_[row]->name());
    }
    return cell;
}

void HVMapViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    // Done first, so the row does not stay highlighted when the user comes back from the pushed
    // screen.
    table.deselectRowAtIndexPath(path, true);
    const auto row = static_cast<std::size_t>(path.row);
    auto waypoint = waypointGL_ ? waypointGL_->waypoint() : nullptr;
    if (std::dynamic_pointer_cast<HVMapPOI>(waypoint)) {
        if (row >= linkedPOIs_.size())
            return;
        auto map = linkedPOIs_[row]->map();
        if (!map)
            return;
        // Handed to the screen before it is made current, since a link may lead to a map the
        // screen did not list so far.
        addMap(map);
        setCurrentMap(map);
        return;
    }
    if (row < exhibitors_.size())
        if (auto card = cardViewControllerWithItem(exhibitors_[row]))
            pushScreen(card, this);
}

void HVMapViewController::openWaypointCard() {
    // The title can still be tapped while the card flips out, when the selection is already
    // cleared; there is nothing to open then.
    auto waypoint = waypointGL_ ? waypointGL_->waypoint() : nullptr;
    if (!waypoint)
        return;
    auto card = std::make_shared<HVMapWaypointViewController>();
    card->setWaypoint(waypoint);
    pushScreen(card, this);
}

// MARK: The route

void HVMapViewController::defineStart() {
    if (!mapModule_ || !waypointGL_)
        return;
    // The order matters: the module takes the waypoint first, because closeWaypointView() clears
    // waypointGL_, and openPathView() comes last because it reads the new start from the module.
    mapModule_->setStartPF(waypointGL_->waypoint());
    closeWaypointView();
    openPathView();
}

void HVMapViewController::defineDest() {
    if (!mapModule_ || !waypointGL_)
        return;
    mapModule_->setDestPF(waypointGL_->waypoint());
    closeWaypointView();
    openPathView();
}

// Clears both ends in the module only. The panel, the options and the flags follow through the
// observers of observeRoute(), which call routeDidChange().
void HVMapViewController::clearPath() {
    if (!mapModule_)
        return;
    mapModule_->setStartPF(nullptr);
    mapModule_->setDestPF(nullptr);
}

void HVMapViewController::editStart() {
    auto search = std::make_shared<HVMapPathViewController>();
    // Mode 0 searches for the start; editDest() uses mode 1 for the destination.
    search->setMode(0);
    pushScreen(search, this);
}

void HVMapViewController::editDest() {
    auto search = std::make_shared<HVMapPathViewController>();
    search->setMode(1);
    pushScreen(search, this);
}

void HVMapViewController::updatePathView() {
    if (!pathView_)
        return;
    const gfx::Rect content = mainView()->contentView()->bounds();
    // Set anew on each update, since the content view may have changed size while the panel was
    // off screen.
    pathView_->setFrame({0, content.height() - kPathViewHeight, content.width(), kPathViewHeight});
    auto start = mapModule_ ? mapModule_->startPF() : nullptr;
    auto dest = mapModule_ ? mapModule_->destPF() : nullptr;
    // An end that is not chosen yet shows its prompt instead of a place name.
    if (auto button = pathViewStartButton())
        button->setTitle(start ? start->waypointLocationName() : fnd::localizedString("map_start"),
                         ui::ControlStateNormal);
    if (auto button = pathViewDestButton())
        button->setTitle(dest ? dest->waypointLocationName() : fnd::localizedString("map_end"),
                         ui::ControlStateNormal);
}

void HVMapViewController::openPathView() {
    if (!pathView_)
        return;
    // Comes before flipIn(), which reads the width of the panel, and gives the panel its current
    // titles before it is seen.
    updatePathView();
    auto content = mainView()->contentView();
    // A panel that is still flipping out is already in the content view, so it is brought to the
    // front rather than added a second time.
    if (pathView_->superview() == content)
        content->bringSubviewToFront(pathView_.get());
    else
        content->addSubview(pathView_);
    flipIn(pathView_, 0);
    updateMapInsets();
}

void HVMapViewController::closePathView() {
    if (!pathView_ || !pathView_->superview())
        return;
    std::weak_ptr<ui::View> weakPanel = pathView_;
    // Closing leaves alpha at 0 and flipIn() sets it back to 1, so the value at the end tells
    // whether the panel was opened again during the animation.
    flipOut(pathView_, 0, [weakPanel] {
        // Opened again meanwhile: it stays.
        if (auto panel = weakPanel.lock(); panel && panel->alpha() == 0)
            panel->removeFromSuperview();
    });
    updateMapInsets();
}

void HVMapViewController::setPathOptions() {
    // Removed before the test below, so a map without route finding does not keep the group of the
    // map shown before it.
    options.optionsDictionary()->erase(kPathFindingOptionsKey);
    // The three options are set and cleared together; updatePathOptions() tests this one alone to
    // know whether they exist.
    setStartOption_.reset();
    setDestOption_.reset();
    clearPathOption_.reset();
    if (!currentMap_ || !currentMap_->pf())
        return;
    auto group = std::make_shared<HVOptions>(fnd::localizedString("global_route"), 60);
    std::weak_ptr<HVMapViewController> weak = weakMe();
    // Makes an option and appends it to the group, so the order of the three calls below is the
    // order of the entries.
    auto option = [&](const char* title, const char* icon, void (HVMapViewController::*method)()) {
        auto made =
            std::make_shared<HVOption>(fnd::localizedString(title), ui::imageNamed(icon), [weak, method] {
                if (auto self = weak.lock())
                    ((*self).*method)();
            });
        group->options().push_back(made);
        return made;
    };
    setStartOption_ = option("map_start", "greenFlag", &HVMapViewController::editStart);
    setDestOption_ = option("map_end", "redFlag", &HVMapViewController::editDest);
    clearPathOption_ = option("map_reset_route", "trash", &HVMapViewController::clearPath);
    (*options.optionsDictionary())[kPathFindingOptionsKey] = group;
    // A route may already be set when the map changes, so the new options take its place names at
    // once.
    updatePathOptions();
}

void HVMapViewController::updatePathOptions() {
    if (!setStartOption_)
        return;
    auto start = mapModule_ ? mapModule_->startPF() : nullptr;
    auto dest = mapModule_ ? mapModule_->destPF() : nullptr;
    setStartOption_->setTitle(fnd::localizedString("map_start"));
    setDestOption_->setTitle(fnd::localizedString("map_end"));
    setStartOption_->setSubTitle(start ? start->waypointLocationName() : std::string());
    setDestOption_->setSubTitle(dest ? dest->waypointLocationName() : std::string());
    // The reset entry can be used as soon as one of the two ends is set.
    clearPathOption_->setEnabled(start || dest);
}

void HVMapViewController::routeDidChange(const std::string& key) {
    // A change of start or destination only renews the texts of the panel and the options. The
    // flags on the map wait for the change of waypointsPF.
    if (key != "waypointsPF") {
        updatePathView();
        updatePathOptions();
        return;
    }
    // The module is used without a test because these keys are observed on it, and only when there
    // is one.
    const auto& waypoints = mapModule_->waypointsPF();
    // Fewer than two waypoints make no route: nothing is counted and the map stays, while
    // updatePath() below still clears the old start and destination flags.
    if (waypoints.size() >= 2) {
        if (auto dest = mapModule_->destPF())
            addStatCode("PF", dest->waypointName());
        auto start = waypoints.front();
        auto startMap = start ? start->waypointMap() : nullptr;
        // A route that starts on another map brings that map up, and this call ends there without
        // laying flags on the map being left.
        if (startMap && startMap != currentMap_) {
            setCurrentMap(startMap);
            return;
        }
    }
    updatePath();
}

// Lays the flags of the route on the shown map: its ends, if they lie on this map, and the places
// where the route enters or leaves it.
void HVMapViewController::updatePath() {
    auto view = mapGLView();
    if (!view || !mapModule_)
        return;
    // Both ends are cleared first, so an end that lies on another map, or belongs to an earlier
    // route, leaves no flag here.
    view->setStartWaypoint(nullptr);
    view->setDestWaypoint(nullptr);
    const auto& waypoints = mapModule_->waypointsPF();
    std::weak_ptr<HVMapViewController> weak = weakMe();
    // Makes the action of a flag that leads to another map. It holds that map strongly, so the map
    // is still there when the flag is used, but the controller weakly.
    auto showing = [weak](std::shared_ptr<HVMap> map) {
        return [weak, map] {
            if (auto self = weak.lock())
                self->setCurrentMap(map);
        };
    };
    for (std::size_t i = 0; i < waypoints.size(); ++i) {
        const auto& w = waypoints[i];
        // Only the waypoints on the shown map get flags; the others still count below as
        // neighbours.
        if (!w || w->waypointMap() != currentMap_)
            continue;
        // If one waypoint is both start and destination, it is marked as the start only.
        if (w == mapModule_->startPF())
            view->setStartWaypoint(w);
        else if (w == mapModule_->destPF())
            view->setDestWaypoint(w);
        auto next = i + 1 < waypoints.size() ? waypoints[i + 1] : nullptr;
        auto prev = i > 0 ? waypoints[i - 1] : nullptr;
        auto nextMap = next ? next->waypointMap() : nullptr;
        auto prevMap = prev ? prev->waypointMap() : nullptr;
        // Take a route a1, a2, b1, b2 over maps A and B. With A shown, a2 gets a flag leading on
        // to B; with B shown, b1 gets one leading back to A. A waypoint whose two neighbours both
        // lie on other maps gets only the flag leading on.
        if (nextMap && nextMap != w->waypointMap())
            view->setNextWaypoint(w, showing(nextMap));
        else if (prevMap && prevMap != w->waypointMap())
            view->setPrevWaypoint(w, showing(prevMap));
    }
    // One redraw after the loop covers all the flags, and also shows the cleared map when there
    // are no waypoints.
    view->redraw();
}
