/*
 * Adds "locate on map" to the card of an item that has map locations. Setting the item collects
 * its locations and their distinct maps and fills the options panel; loading the view then adds a
 * row to the top section, so the item has to be set first. With one map the row leads straight to
 * the map screen, with several it unfolds a row per map. Both the rows and the options entries
 * build that screen through mapViewControllerForMap, with pins for the item's locations.
 */
#include "Base/UI/HVMapItemViewController.h"

#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVExhibitor.h"
#include "Base/Model/HVMap.h"
#include "Base/Model/HVMapLocation.h"
#include "Base/UI/HVMapPin.h"
#include "Base/UI/HVMapScreenOpener.h"
#include "Base/UI/HVMediaPicturesViewController.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptionGroup.h"
#include "Base/UI/HVOptions.h"
#include "Base/UI/HVTableViewRow.h"
#include "Base/UI/HVTableViewSection.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/UI/NavigationController.h"

#include <algorithm>

namespace {

const gfx::Color mapItemGrey = gfx::Color::grey(2.0 / 3);

} // namespace

HVMapItemViewController::HVMapItemViewController() = default;
HVMapItemViewController::~HVMapItemViewController() = default;

std::shared_ptr<HVMap> HVMapItemViewController::mapWithId(std::int64_t mapId) const {
    return std::dynamic_pointer_cast<HVMap>(services()->itemOfType("HVMap", mapId));
}

// Looks the map up afresh in the store's context and gives none when it is gone or marked deleted.
// The menu entries and rows can outlive the map they were made for, so they come through here when
// chosen.
std::shared_ptr<HVMap> HVMapItemViewController::currentMap(const store::ObjectID& mapId) const {
    auto context = services()->managedObjectContext();
    if (!context)
        return nullptr;
    auto found = std::dynamic_pointer_cast<HVMap>(context->existingObjectWithID(mapId));
    return found && !found->isDeleted() ? found : nullptr;
}

void HVMapItemViewController::setItem(std::shared_ptr<store::Object> item) {
    // Setting the same item again must stop here, or its map entry would be added to the options a
    // second time.
    if (item == this->item())
        return;
    HVCardViewController::setItem(item);
    // Cleared before the check below, so an item without locations does not keep the maps of the
    // one before.
    locations_.clear();
    maps_.clear();
    if (!item || !itemAnswers("locations"))
        return;
    for (const auto& object : item->toMany("locations")) {
        auto place = std::dynamic_pointer_cast<HVMapLocation>(object);
        if (!place)
            continue;
        locations_.push_back(place);
        // Several locations may lie on one map, and each map is kept once: locations on maps 4, 7
        // and 4 give three locations but two maps. A location whose map is not found stays in the
        // list and is passed over when the pins are made.
        auto map = mapWithId(place->mapIdValue());
        if (map && std::find(maps_.begin(), maps_.end(), map) == maps_.end())
            maps_.push_back(map);
    }
    // Maps with equal order go by title, and full ties keep the order of the locations.
    std::stable_sort(maps_.begin(), maps_.end(), [](const auto& a, const auto& b) {
        if (a->orderValue() != b->orderValue())
            return a->orderValue() < b->orderValue();
        return a->title() < b->title();
    });
    if (maps_.empty())
        return;

    // The entries keep each map by its identifier and find it again when chosen.
    auto self = fnd::sharedSelf(this);
    auto entryFor = [&](const std::shared_ptr<HVMap>& map, std::string title, gfx::ImagePtr icon) {
        store::ObjectID mapId = map->objectID();
        return std::make_shared<HVOption>(
            std::move(title), std::move(icon),
            HVOptionAction::bind(self, [mapId](HVMapItemViewController& card) {
                if (auto found = card.currentMap(mapId))
                    card.locateOnMap(found);
            }),
            map);
    };
    // A single map becomes a direct entry under the general title; several become a group under
    // that title, with one entry named after each map.
    std::string title = fnd::localizedString("global_locate_on_map");
    if (maps_.size() == 1) {
        options.customOptions()->options().push_back(entryFor(maps_.front(), title, imageNamed("location")));
        return;
    }
    auto group = std::make_shared<HVOptionGroup>(title, imageNamed("location"));
    for (const auto& map : maps_)
        group->addOption(entryFor(map, map->title(), nullptr));
    options.customOptions()->options().push_back(group);
}

void HVMapItemViewController::viewDidLoad() {
    HVCardViewController::viewDidLoad();
    // Without maps there is nothing to locate, so the card gets no row.
    if (maps_.empty() || !topSection())
        return;
    auto row = std::make_shared<HVTableViewRow>(HVTableViewRowTypeText);
    row->setTitle(fnd::localizedString("global_locate_on_map"));
    row->setImage(blendWithColor(imageNamed("location"), mapItemGrey));
    // The row belongs to the card's own section, so its block holds the card weakly; a strong hold
    // would be a cycle that keeps both alive.
    auto weak = fnd::weakSelf(this);
    row->setBlock([weak]() -> std::shared_ptr<ui::ViewController> {
        auto self = weak.lock();
        return self ? self->locateRowTapped() : nullptr;
    });
    topSection()->rows.push_back(row);
    locateRow_ = row;
}

