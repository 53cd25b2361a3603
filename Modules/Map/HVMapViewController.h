// The map screen: one of the event's floor plans in the map view, a chooser among the screen's maps, the 3D
// switch (the choice is kept for every map and later screens), the kiosk pin, the pins other screens hand
// over, a button back to the global map, and the render loop that drives the view. It also hosts the route
// workflow (the card of a selected booth or point of interest, the route panel and options, the flags that
// lead from map to map, the points-of-interest menu) and geolocation (the user's position and heading,
// changing map as the user walks onto another one).
#pragma once

#include "Base/UI/HVViewController.h"
#include "Modules/Map/FanloMenu.h"
#include "Platform/Device/Location.h"
#include "Platform/Graphics/Transform3D.h"
#include "Platform/Store/Object.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/TableView.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class HVFileLoader;
class HVMap;
class HVMapBoothGL;
class HVMapGLView;
class HVMapModule;
class HVMapPOIGL;
class HVMapPin;
class HVMapPinGL;
class HVMapWaypointGLProtocol;
class HVMapWaypointProtocol;
class HVMapWaypointView;
class HVExhibitor;
class HVExhibitorLocation;
class HVMapPOI;
class HVVisit;
class HVVisitModule;
class HVOption;
class HVOptionGroup;
class FanloMenuItem;
namespace ui {
class BarButtonItem;
class Button;
class DisplayLink;
} // namespace ui

