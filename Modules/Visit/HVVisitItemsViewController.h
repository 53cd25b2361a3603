// The base of the visit lists: the items of one catalogue kind that are in the visitor's plan, each row with
// its visit button (which takes the item out of the plan) and a to-do/done toggle, an add row and a
// navigation entry that open the catalogue list of that kind, and, for kinds with places, an entry that
// shows every listed item on the map.
#pragma once

#include "Base/UI/HVItemsTableViewController.h"

#include <memory>
#include <optional>
#include <string>

class HVModule;
class HVOption;

class HVVisitItemsViewController : public HVItemsTableViewController {
public:
    // What one kind needs: the catalogue module's name, the entity listed, the dispatch operation of its
    // catalogue list, whether the module's extra fields give sorting modes, whether the highlighted toggle is
    // offered (with the module's "headh"), and the statistic of the locate entry (none: no such entry).
    struct Kind {
        std::string moduleName;
        std::string entityName;
        std::string catalogueOperation;
        bool withExtras = true;
        bool withHighlighted = true;
        std::optional<std::string> locateStatCode;
    };
    explicit HVVisitItemsViewController(Kind kind);

    std::shared_ptr<HVModule> visitModule() const { return visitModule_; }
    std::shared_ptr<HVModule> catalogueModule() const { return catalogueModule_; }
    // None for the lists without a locate entry.
    const std::shared_ptr<HVOption>& locateOnMapOption() const { return locateOnMapOption_; }

    void viewDidLoad() override;
    // The catalogue list of the kind, pushed from this screen.
    void goToCatalogue();
    // Enables the locate entry when a listed item has a place, once the current change is handled.
    void updateLocateOnMapOption();
    // Every listed item's places as pins on the map screen, one statistic per listed item.
    void locateOnMap();
    // The plan item attached to the to-do button done or not, as the button now shows.
    void toDoClicked(ui::Button& button, const store::ObjectID& record);

    std::vector<std::shared_ptr<store::Predicate>> mutablePredicates(std::string& cacheKey, const std::string& key) override;
    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void controllerDidChangeContent(store::FetchedResultsController& controller) override;

protected:
    // The second line of a pin.
    virtual std::string pinSubtitle(const store::Object& item) const { return detailText(item); }
    // The design's content text colour, when it has one.
    // Wires the toggle to the row's plan item and shows its state.
    void configureToDoButton(ui::Button& button, const store::ObjectPtr& record);

private:
    Kind kind_;
    std::shared_ptr<HVModule> visitModule_, catalogueModule_;
    std::shared_ptr<HVOption> locateOnMapOption_;
};
