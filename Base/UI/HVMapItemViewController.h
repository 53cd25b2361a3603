// The card of an item with places on the event's indoor maps: it finds the distinct maps the item lies on,
// offers to locate the item from an entry of the options panel and from a row of the top section (which, with
// several maps, folds out one row per map), and opens the map screen with a pin per place of the item.
// An item without places behaves as a plain card.
#pragma once

#include "Base/UI/HVCardViewController.h"
#include "Platform/Store/ObjectID.h"

#include <memory>
#include <vector>

class HVMap;
class HVMapLocation;

class HVMapItemViewController : public HVCardViewController {
public:
    HVMapItemViewController();
    ~HVMapItemViewController() override;

    std::string cardClassName() const override { return "HVMapItemViewController"; }

    // The base's item, then its places, their maps and the locate entry of the options panel.
    void setItem(std::shared_ptr<store::Object> item) override;
    // The base's card, then the locate row at the end of the top section.
    void viewDidLoad() override;

    // The item's places (none when the item has no places relationship).
    const std::vector<std::shared_ptr<HVMapLocation>>& locations() const { return locations_; }
    // The distinct maps of those places, by order then title.
    const std::vector<std::shared_ptr<HVMap>>& maps() const { return maps_; }
    // The per-map rows shown under the locate row; empty while folded.
    const std::vector<std::shared_ptr<HVTableViewRow>>& mapRows() const { return mapRows_; }
    bool areLocationsExpanded() const { return locationsExpanded_; }

    // A new map screen (not yet shown) with a pin per place of the item and that map current; none without a
    // map screen. Every way of locating the item goes through it.
    virtual std::shared_ptr<HVViewController> mapViewControllerForMap(const std::shared_ptr<HVMap>& map);
    // Pushes the map screen of that map from this card.
    void locateOnMap(const std::shared_ptr<HVMap>& map);
    // The tap on the locate row: the map screen of the one map, or the per-map rows folded out or back.
    std::shared_ptr<ui::ViewController> locateRowTapped();

private:
    // The map of that identifier in the event's store, or none.
    std::shared_ptr<HVMap> mapWithId(std::int64_t mapId) const;
    // The map again from its object identifier: none once an update removed it.
    std::shared_ptr<HVMap> currentMap(const store::ObjectID& mapId) const;
    void toggleLocations();

    std::vector<std::shared_ptr<HVMapLocation>> locations_;
    std::vector<std::shared_ptr<HVMap>> maps_;
    std::vector<std::shared_ptr<HVTableViewRow>> mapRows_;
    std::weak_ptr<HVTableViewRow> locateRow_;
    bool locationsExpanded_ = false;
};
