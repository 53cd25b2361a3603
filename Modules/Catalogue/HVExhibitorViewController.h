// The card of one exhibitor: a header with its logo, name and place, its description, the company's contact
// rows, the contact person, documents, categories (which open their list) and the module's extra fields, then
// its linked items. Its entries locate it on the maps, add it to the address book, ask for its documentation
// (also straight from a scanned code) and set the route's ends on its booths of maps with path finding.
#pragma once

#include "Base/UI/HVMapItemViewController.h"
#include "Platform/Store/Object.h"

#include <cstdint>
#include <memory>
#include <string>

class HVExhibitor;
class HVExhibitorModule;
class HVMapBooth;
class HVMapModule;

class HVExhibitorViewController : public HVMapItemViewController {
public:
    // Takes the event's "exhibitor" and "map" modules and follows the route's ends.
    HVExhibitorViewController();
    ~HVExhibitorViewController() override;

    // The card of the stored exhibitor of that id, or none.
    static std::shared_ptr<HVExhibitorViewController> exhibitorViewControllerWithExhibitorId(std::int64_t id);

    std::string cardClassName() const override { return "HVExhibitorViewController"; }
    const std::shared_ptr<HVExhibitor>& exhibitor() const { return exhibitor_; }
    // The card's item; counts "FEXHIB" and builds the route entries. The same exhibitor again does nothing.
    void setExhibitor(std::shared_ptr<HVExhibitor> exhibitor);
    // What a scanned code asks of the card when it shows ("ddedoc": the documentation request).
    const std::string& action() const { return action_; }
    void setAction(std::string action) { action_ = std::move(action); }

    const std::shared_ptr<HVExhibitorModule>& exhibitorModule() const { return exhibitorModule_; }
    const std::shared_ptr<HVMapModule>& mapModule() const { return mapModule_; }
    const std::shared_ptr<HVOption>& setStartOption() const { return setStartOption_; }
    const std::shared_ptr<HVOption>& setDestOption() const { return setDestOption_; }
    const std::shared_ptr<HVOption>& showPathOption() const { return showPathOption_; }
    const std::shared_ptr<HVOption>& clearPathOption() const { return clearPathOption_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // Actions.
    void addContact();
    void requestDocumentation();
    void setStartBooth(const std::shared_ptr<HVMapBooth>& booth);
    void setDestBooth(const std::shared_ptr<HVMapBooth>& booth);
    void showPath();
    void clearPath();
    // The route entries' subtitles and states from the map module.
    void updatePathOptions();

    // Counts the location, then the base's map screen.
    std::shared_ptr<HVViewController> mapViewControllerForMap(const std::shared_ptr<HVMap>& map) override;
    // Name, hall and stand, then the base's text.
    std::string messageToShare() const override;

private:
    void buildPathOptions();
    void addDocumentationEntries();
    void appendSections();
    void openDocumentationRequest(const std::string& mean);
    std::shared_ptr<HVMapBooth> currentBooth(const store::ObjectID& boothId) const;

    std::shared_ptr<HVExhibitor> exhibitor_;
    std::string action_;
    std::shared_ptr<HVExhibitorModule> exhibitorModule_;
    std::shared_ptr<HVMapModule> mapModule_;
    std::shared_ptr<HVOption> setStartOption_, setDestOption_, showPathOption_, clearPathOption_;
    store::Observation startObservation_, destObservation_;
    bool followsRoute_ = false;
};
