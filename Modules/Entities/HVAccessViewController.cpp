/*
 * Shows how to reach the event's venue: the info module's access text in a web view and a map with
 * the venue pinned, side by side or stacked in a split view. viewDidLoad builds both parts, each
 * only when its data exists, so later methods fetch the views through accessors and stop when one
 * is missing. A tap on the zoom button enlarges the map and unfolds two segmented controls, one
 * for what the map frames and one for its type. Framing runs through changeMapTargetForIndex,
 * called on load, on a segment change and on each new user position.
 */
#include "Modules/Entities/HVAccessViewController.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVInfoModule.h"
#include "Base/UI/HVMainView.h"
#include "Base/UI/SmallControls.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Modules/Entities/HVContentLinkRule.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Controls.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double accessControlHeight = 32;
// Measured from the map's bottom to the top of a control: with a height of 32, a gap of 60 - 32 =
// 28 stays below it.
constexpr double accessControlsFromBottom = 60;

// The perspective, turned by the angle about the x axis: a quarter turn stands the control edge-on.
gfx::Transform3D foldTransform(double angle) {
    gfx::Transform3D perspective;
    // Sets the depth of the perspective, as -1/200. It shows only while the control is turned; at
    // angle 0 the control lies flat and keeps its size.
    perspective.m34 = -0.005;
    return perspective.rotated(angle, 1, 0, 0);
}

// Builds one segment per image, in the order given. That order is a contract: changeMapType and
// changeMapTargetForIndex choose by the segment's index, so moving an image here without changing
// them pairs it with another action.
std::shared_ptr<ui::SegmentedControl> accessSegments(std::initializer_list<const char*> images) {
    auto control = std::make_shared<ui::SegmentedControl>();
    int index = 0;
    for (const char* name : images) {
        control->insertSegment("", index);
        control->setImage(imageNamed(name), index);
        ++index;
    }
    control->setTintColor(gfx::Color::rgb(0.25, 0.25, 0.25));
    control->setBackgroundColor(gfx::Color::rgb(0.25, 0.25, 0.25).withAlpha(0.5));
    control->layer().setCornerRadius(4);
    // The first segment matches the state after loading, when the map is framed on the venue.
    control->setSelectedSegmentIndex(0);
    control->setAlpha(0.9);
    return control;
}

} // namespace

HVAccessViewController::HVAccessViewController() {
    // Without a running event, or when its "info" module is of another class, infoModule_ stays
    // null: the tab gets no title here and viewDidLoad adds no web view.
    if (auto running = event())
        infoModule_ = std::dynamic_pointer_cast<HVInfoModule>(running->moduleWithName("info"));
    if (infoModule_) {
        setModule(infoModule_);
        tabBarItem().title = infoModule_->accessname();
    }
    tabBarItem().image = imageNamed("navigation");
    tabBarItem().tag = 0;
    setPanelWidth(1.0);
}

void HVAccessViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    auto main = mainView();
    auto running = event();
    if (!main)
        return;
    auto content = main->contentView();
    auto split = std::make_shared<HVSplitView>(content->bounds());
    split->setVerticalSplit(ui::isLandscape(ui::Screen::main().orientation()));
    content->addSubview(split);
    splitView_ = split;

    if (infoModule_ && isNotEmpty(infoModule_->access())) {
        auto web = contentWebView(*this, split->bounds(), infoModule_->access());
        split->addSubview(web);
        webView_ = web;
    }

    // A zero in either coordinate counts as no location. Then there is no map, pin, zoom button or
    // segmented control, and the methods that need them return early.
    if (running && running->lattitudeValue() != 0 && running->longitudeValue() != 0) {
        auto map = std::make_shared<ui::MapView>(split->bounds());
        // shared_from_this needs the screen to be owned by a shared_ptr already, which rules out
        // doing this in the constructor.
        map->setDelegate(std::dynamic_pointer_cast<ui::MapViewDelegate>(shared_from_this()));
        map->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        split->addSubview(map);
        // Must be set before the foldedControl calls below, which find the map through mkMapView()
        // and would otherwise leave their folds out of it.
        mkMapView_ = map;

        annotationPoint_ = std::make_shared<MKAnnotationPoint>();
        annotationPoint_->place = {running->lattitudeValue(), running->longitudeValue()};
        annotationPoint_->titleText = running->venue();
        annotationPoint_->subtitleText = running->address() + " " + running->city();
        map->addAnnotation(annotationPoint_);
        map->selectAnnotation(annotationPoint_, false);

        auto zoom = ui::Button::make(ui::ButtonType::Custom);
        zoom->setFrame({8, 8, 32, 32});
        zoom->setAutoresizingMask(ui::Autoresizing::FlexibleRightMargin | ui::Autoresizing::FlexibleBottomMargin);
        zoom->setBackgroundColor(gfx::Color::rgb(0.25, 0.25, 0.25).withAlpha(0.9));
        zoom->layer().setCornerRadius(4);
        zoom->setImage(imageNamed("enter-fullscreen"));
        zoom->setAccessibilityIdentifier("fullscreen");
        zoom->addTarget(
            this,
            fnd::bindWeak(this, [](HVAccessViewController& screen, ui::Control&) { screen.zoomClicked(); }),
            ui::ControlEventTouchUpInside);
        map->addSubview(zoom);
        mapZoomButton_ = zoom;

        double height = map->bounds().height(), width = map->bounds().width();
        auto target = accessSegments({"flag", "location-target", "signpost"});
        target->setAccessibilityIdentifier("mapTarget");
        target->addTarget(this, fnd::bindWeak(this, &HVAccessViewController::changeMapTarget),
                          ui::ControlEventValueChanged);
        // The target control takes its natural width at the left, while the type control fills the
        // right half less a margin of 8. On a map 320 wide the latter starts at 160, is 152 wide
        // and ends at 312.
        double natural = target->sizeThatFits({0, accessControlHeight}).width;
        mapTargetFold_ = foldedControl(target, {8, height - accessControlsFromBottom, natural, accessControlHeight},
                                       ui::Autoresizing::FlexibleRightMargin | ui::Autoresizing::FlexibleTopMargin);
        mapTargetButton_ = target;

        auto type = accessSegments({"map", "globe", "hybrid"});
        type->setAccessibilityIdentifier("mapType");
        type->addTarget(this, fnd::bindWeak(this, &HVAccessViewController::changeMapType),
                        ui::ControlEventValueChanged);
        mapTypeFold_ = foldedControl(type, {width / 2, height - accessControlsFromBottom, width / 2 - 8, accessControlHeight},
                                     ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleTopMargin);
        mapTypeButton_ = type;
    }

    // Gives the map its first region; without a map the call returns at once.
    changeMapTargetForIndex(TargetVenue);
}

// Wraps the control in a view whose sublayer transform turns the control but not the wrapper. The
// anchor at the middle of the bottom edge makes that edge the hinge, and the starting quarter turn
// leaves the control edge-on, so it can't be seen until zoomClicked turns it up.
std::shared_ptr<ui::View> HVAccessViewController::foldedControl(const std::shared_ptr<ui::SegmentedControl>& control,
                                                                const ui::Rect& frame, unsigned autoresizing) {
    auto fold = std::make_shared<ui::View>(frame);
    fold->setAutoresizingMask(autoresizing);
    fold->layer().setSublayerTransformAnchor({0.5, 1});
    fold->layer().setSublayerTransform(foldTransform(std::numbers::pi / 2));
    control->setFrame({0, 0, frame.width(), frame.height()});
    control->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    fold->addSubview(control);
    if (auto map = mkMapView())
        map->addSubview(fold);
    return fold;
}

bool HVAccessViewController::isMapFullScreen() const {
    auto split = splitView();
    auto map = mkMapView();
    return split && map && split->zoomedView() == map;
}

