/*
 * Runs the map screen: keeps its maps in order, hands the chosen one to the GL view and lays the
 * buttons, the kiosk pin and the 3D and map options around it. A change of map goes from
 * setCurrentMap to showMap, which closes the panels and redoes the options at once, then posts
 * displayStep to the main run loop to load the map and start a new display link. Both steps do
 * nothing without a view or a current map, so maps may be handed over before the view loads and
 * viewDidLoad catches up. The link doubles as state: while displayLink_ is set a map is on
 * display, and showMap fades from it.
 */
#include "Modules/Map/HVMapViewController.h"

#include "Base/Core/HVDevice.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapModule.h"
#include "Base/Model/HVVisit.h"
#include "Base/Model/HVVisitModule.h"
#include "Base/Network/HVFileLoader.h"
#include "Base/UI/HVMapPin.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVOptionExclusive.h"
#include "Base/UI/HVOptionGroup.h"
#include "Base/UI/HVOptions.h"
#include "Modules/Map/HVMapGLView.h"
#include "Modules/Map/HVMapWaypointView.h"
#include "Modules/Map/HVSprite3DGL.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/DisplayLink.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"

#include <algorithm>

namespace {

// Multisampling costs more than it shows on a simulated device.
bool runsOnSimulator() {
    // The model is read once, at the first call, and the answer is kept for the life of the
    // process. Lowering the case lets the search match "Simulator" as well, and taking an unsigned
    // char keeps std::tolower away from negative values, for which it is undefined.
    static const bool simulator = [] {
        std::string model = HVDeviceSources::system().model();
        std::transform(model.begin(), model.end(), model.begin(), [](unsigned char c) { return std::tolower(c); });
        return model.find("simulator") != std::string::npos;
    }();
    return simulator;
}

// Both the stored choice and the presence of the "3D" option go through this test, so a map with a
// wall height of 0 stays flat and gets no switch, even if its own default asks for 3D.
bool canShow3D(const HVMap& map) {
    return map.booths() && map.wallHeightValue() > 0;
}

// Compares pointers, so it is this very object that leaves the list. A null option is accepted
// because callers pass members that may not have been made yet.
void removeOption(HVOptions& group, const std::shared_ptr<HVOption>& option) {
    if (!option)
        return;
    auto& list = group.options();
    list.erase(std::remove(list.begin(), list.end(), option), list.end());
}

} // namespace

// Without a running event both modules stay null, and so does the visit; later uses of mapModule_
// test it first.
HVMapViewController::HVMapViewController() {
    if (auto running = event())
        mapModule_ = std::dynamic_pointer_cast<HVMapModule>(running->moduleWithName("map"));
    setModule(mapModule_);
    if (auto running = event())
        visitModule_ = std::dynamic_pointer_cast<HVVisitModule>(running->moduleWithName("visit"));
    visit_ = visitModule_ ? visitModule_->visit() : nullptr;
    // With the usual perspective term of -1/d, -0.001 puts the eye 1000 units from the plane,
    // which gives the turning panels some depth.
    transfo3D_.m34 = -0.001;
    setPanelWidth(1.0);
    setDoNotShowAds(true);
    analytics.xitiManual = true;
    analytics.xitiSubsite = kXitiSubsite;
}

// The link is registered with the main run loop, so it is invalidated explicitly instead of
// relying on the release of the pointer.
HVMapViewController::~HVMapViewController() {
    if (displayLink_)
        displayLink_->invalidate();
    stopGeoloc();
}

// Made at the first call with the event id of that moment; later calls return the same loader.
const std::shared_ptr<HVFileLoader>& HVMapViewController::fileLoader() {
    if (!fileLoader_)
        fileLoader_ = std::make_shared<HVFileLoader>(eventId());
    return fileLoader_;
}

