// The map screen: one of the event's floor plans in the map view, a chooser among the screen's maps, the 3D
// switch (the choice is kept for every map and later screens), the kiosk pin, the pins other screens hand
// over, a button back to the global map, and the render loop that drives the view.
#pragma once

#include "Base/UI/HVViewController.h"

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
class HVExhibitorLocation;
class HVOption;
class HVOptionGroup;
class FanloMenuItem;
namespace ui {
class Button;
class DisplayLink;
} // namespace ui

class HVMapViewController : public HVViewController {
public:
    // The user's last 3D choice, shared by every map; absent until the user first switches 3D.
    static constexpr const char* k3DModeEnabledKey = "HVMapViewController3DModeEnabledKey";
    // The analytics subsite of the map pages.
    static constexpr std::uint64_t kXitiSubsite = 6;
    // How long the old map fades out over the new one.
    static constexpr double kCrossfadeDuration = 1.0;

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

    void viewDidLoad() override;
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

    // What the map view reports; the route workflow and the waypoint card answer them.
    virtual void didSelectBoothGL(const std::shared_ptr<HVMapBoothGL>& booth) { (void)booth; }
    virtual void didSelectPinGL(const std::shared_ptr<HVMapPinGL>& pin) { (void)pin; }
    virtual void didSelectPOIGL(const std::shared_ptr<HVMapPOIGL>& poi) { (void)poi; }
    virtual void didSelectExhibitorLocation(const std::shared_ptr<HVExhibitorLocation>& location) {
        (void)location;
    }
    virtual void didClearSelection() {}
    virtual void didAddPOIsMenu(const std::vector<std::shared_ptr<FanloMenuItem>>& items) { (void)items; }
    virtual void didGeolocPan() {}
    virtual void didGeolocRotation() {}

private:
    void installSelectionBlocks(HVMapGLView& view);
    // The second half of showMap, run on the main queue.
    void displayStep(bool crossfade);
    void crossfadeFromCurrentFrame(HVMapGLView& view);
    void updateGlobalMapButton();
    bool stored3DChoice(const HVMap& map) const;

    std::shared_ptr<HVMap> currentMap_;
    std::vector<std::shared_ptr<HVMap>> maps_;
    std::map<std::int64_t, std::vector<std::shared_ptr<HVMapPin>>> pins_;
    std::shared_ptr<HVMapModule> mapModule_;
    std::weak_ptr<HVMapGLView> mapGLView_;
    std::shared_ptr<ui::DisplayLink> displayLink_;
    std::shared_ptr<HVOptionGroup> mapsOption_;
    std::shared_ptr<HVOption> mode3DOption_;
    std::shared_ptr<ui::Button> globalMapButton_;
    std::weak_ptr<ui::View> crossfadeView_;
    std::shared_ptr<HVFileLoader> fileLoader_;
};