// With one map, returns its screen, or none if the map has gone. With several, it only folds or
// unfolds the map rows and returns no screen.
std::shared_ptr<ui::ViewController> HVMapItemViewController::locateRowTapped() {
    if (maps_.size() == 1) {
        if (auto map = currentMap(maps_.front()->objectID()))
            return mapViewControllerForMap(map);
        return nullptr;
    }
    toggleLocations();
    return nullptr;
}

void HVMapItemViewController::toggleLocations() {
    auto row = locateRow_.lock();
    auto top = topSection();
    if (!row || !top)
        return;
    // The row's place is searched for on each tap, since rows added or removed above it would make
    // a stored index wrong.
    auto sectionAt = std::find(sections().begin(), sections().end(), top);
    auto rowAt = std::find(top->rows.begin(), top->rows.end(), row);
    if (sectionAt == sections().end() || rowAt == top->rows.end())
        return;
    int section = static_cast<int>(sectionAt - sections().begin());
    int locate = static_cast<int>(rowAt - top->rows.begin());
    auto table = tableView();
    std::vector<ui::IndexPath> paths;
    // The section's rows and the table's paths must change together between beginUpdates and
    // endUpdates, because the table compares its row count with the data at the end.
    if (table)
        table->beginUpdates();
    if (!locationsExpanded_) {
        auto weak = fnd::weakSelf(this);
        for (std::size_t i = 0; i < maps_.size(); ++i) {
            auto mapRow = std::make_shared<HVTableViewRow>(HVTableViewRowTypeText);
            mapRow->setIndentationLevel(1);
            mapRow->setIndentationWidth(20.0);
            mapRow->setTitle(maps_[i]->title());
            mapRow->setImageToLoad(largerThumbnailURL(maps_[i]->thumb()));
            store::ObjectID mapId = maps_[i]->objectID();
            mapRow->setBlock([weak, mapId]() -> std::shared_ptr<ui::ViewController> {
                auto self = weak.lock();
                auto map = self ? self->currentMap(mapId) : nullptr;
                return map ? self->mapViewControllerForMap(map) : nullptr;
            });
            // The map rows follow the locate row in the order of the maps: with the locate row at
            // 2 and three maps, they take 3, 4 and 5.
            top->rows.insert(top->rows.begin() + locate + 1 + static_cast<long>(i), mapRow);
            mapRows_.push_back(mapRow);
            paths.emplace_back(section, locate + 1 + static_cast<int>(i));
        }
        if (table)
            table->insertRowsAtIndexPaths(paths, ui::TableViewRowAnimation::None);
        locationsExpanded_ = true;
    } else {
        // The paths are worked out from the number of map rows, which relies on them still
        // standing directly below the locate row. The rows themselves are removed by identity.
        for (std::size_t i = 0; i < mapRows_.size(); ++i)
            paths.emplace_back(section, locate + 1 + static_cast<int>(i));
        std::erase_if(top->rows, [this](const auto& candidate) {
            return std::find(mapRows_.begin(), mapRows_.end(), candidate) != mapRows_.end();
        });
        // Emptied so that the next unfolding starts a new list; otherwise the next folding would
        // count the old rows too.
        mapRows_.clear();
        if (table)
            table->deleteRowsAtIndexPaths(paths, ui::TableViewRowAnimation::None);
        locationsExpanded_ = false;
    }
    if (table) {
        table->endUpdates();
        // Done after the update has ended. The locate row's index still holds, because rows were
        // added or removed only below it.
        table->reloadRowsAtIndexPaths({ui::IndexPath(section, locate)}, ui::TableViewRowAnimation::None);
    }
}

std::shared_ptr<HVViewController> HVMapItemViewController::mapViewControllerForMap(const std::shared_ptr<HVMap>& map) {
    HVMapScreenContents contents;
    auto shown = item();
    std::string name = shown && itemAnswers("name") ? shown->attributeValue("name").textOr("") : std::string();
    auto exhibitor = std::dynamic_pointer_cast<HVExhibitor>(shown);
    auto weak = fnd::weakSelf(this);
    // Pins are made for the locations on all the maps, each paired with its own map, and the
    // chosen map only decides which one is current. The screen thus has the item's other maps at
    // hand too.
    for (const auto& place : locations_) {
        auto placeMap = mapWithId(place->mapIdValue());
        if (!placeMap)
            continue;
        auto pin = std::make_shared<HVMapPin>();
        pin->setPosition({place->xValue(), place->yValue()});
        pin->setTitle1(name);
        // Only exhibitors have this second line; other items show just their name, or an empty
        // title when they have none.
        if (exhibitor)
            pin->setTitle2(exhibitor->location());
        // Touching a pin goes back to this card, already below the map screen in the navigation,
        // instead of opening another one. No screen is returned, as the pop does the work.
        pin->onTouchBlock = [weak]() -> std::shared_ptr<ui::ViewController> {
            if (auto self = weak.lock())
                if (auto navigation = self->navController())
                    navigation->popToViewController(self.get(), true);
            return nullptr;
        };
        contents.pins.emplace_back(pin, placeMap);
    }
    contents.currentMap = map;
    return HVScreenRegistry::shared()->make<HVMapScreenSlot>(contents);
}

// The options entries come here. Their action returns nothing, so the screen is pushed here, while
// a tapped row hands its screen back to the caller.
void HVMapItemViewController::locateOnMap(const std::shared_ptr<HVMap>& map) {
    if (!map)
        return;
    if (auto screen = mapViewControllerForMap(map))
        pushScreen(screen, this, true);
}