void HVMapViewController::addMap(const std::shared_ptr<HVMap>& map) {
    if (!map || std::find(maps_.begin(), maps_.end(), map) != maps_.end())
        return;
    maps_.push_back(map);
    // The sort is stable, so maps of equal order stay as they were added: A(2), B(1), C(1) become
    // B, C, A. showMap finds a map's option by its index in maps_, so the chooser has to be
    // rebuilt after each change of this list.
    std::stable_sort(maps_.begin(), maps_.end(),
                     [](const auto& a, const auto& b) { return a->orderValue() < b->orderValue(); });
    updateMapOptions();
}

// A null pin still adds the map, while a null map drops the pin. Pins are kept by map id and,
// unlike maps, are not checked for duplicates.
void HVMapViewController::addMapPin(const std::shared_ptr<HVMapPin>& pin, const std::shared_ptr<HVMap>& map) {
    if (!map)
        return;
    addMap(map);
    if (pin)
        pins_[map->idValue()].push_back(pin);
}

// Looks up with find so that asking for a map without pins adds no empty entry; the caller gets a
// copy of the list.
std::vector<std::shared_ptr<HVMapPin>> HVMapViewController::pinsOfMap(const HVMap& map) const {
    auto found = pins_.find(map.idValue());
    return found == pins_.end() ? std::vector<std::shared_ptr<HVMapPin>>{} : found->second;
}

// The member is set before showMap, which reads it. A null map sends an empty page name and leaves
// the display as it is, since showMap then returns at once.
void HVMapViewController::setCurrentMap(const std::shared_ptr<HVMap>& map) {
    if (map == currentMap_)
        return;
    currentMap_ = map;
    analytics.xitiPage = map ? map->title() : std::string();
    sendXitiPage();
    showMap();
}

void HVMapViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    auto content = mainView()->contentView();
    auto view = std::make_shared<HVMapGLView>(content->bounds());
    view->setMultiSampling(!runsOnSimulator());
    // Fitted whole, a hall's plan is a strip across a phone with labels too small to read, and a route's
    // ribbon is wider than the aisles it runs in.
    view->camera().setFramesContent(true);
    view->setFileLoader(fileLoader());
    view->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    content->addSubview(view);
    // The member is a weak pointer, so the view hierarchy is what keeps the map view alive after
    // this method.
    mapGLView_ = view;
    installSelectionBlocks(*view);
    makeRouteViews();
    observeRoute();

    // A map chosen before the view loaded was only recorded. It needs showMap directly, because
    // setCurrentMap would return early on finding the same map.
    if (currentMap_)
        showMap();
    else if (!maps_.empty())
        setCurrentMap(maps_.front());
}

void HVMapViewController::loadNavigationBarButtonItems() {
    HVViewController::loadNavigationBarButtonItems();
    // In the pad's panels the plan takes the whole area, over the panel it came from, and a drag pans the
    // plan where it would slide another panel away: a back button closes it, back to the panel before, or to
    // the menu when there is none.
    auto* panel = dynamic_cast<HVPanelNavigationController*>(navigationController());
    // Only a panel that belongs to a pad's panel stack gets the button, and a left button already
    // in place is kept.
    if (!panel || !panel->menuViewControllerIPad() || !navigationItem().leftBarButtonItems().empty())
        return;
    // Held weakly: the button lives inside the panel, so a strong reference in its block would
    // form a cycle.
    std::weak_ptr<HVPanelNavigationController> weakPanel =
        std::dynamic_pointer_cast<HVPanelNavigationController>(panel->shared_from_this());
    navigationItem().setLeftBarButtonItem(barButtonItemWithImageName("back", [weakPanel] {
        auto self = weakPanel.lock();
        auto stack = self ? self->menuViewControllerIPad() : nullptr;
        if (!stack)
            return;
        const auto& panels = stack->viewControllers();
        auto mine = std::find(panels.begin(), panels.end(), self);
        if (mine == panels.end())
            return;
        // With panels A, B and this one, the target is B; when this one is first, it is the menu.
        // Popping to the target also closes what was opened after this panel.
        ui::ViewController* before = mine == panels.begin() ? &stack->panelMenu() : std::prev(mine)->get();
        stack->popToViewController(before, true);
    }));
}

