// How to reach the venue: the "info" module's access text beside a map of the venue, side by side in
// landscape and one above the other in portrait. The map goes full screen, where two controls unfold at its
// bottom: one aims it at the venue, the user or both, the other chooses the map's type.
#pragma once

#include "Base/UI/HVViewController.h"
#include "Platform/UI/MapView.h"
#include "Platform/UI/WebView.h"

#include <memory>
#include <string>

class HVInfoModule;
class HVSplitView;

namespace ui {
class Button;
class SegmentedControl;
}

// The venue's pin: a plain annotation.
class MKAnnotationPoint : public ui::MapAnnotation {
public:
    std::string titleText;
    std::string subtitleText;
    ui::Coordinate place;
    ui::Coordinate coordinate() const override { return place; }
    std::string title() const override { return titleText; }
    std::string subtitle() const override { return subtitleText; }
};

class HVAccessViewController : public HVViewController, public ui::WebViewDelegate, public ui::MapViewDelegate {
public:
    enum MapTarget { TargetVenue = 0, TargetUser = 1, TargetBoth = 2 };
    static constexpr double regionMetres = 1000;

    HVAccessViewController();

    const std::shared_ptr<HVInfoModule>& infoModule() const { return infoModule_; }
    const std::shared_ptr<MKAnnotationPoint>& annotationPoint() const { return annotationPoint_; }
    std::shared_ptr<HVSplitView> splitView() const { return splitView_.lock(); }
    std::shared_ptr<ui::WebView> webView() const { return webView_.lock(); }
    std::shared_ptr<ui::MapView> mkMapView() const { return mkMapView_.lock(); }
    std::shared_ptr<ui::Button> mapZoomButton() const { return mapZoomButton_.lock(); }
    std::shared_ptr<ui::SegmentedControl> mapTargetButton() const { return mapTargetButton_.lock(); }
    std::shared_ptr<ui::SegmentedControl> mapTypeButton() const { return mapTypeButton_.lock(); }
    // The views that fold and unfold the two controls (their layers turn them edge-on), keyed
    // "mapTargetButtonAnim" and "mapTypeButtonAnim" while they move.
    std::shared_ptr<ui::View> mapTargetFold() const { return mapTargetFold_.lock(); }
    std::shared_ptr<ui::View> mapTypeFold() const { return mapTypeFold_.lock(); }
    // Whether the map fills the split view.
    bool isMapFullScreen() const;

    void zoomClicked();
    void changeMapTarget(ui::Control& sender);
    void changeMapType(ui::Control& sender);
    void changeMapTargetForIndex(int index);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void willRotateToInterfaceOrientation(ui::Orientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(ui::Orientation from) override;

    std::shared_ptr<ui::AnnotationView> viewForAnnotation(ui::MapView& map,
                                                          const std::shared_ptr<ui::MapAnnotation>& annotation) override;
    void didUpdateUserLocation(ui::MapView& map, const ui::MapUserLocation& location) override;
    bool shouldStartLoadWithRequest(ui::WebView& webView, const std::string& url,
                                    ui::WebViewNavigationType type) override;

private:
    void switchMapZoomButton(bool fullScreen);
    std::shared_ptr<ui::View> foldedControl(const std::shared_ptr<ui::SegmentedControl>& control, const ui::Rect& frame,
                                            unsigned autoresizing);

    std::shared_ptr<HVInfoModule> infoModule_;
    std::shared_ptr<MKAnnotationPoint> annotationPoint_;
    std::weak_ptr<HVSplitView> splitView_;
    std::weak_ptr<ui::WebView> webView_;
    std::weak_ptr<ui::MapView> mkMapView_;
    std::weak_ptr<ui::Button> mapZoomButton_;
    std::weak_ptr<ui::SegmentedControl> mapTargetButton_, mapTypeButton_;
    std::weak_ptr<ui::View> mapTargetFold_, mapTypeFold_;
};