class HVMapViewController : public HVViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public ui::ActionSheetDelegate,
                            public FanloMenuDelegate,
                            public device::LocationManagerDelegate {
public:
    // The user's last 3D choice, shared by every map; absent until the user first switches 3D.
    static constexpr const char* k3DModeEnabledKey = "HVMapViewController3DModeEnabledKey";
    // The analytics subsite of the map pages.
    static constexpr std::uint64_t kXitiSubsite = 6;
    // How long the old map fades out over the new one.
    static constexpr double kCrossfadeDuration = 1.0;
    // The card's height without rows, with and without path finding; at most this many rows count in its
    // height; the route panel's height; how long every flip of a panel lasts.
    static constexpr double kWaypointViewHeightPF = 76;
    static constexpr double kWaypointViewHeightNoPF = 34;
    static constexpr double kWaypointViewMaxRows = 4.5;
    static constexpr double kPathViewHeight = 170;
    // Room between the map's round buttons and the screen's edges and bar: the points-of-interest menu's
    // button turns by an eighth of a turn when the menu opens, and its items fly out past their places.
    static constexpr double kMapButtonsMargin = 10;
    static constexpr double kFlipDuration = 0.4;

    HVMapViewController();
    ~HVMapViewController() override;

    // Maps the screen may show, without duplicates, by ascending order; may be given before or after the
    // view loads.
    void addMap(const std::shared_ptr<HVMap>& map);
    // Adds the map, then the pin to the pins of that map (shown from the map's next display).
    void addMapPin(const std::shared_ptr<HVMapPin>& pin, const std::shared_ptr<HVMap>& map);
    const std::vector<std::shared_ptr<HVMap>>& maps() const { return maps_; }
    std::vector<std::shared_ptr<HVMapPin>> pinsOfMap(const HVMap& map) const;

    const std::shared_ptr<HVMap>& currentMap() const { return currentMap_; }
    // Shows the map when it differs from the current one and sends its analytics page; before the view
    // loads it only records the map and sends the page.
    void setCurrentMap(const std::shared_ptr<HVMap>& map);
    // Rebuilds the whole display for the current map; the map itself reaches the view on the next turn of
    // the main queue.
    void showMap();
    // The "3D" option's action.
    void switch3d();
    // The global-map button's action.
    void goToGlobalMap();
    // Rebuilds the map chooser of the options panel.
    void updateMapOptions();
    void updateViewFrames();
    // The kiosk's "You are here" stands on the visitor's position while the map shows it, else on the
    // kiosk: one place is named so, never two.
    void placeKioskPin();
    const std::shared_ptr<HVMapPin>& kioskPin() const { return kioskPin_; }
    // Tells the map view what lies over it: the bar above, the route panel below while it is open.
    void updateMapInsets();

    void viewDidLoad() override;
    void loadNavigationBarButtonItems() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    const std::shared_ptr<HVMapModule>& mapModule() const { return mapModule_; }
    std::shared_ptr<HVMapGLView> mapGLView() const { return mapGLView_.lock(); }
    const std::shared_ptr<ui::DisplayLink>& displayLink() const { return displayLink_; }
    const std::shared_ptr<HVOptionGroup>& mapsOption() const { return mapsOption_; }
    const std::shared_ptr<HVOption>& mode3DOption() const { return mode3DOption_; }
    const std::shared_ptr<ui::Button>& globalMapButton() const { return globalMapButton_; }
    // The image view of the old map while the crossfade runs.
    std::shared_ptr<ui::View> crossfadeView() const { return crossfadeView_.lock(); }
    // The map view's loader of plan tiles and images: the running event's files.
    const std::shared_ptr<HVFileLoader>& fileLoader();

    // What the map view reports: the route workflow and geolocation answer them.
    virtual void didSelectBoothGL(const std::shared_ptr<HVMapBoothGL>& booth);
    virtual void didSelectPinGL(const std::shared_ptr<HVMapPinGL>& pin);
    virtual void didSelectPOIGL(const std::shared_ptr<HVMapPOIGL>& poi);
    virtual void didSelectExhibitorLocation(const std::shared_ptr<HVExhibitorLocation>& location);
    virtual void didClearSelection();
    virtual void didAddPOIsMenu(const std::vector<std::shared_ptr<FanloMenuItem>>& items);
    virtual void didGeolocPan();
    virtual void didGeolocRotation();

    // The card of the selected booth or point of interest.
    const std::shared_ptr<HVMapWaypointGLProtocol>& waypointGL() const { return waypointGL_; }
    // The card variant in use while one is open (with path finding or without), and both variants.
    std::shared_ptr<HVMapWaypointView> waypointView() const { return waypointView_.lock(); }
    const std::shared_ptr<HVMapWaypointView>& waypointViewPF() const { return waypointViewPF_; }
    const std::shared_ptr<HVMapWaypointView>& waypointViewNoPF() const { return waypointViewNoPF_; }
    const std::vector<std::shared_ptr<HVExhibitor>>& exhibitors() const { return exhibitors_; }
    const std::vector<std::shared_ptr<HVMapPOI>>& linkedPOIs() const { return linkedPOIs_; }
    const std::shared_ptr<HVMapPin>& exhibitorPin() const { return exhibitorPin_; }
    const std::shared_ptr<HVMapPinGL>& selectedPinGL() const { return selectedPinGL_; }
    // The linked maps of the booth whose chooser is open.
    const std::optional<std::vector<std::int64_t>>& mapsIdsFromSelectedBooth() const {
        return mapsIdsFromSelectedBooth_;
    }
    const std::shared_ptr<ui::ActionSheet>& mapsSheet() const { return mapsSheet_; }
    // The route panel and its two buttons.
    const std::shared_ptr<ui::View>& pathView() const { return pathView_; }
    std::shared_ptr<ui::Button> pathViewStartButton() const { return pathViewStartButton_.lock(); }
    std::shared_ptr<ui::Button> pathViewDestButton() const { return pathViewDestButton_.lock(); }
    const std::shared_ptr<ui::BarButtonItem>& departureItem() const { return departureItem_; }
    const std::shared_ptr<ui::BarButtonItem>& clearPathItem() const { return clearPathItem_; }
    const std::shared_ptr<ui::BarButtonItem>& destinationItem() const { return destinationItem_; }
    const std::shared_ptr<ui::BarButtonItem>& clearPathItemInPathView() const {
        return clearPathItemInPathView_;
    }
    const std::shared_ptr<HVOption>& setStartOption() const { return setStartOption_; }
    const std::shared_ptr<HVOption>& setDestOption() const { return setDestOption_; }
    const std::shared_ptr<HVOption>& clearPathOption() const { return clearPathOption_; }
    const std::shared_ptr<FanloMenu>& poisMenu() const { return poisMenu_; }

    // Fills and sizes the card for waypointGL.
    void updateWaypointView();
    // Shows the card, or flips the open one over to the new selection.
    void openWaypointView(unsigned options);
    void closeWaypointView();
    // The card's waypoint becomes the route's start or destination; the card closes, the route panel opens.
    void defineStart();
    void defineDest();
    void clearPath();
    void updatePathView();
    void openPathView();
    void closePathView();
    // The route search for the start (mode 0) or the destination (mode 1).
    void editStart();
    void editDest();
    void setPathOptions();
    void updatePathOptions();
    // The route's flags on the shown map.
    void updatePath();
    // The card of the card's waypoint as a screen of its own (a tap on the card's title).
    void openWaypointCard();

    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void didDismissWithButtonIndex(ui::ActionSheet& sheet, int index) override;
    void fanloMenuDidSelectIndex(FanloMenu& menu, long index) override;
    void fanloMenuDidDeselectIndex(FanloMenu& menu, long index) override;

    // Geolocation: 0 off, 1 the position, 2 the position and the heading.
    std::uint64_t geolocMode() const { return geolocMode_; }
    void setGeolocMode(std::uint64_t mode);
    // The geolocation button's action: the next mode.
    void switchGeolocMode();
    void startGeoloc();
    void stopGeoloc();
    const std::shared_ptr<ui::Button>& geolocButton() const { return geolocButton_; }
    const std::shared_ptr<device::LocationManager>& locationManager() const { return locationManager_; }
    bool doNotResetGeolocMode() const { return doNotResetGeolocMode_; }
    // The name of the button image of a mode.
    static const char* geolocImageName(std::uint64_t mode);
    void didUpdateLocations(device::LocationManager& manager, const std::vector<device::Location>& locations) override;
    void didUpdateHeading(device::LocationManager& manager, const device::Heading& heading) override;
    // Shows the first other map of the screen whose frame holds the place, keeping geolocation on.
    bool changeMapIfInsideAnotherMapWithUserPosition(gfx::Point position, const device::Location& location);

private:
    std::shared_ptr<HVMapViewController> me();
    std::weak_ptr<HVMapViewController> weakMe();
    void makeRouteViews();
    void observeRoute();
    void routeDidChange(const std::string& key);
    void flipIn(const std::shared_ptr<ui::View>& panel, unsigned options);
    void flipOut(const std::shared_ptr<ui::View>& panel, unsigned options, std::function<void()> done);
    void selectWaypointGL(const std::shared_ptr<HVMapWaypointGLProtocol>& waypoint);
    void updateGeolocButton();
    // Made anew for every display of a map with a geographic frame, under the global-map button.
    void updateGeolocationButton();

    void installSelectionBlocks(HVMapGLView& view);
    // The second half of showMap, run on the main queue.
    void displayStep(bool crossfade);
    void crossfadeFromCurrentFrame(HVMapGLView& view);
    void updateGlobalMapButton();
    bool stored3DChoice(const HVMap& map) const;

    std::shared_ptr<HVMap> currentMap_;
    std::vector<std::shared_ptr<HVMap>> maps_;
    std::map<std::int64_t, std::vector<std::shared_ptr<HVMapPin>>> pins_;
    // The "You are here" pin of a map with a kiosk, and the kiosk's place.
    std::shared_ptr<HVMapPin> kioskPin_;
    gfx::Point kioskPlace_;
    std::shared_ptr<HVMapModule> mapModule_;
    std::weak_ptr<HVMapGLView> mapGLView_;
    std::shared_ptr<ui::DisplayLink> displayLink_;
    std::shared_ptr<HVOptionGroup> mapsOption_;
    std::shared_ptr<HVOption> mode3DOption_;
    std::shared_ptr<ui::Button> globalMapButton_;
    std::weak_ptr<ui::View> crossfadeView_;
    std::shared_ptr<HVFileLoader> fileLoader_;

    // Route workflow.
    std::shared_ptr<HVVisitModule> visitModule_;
    std::shared_ptr<HVVisit> visit_;
    std::vector<store::Observation> observations_;
    gfx::Transform3D transfo3D_;
    std::shared_ptr<HVMapWaypointGLProtocol> waypointGL_;
    std::weak_ptr<HVMapWaypointView> waypointView_;
    std::shared_ptr<HVMapWaypointView> waypointViewPF_, waypointViewNoPF_;
    std::vector<std::shared_ptr<HVExhibitor>> exhibitors_;
    std::vector<std::shared_ptr<HVMapPOI>> linkedPOIs_;
    std::shared_ptr<HVMapPin> exhibitorPin_;
    std::shared_ptr<HVMapPinGL> selectedPinGL_;
    std::optional<std::vector<std::int64_t>> mapsIdsFromSelectedBooth_;
    std::shared_ptr<ui::ActionSheet> mapsSheet_;
    std::shared_ptr<ui::View> pathView_;
    std::weak_ptr<ui::Button> pathViewStartButton_, pathViewDestButton_;
    std::shared_ptr<ui::BarButtonItem> departureItem_, clearPathItem_, destinationItem_,
        clearPathItemInPathView_;
    std::shared_ptr<HVOption> setStartOption_, setDestOption_, clearPathOption_;
    std::shared_ptr<FanloMenu> poisMenu_;

    // Geolocation.
    std::uint64_t geolocMode_ = 0;
    std::shared_ptr<device::LocationManager> locationManager_;
    bool doNotResetGeolocMode_ = false;
    std::shared_ptr<ui::Button> geolocButton_;
};