// The handlers are virtual, so a subclass that overrides one receives the report through the same
// binding.
void HVMapViewController::installSelectionBlocks(HVMapGLView& view) {
    view.onSelectBoothGL = fnd::bindWeak(this, &HVMapViewController::didSelectBoothGL);
    view.onSelectPinGL = fnd::bindWeak(this, &HVMapViewController::didSelectPinGL);
    view.onSelectPOIGL = fnd::bindWeak(this, &HVMapViewController::didSelectPOIGL);
    view.onSelectExhibitorLocation = fnd::bindWeak(this, &HVMapViewController::didSelectExhibitorLocation);
    view.onClearSelection = fnd::bindWeak(this, &HVMapViewController::didClearSelection);
    view.onAddPOIsMenu = fnd::bindWeak(this, &HVMapViewController::didAddPOIsMenu);
    view.onGeolocPan = fnd::bindWeak(this, &HVMapViewController::didGeolocPan);
    view.onGeolocRotation = fnd::bindWeak(this, &HVMapViewController::didGeolocRotation);
}

// A value that is not a number, as when nothing is stored yet, gives way to the map's own default.
// The map's limits only mask the choice: a stored "on" yields false for a map without walls, yet
// stays stored for the next map that has them.
bool HVMapViewController::stored3DChoice(const HVMap& map) const {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.synchronize();
    const fnd::Value stored = defaults.objectForKey(k3DModeEnabledKey);
    bool mode3D = stored.isNumber() ? stored.boolValue() : map.default3dValue();
    return mode3D && canShow3D(map);
}

void HVMapViewController::showMap() {
    auto view = mapGLView();
    if (!currentMap_ || !view)
        return;
    const HVMap& map = *currentMap_;
    const bool mode3D = stored3DChoice(map);
    // Read before the link is dropped below. It is null until displayStep has run once, so the
    // first map appears without a fade.
    const bool crossfade = displayLink_ != nullptr;
    if (poisMenu_) {
        poisMenu_->removeFromSuperview();
        poisMenu_.reset();
    }
    if (displayLink_) {
        displayLink_->invalidate();
        displayLink_.reset();
    }
    closeWaypointView();
    closePathView();

    addStatCode("PLAN", std::to_string(map.idValue()));

    if (mapsOption_) {
        // A map reached through the global-map button may not be in maps_; then no option is
        // selected here.
        auto at = std::find(maps_.begin(), maps_.end(), currentMap_);
        if (at != maps_.end())
            if (auto option = mapsOption_->optionAtIndex(std::size_t(at - maps_.begin())))
                option->setSelected(true);
    }

    view->setMode3D(mode3D);
    // The option is remade for each map because not every map can show 3D, and its state is read
    // back from the view, whose mode is set just above.
    removeOption(*options.customOptions(), mode3DOption_);
    mode3DOption_.reset();
    if (canShow3D(map)) {
        mode3DOption_ =
            options.addCustomOption("3D", nullptr, fnd::bindWeak(this, &HVMapViewController::switch3d));
        mode3DOption_->setSelected(view->mode3D());
    }
    setTitle(map.title());

    // The strong reference keeps the screen alive until the step has run. The step reads
    // currentMap_ at that time, so after two quick changes both queued steps show the latest map.
    auto self = fnd::sharedSelf(this);
    fnd::RunLoop::main().post([self, crossfade] { self->displayStep(crossfade); });
}