// Switches the map between its place in the split and full size, and moves the button's icon and
// both folds along with it.
void HVAccessViewController::zoomClicked() {
    auto split = splitView();
    auto map = mkMapView();
    auto button = mapZoomButton();
    if (!split || !map)
        return;
    split->zoomSubview(map, 0.3);
    // Read after zoomSubview, so it tells the state the map is moving to; everything below depends
    // on that order.
    bool full = isMapFullScreen();
    if (button) {
        // Fades the button to half, swaps the icon at the dimmest point, then fades back in
        // switchMapZoomButton. The two steps of 0.15 add up to the 0.3 of the unfolding.
        ui::View::animate(
            0.15, [button] { button->setAlpha(0.5); },
            fnd::bindWeak(
                this, [full](HVAccessViewController& screen, bool) { screen.switchMapZoomButton(full); }));
    }
    for (auto [fold, key] : {std::pair{mapTargetFold(), "mapTargetButtonAnim"}, {mapTypeFold(), "mapTypeButtonAnim"}}) {
        if (!fold)
            continue;
        // The layer keeps the state it moves to, so that taps reach the controls once they stand.
        fold->layer().setSublayerTransform(foldTransform(full ? 0 : std::numbers::pi / 2));
        auto unfold = std::make_shared<ui::BasicAnimation>("sublayerTransform.rotation.x");
        // Going to full screen turns from a quarter turn to 0, coming back from 0 to a quarter
        // turn. The end value equals the angle just set on the layer, so the control doesn't jump
        // when the animation ends.
        unfold->fromValue = full ? std::numbers::pi / 2 : 0.0;
        unfold->toValue = full ? 0.0 : std::numbers::pi / 2;
        unfold->duration = 0.3;
        unfold->timingFunction = ui::TimingFunction::easeInEaseOut();
        unfold->repeatCount = 0;
        unfold->removedOnCompletion = false;
        unfold->fillMode = ui::FillMode::Both;
        fold->layer().addAnimation(unfold, key);
    }
    // Controls that are folding away are disabled along with the turn, and enabled again when the
    // map next goes to full screen.
    for (const auto& control : {mapTargetButton(), mapTypeButton()})
        if (control)
            control->setEnabled(full);
}

void HVAccessViewController::switchMapZoomButton(bool fullScreen) {
    auto button = mapZoomButton();
    if (!button)
        return;
    // The icon shows what the next tap will do, not the present state.
    button->setImage(imageNamed(fullScreen ? "exit-fullscreen" : "enter-fullscreen"));
    ui::View::animate(0.15, [button] { button->setAlpha(1); });
}

void HVAccessViewController::changeMapTarget(ui::Control& sender) {
    if (auto control = dynamic_cast<ui::SegmentedControl*>(&sender))
        changeMapTargetForIndex(control->selectedSegmentIndex());
}

void HVAccessViewController::changeMapType(ui::Control& sender) {
    auto control = dynamic_cast<ui::SegmentedControl*>(&sender);
    auto map = mkMapView();
    if (!control || !map)
        return;
    switch (control->selectedSegmentIndex()) {
    case 0:
        map->setMapType(ui::MapType::Standard);
        break;
    case 1:
        map->setMapType(ui::MapType::Satellite);
        break;
    case 2:
        map->setMapType(ui::MapType::Hybrid);
        break;
    // Any index outside 0 to 2, such as when no segment is selected, leaves the map type as it
    // was.
    default:
        break;
    }
}