void HVMapViewController::displayStep(bool crossfade) {
    auto view = mapGLView();
    if (!view || !currentMap_)
        return;
    // The still has to be taken before displayMap replaces the scene it pictures.
    if (crossfade)
        crossfadeFromCurrentFrame(*view);

    // Set before displayMap so that the camera already knows which part of the view is covered
    // when the map arrives.
    updateMapInsets();
    view->displayMap(currentMap_, pinsOfMap(*currentMap_));
    // The kiosk pin is made for each display and kept out of pins_; the earlier one is forgotten
    // even when the new map has no kiosk. Its original place is stored separately because
    // placeKioskPin may move the pin.
    kioskPin_.reset();
    if (auto borne = currentMap_->bornePoint()) {
        auto kiosk = std::make_shared<HVMapPin>();
        kiosk->setTitle1(fnd::localizedString("map_you_are_here"));
        kiosk->setPosition(*borne);
        view->addPin(kiosk);
        kioskPin_ = kiosk;
        kioskPlace_ = *borne;
    }
    // The global-map button comes first, since the geolocation button takes its top from that
    // button's height.
    updateGlobalMapButton();
    updateGeolocationButton();
    // The flag spares the mode for a single display, as when the user walks onto another map, and
    // is cleared just below.
    if (!doNotResetGeolocMode_)
        setGeolocMode(0);
    else
        updateGeolocButton();
    doNotResetGeolocMode_ = false;
    setPathOptions();
    updatePath();

    // One render loop per shown map: the link of an earlier display is gone by now.
    if (displayLink_)
        displayLink_->invalidate();
    // The block holds the view weakly, so a tick that comes after the view is gone draws nothing.
    std::weak_ptr<HVMapGLView> weakView = view;
    displayLink_ = ui::DisplayLink::make(view.get(), [weakView](ui::DisplayLink&) {
        if (auto target = weakView.lock())
            target->draw();
    });
    displayLink_->setFrameInterval(1);
    displayLink_->addToMainRunLoop();
    updateViewFrames();
}

void HVMapViewController::crossfadeFromCurrentFrame(HVMapGLView& view) {
    auto content = mainView()->contentView();
    // The old frame is laid over the map view, which starts transparent and fades in beneath it.
    // Once the still is removed, the weak crossfadeView_ no longer keeps it alive.
    auto still = std::make_shared<ui::ImageView>(view.frame());
    still->setImage(view.screenshot());
    still->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    content->addSubview(still);
    crossfadeView_ = still;
    view.setAlpha(0);
    // The animation lives on the still image: the blocks hold it weakly.
    std::weak_ptr<ui::ImageView> weakStill = still;
    std::weak_ptr<HVMapGLView> weakView = mapGLView_;
    ui::View::animate(
        kCrossfadeDuration,
        [weakStill, weakView] {
            if (auto s = weakStill.lock())
                s->setAlpha(0);
            if (auto v = weakView.lock())
                v->setAlpha(1);
        },
        [weakStill](bool) {
            if (auto s = weakStill.lock())
                s->removeFromSuperview();
        });
}

void HVMapViewController::updateGlobalMapButton() {
    if (globalMapButton_) {
        globalMapButton_->removeFromSuperview();
        globalMapButton_.reset();
    }
    // The old button is already gone at this point, so the global map itself, or an event without
    // one, ends up with no button.
    if (!mapModule_ || mapModule_->global().isNull() || mapModule_->globalValue() == currentMap_->idValue())
        return;
    auto background = ui::imageNamed("bg-addbutton");
    const gfx::Size size = background ? background->size() : gfx::Size{44, 44};
    auto button = ui::Button::make(ui::ButtonType::Custom);
    button->setFrame({0, 44, size.width, size.height});
    button->setBackgroundImage(background, ui::ControlStateNormal);
    button->setBackgroundImage(ui::imageNamed("bg-addbutton-highlighted"), ui::ControlStateHighlighted);
    button->setImage(ui::imageNamed("back"), ui::ControlStateNormal);
    button->setAccessibilityLabel("back");
    button->addTarget(
        this, fnd::bindWeak(this, [](HVMapViewController& self, ui::Control&) { self.goToGlobalMap(); }),
        ui::ControlEventTouchUpInside);
    mainView()->contentView()->addSubview(button);
    globalMapButton_ = button;
}

void HVMapViewController::updateGeolocationButton() {
    if (geolocButton_) {
        geolocButton_->removeFromSuperview();
        geolocButton_.reset();
    }
    // Without a geographic frame a position cannot be placed on the plan, so the map gets no
    // button.
    if (!currentMap_->latLonBox())
        return;
    auto background = ui::imageNamed("bg-addbutton");
    const gfx::Size size = background ? background->size() : gfx::Size{44, 44};
    // A provisional place: 88 under a global-map button 44 high, 44 without one. updateViewFrames
    // later stacks both below the bar.
    const double top = 44 + (globalMapButton_ ? globalMapButton_->bounds().height() : 0);
    auto button = ui::Button::make(ui::ButtonType::Custom);
    button->setFrame({0, top, size.width, size.height});
    button->setBackgroundImage(background, ui::ControlStateNormal);
    button->setBackgroundImage(ui::imageNamed("bg-addbutton-highlighted"), ui::ControlStateHighlighted);
    std::weak_ptr<HVMapViewController> weak = weakMe();
    button->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->switchGeolocMode();
        },
        ui::ControlEventTouchUpInside);
    mainView()->contentView()->addSubview(button);
    geolocButton_ = button;
}

void HVMapViewController::updateMapOptions() {
    removeOption(*options.customOptions(), mapsOption_);
    mapsOption_.reset();
    // A single map leaves nothing to choose, so the group exists from two maps on.
    if (maps_.size() < 2)
        return;
    auto running = event();
    auto group = std::make_shared<HVOptionGroup>(running ? running->nameForModuleWithName("map") : std::string());
    // Stays empty if no shared_ptr owns the controller yet, in which case the options' blocks do
    // nothing.
    std::weak_ptr<HVMapViewController> weak;
    if (auto owner = weak_from_this().lock())
        weak = std::static_pointer_cast<HVMapViewController>(owner);
    for (const auto& map : maps_) {
        auto option = std::make_shared<HVOptionExclusive>(
            map->title(), nullptr,
            [weak](const HVOptionParameter& parameter) {
                if (auto self = weak.lock())
                    self->setCurrentMap(parameter.object<HVMap>());
            },
            HVOptionParameter(map));
        if (map == currentMap_)
            option->setSelected(true);
        group->addOption(option);
    }
    // A second pass, so that each option receives the list of its group once it is complete.
    for (const auto& option : *group->options())
        if (auto exclusive = std::dynamic_pointer_cast<HVOptionExclusive>(option))
            exclusive->setOptions(group->options());
    options.customOptions()->options().push_back(group);
    mapsOption_ = group;
}

// The option's state is what gets flipped, then copied to the view and to the defaults, where
// stored3DChoice finds it for the next map. The scene is not displayed anew.
void HVMapViewController::switch3d() {
    if (!mode3DOption_)
        return;
    const bool mode3D = !mode3DOption_->isSelected();
    mode3DOption_->setSelected(mode3D);
    if (auto view = mapGLView())
        view->setMode3D(mode3D);
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setBool(mode3D, k3DModeEnabledKey);
    defaults.synchronize();
}

void HVMapViewController::goToGlobalMap() {
    if (!mapModule_ || mapModule_->global().isNull())
        return;
    // The global map is looked up among the event's items, not in maps_, and is not added there;
    // if it is not found, the current map stays.
    auto global = std::dynamic_pointer_cast<HVMap>(services()->itemOfType("HVMap", mapModule_->globalValue()));
    if (global)
        setCurrentMap(global);
}