// Frames the venue, the user or both. It needs the map and the pin, which viewDidLoad makes
// together, and can be called repeatedly with the same index.
void HVAccessViewController::changeMapTargetForIndex(int index) {
    auto map = mkMapView();
    if (!map || !annotationPoint_)
        return;
    const ui::Coordinate venue = annotationPoint_->coordinate();
    switch (index) {
    case TargetVenue:
        // The venue's position is already known, so the user's location is switched off while only
        // the venue is framed.
        map->setShowsUserLocation(false);
        map->setRegion(ui::regionMakeWithDistance(venue, regionMetres, regionMetres), true);
        return;
    case TargetUser:
    case TargetBoth: {
        // Switched on before the position is read. On the first request there may be none yet: the
        // method then returns with the region unchanged, and didUpdateUserLocation calls it again
        // once a position arrives.
        map->setShowsUserLocation(true);
        const auto& user = map->userLocation()->location();
        if (!user)
            return;
        double latitudeSpan = std::abs(venue.latitude - user->latitude);
        double longitudeSpan = std::abs(venue.longitude - user->longitude);
        // A user at the venue would give a region without extent: the venue's own region then.
        if (index == TargetUser || (latitudeSpan == 0 && longitudeSpan == 0)) {
            map->setRegion(ui::regionMakeWithDistance(index == TargetUser ? *user : venue, regionMetres, regionMetres),
                           true);
            return;
        }
        // Centres on the midpoint, with the distances as spans, so both points lie on the region's
        // edge. A venue at 48.0, 2.0 and a user at 48.2, 2.6 give the centre 48.1, 2.3 and spans
        // of 0.2 and 0.6.
        map->setRegion({{(venue.latitude + user->latitude) / 2, (venue.longitude + user->longitude) / 2},
                        {latitudeSpan, longitudeSpan}},
                       true);
        return;
    }
    default:
        return;
    }
}

void HVAccessViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    auto main = mainView();
    auto split = splitView();
    if (!main || !split)
        return;
    ui::EdgeInsets insets = optimalContentInsets(*this);
    ui::EdgeInsets ads = main->advertisementInsets();
    double top = insets.top + ads.top;
    // Fits the split between the bars and the advertisements. With a height of 568, insets of 64
    // and 49 and an advertisement of 50 at the bottom, it starts at 64 and is 568 - 64 - 99 = 405
    // high.
    split->setFrame({0, top, main->bounds().width(), main->bounds().height() - top - (insets.bottom + ads.bottom)});
}

void HVAccessViewController::willRotateToInterfaceOrientation(ui::Orientation orientation, double duration) {
    HVViewController::willRotateToInterfaceOrientation(orientation, duration);
    // Uses the orientation being turned to, by the same rule as viewDidLoad: landscape gives a
    // vertical split.
    if (auto split = splitView())
        split->setVerticalSplit(ui::isLandscape(orientation));
}

void HVAccessViewController::didRotateFromInterfaceOrientation(ui::Orientation from) {
    HVViewController::didRotateFromInterfaceOrientation(from);
    // Asks for another layout pass, so that viewDidLayoutSubviews computes the split's frame from
    // the insets that hold after the turn.
    if (isViewLoaded())
        view()->setNeedsLayout();
}

std::shared_ptr<ui::AnnotationView>
HVAccessViewController::viewForAnnotation(ui::MapView& map, const std::shared_ptr<ui::MapAnnotation>& annotation) {
    // The user's own position gets no pin from this screen, which keeps it distinct from the red
    // venue pin.
    if (std::dynamic_pointer_cast<ui::MapUserLocation>(annotation))
        return nullptr;
    if (auto reused = map.dequeueReusableAnnotationView("EventAnnotationPoint")) {
        // Only the annotation changes on a reused view: colour, drop and callout were set when it
        // was made below under the same identifier.
        reused->setAnnotation(annotation);
        return reused;
    }
    auto pin = std::make_shared<ui::PinAnnotationView>(annotation, "EventAnnotationPoint");
    pin->setPinColor(ui::PinColor::Red);
    pin->setAnimatesDrop(true);
    pin->setCanShowCallout(true);
    return pin;
}

// Applies the selected target again, which completes a choice made before the position was known
// and keeps the region in step as the user moves.
void HVAccessViewController::didUpdateUserLocation(ui::MapView&, const ui::MapUserLocation&) {
    if (auto target = mapTargetButton())
        changeMapTargetForIndex(target->selectedSegmentIndex());
}

bool HVAccessViewController::shouldStartLoadWithRequest(ui::WebView&, const std::string& url,
                                                        ui::WebViewNavigationType type) {
    // Leaves the decision to the helper that belongs with contentWebView, which made the web view.
    return contentWebViewShouldStartLoad(*this, url, type);
}