void HVMapViewController::updateViewFrames() {
    auto main = mainView();
    if (!main)
        return;
    // Below the bars that the map runs under: the menu's area starts 44 points above the top guide, so that
    // its button and the map buttons sit just below the bar.
    const gfx::Rect c = main->contentView()->bounds();
    // With a 320 by 568 content, t = 64 and b = 0, the area starts at y = 20 and is 548 high. The
    // first map button then sits at 20 + 44 + 10 = 74, ten points under the bar, and a second one
    // below a 44-point button at 118.
    const double t = topLayoutGuideLength(), b = bottomLayoutGuideLength();
    const gfx::Rect area{c.x(), c.y() + t - 44, c.width(), c.height() - (t - 44) - b};
    if (poisMenu_) {
        poisMenu_->setFrame(area);
        const double half = poisMenu_->image() ? poisMenu_->image()->size().width / 2 : 22;
        // The start point is the centre of the menu's button, within the area. For a 44-point
        // image in the area above it is (288, 76), which puts the button's top at 74 on screen,
        // level with the first map button.
        poisMenu_->setStartPoint({area.width() - half - kMapButtonsMargin, half + 44 + kMapButtonsMargin});
    }
    updateMapInsets();
    // The global-map button, then the geolocation button under it, both clear of the bar.
    double top = area.y() + 44 + kMapButtonsMargin;
    for (const auto& button : {globalMapButton_, geolocButton_}) {
        if (!button)
            continue;
        button->setFrame(
            {area.x() + kMapButtonsMargin, top, button->bounds().width(), button->bounds().height()});
        top += button->bounds().height();
    }
}

// Moves the pin onto the user's dot while the dot is shown, and back to kioskPlace_ when
// geolocation is off or the dot is hidden. The comparison spares a removal and an addition when
// the pin already stands there.
void HVMapViewController::placeKioskPin() {
    auto view = mapGLView();
    if (!view || !kioskPin_ || !view->sceneBuilt())
        return;
    const auto& dot = view->userPositionGL();
    const bool onDot = view->geolocMode() != 0 && dot && !dot->hidden();
    const gfx::Point at =
        onDot ? gfx::Point{view->userPositionMap().x, view->userPositionMap().y} : kioskPlace_;
    if (at == kioskPin_->position())
        return;
    // The pin is out of the view while its position changes, and goes back in at the new place.
    view->removePin(kioskPin_);
    kioskPin_->setPosition(at);
    view->addPin(kioskPin_);
}

void HVMapViewController::updateMapInsets() {
    auto view = mapGLView();
    auto main = mainView();
    if (!view || !main)
        return;
    // A route panel that is detached or fully transparent covers nothing, so it does not count.
    const bool panel = pathView_ && pathView_->superview() && pathView_->alpha() > 0;
    // Only the overlap counts: a guide of 64 over a view starting at 0 gives 64, over a view
    // starting at 64 gives 0. Likewise a view ending at 568 with the panel at 398 has 170 points
    // covered below.
    const double top = std::max(0.0, topLayoutGuideLength() - view->frame().y());
    const double bottom = panel ? std::max(0.0, view->frame().maxY() - pathView_->frame().y()) : 0;
    view->camera().setVisibleInsets({top, 0, bottom, 0});
}

void HVMapViewController::viewWillAppear(bool animated) {
    HVViewController::viewWillAppear(animated);
    // The map runs under the bar, which is why its length is counted in the insets and in the
    // buttons' places.
    if (auto nav = navController())
        nav->navigationBar().setTranslucent(true);
    if (displayLink_)
        displayLink_->setPaused(false);
}

void HVMapViewController::viewDidDisappear(bool animated) {
    HVViewController::viewDidDisappear(animated);
    // Paused and not invalidated, so drawing resumes in viewWillAppear without a rebuild, and a
    // change of map still finds a link to fade from.
    if (displayLink_)
        displayLink_->setPaused(true);
}

// The guides and bounds may change with each layout, so the buttons, the menu and the camera's
// insets are worked out again from them.
void HVMapViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    updateViewFrames();
}
