// The networking home: the networking module's entries in their order, each with its picture and the counter
// the server reports. The own card ("businesscard") and the received cards ("encounters") open as screens,
// any other entry as the server's networking page; "whothere" first checks that the visitor is near the
// venue. A visitor without a valid card first chooses how to identify.
#pragma once

#include "Base/Network/HVConnection.h"
#include "Base/UI/HVBiColorTableViewController.h"
#include "Base/UI/HVSelectionViewController.h"
#include "Modules/Networking/HVMeCardEditViewController.h"
#include "Platform/Device/Location.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/IndexPath.h"

#include <memory>
#include <optional>
#include <string>

class HVNetworkingItem;
class HVNetworkingModule;
namespace ui {
class ProgressOverlay;
}

class HVNetworkingViewController : public HVBiColorTableViewController,
                                   public HVConnectionDelegate,
                                   public HVMeCardEditViewControllerDelegate,
                                   public HVSelectionViewControllerDelegate,
                                   public device::LocationManagerDelegate {
public:
    HVNetworkingViewController();
    ~HVNetworkingViewController() override;

    const std::shared_ptr<HVNetworkingModule>& networkingModule() const { return networkingModule_; }
    // The entry tapped last: what goToSelectedItem opens.
    const std::shared_ptr<HVNetworkingItem>& networkingItem() const { return networkingItem_; }
    const std::shared_ptr<device::LocationManager>& locationManager() const { return locationManager_; }
    const std::optional<device::Location>& location() const { return location_; }
    const device::Location& eventLocation() const { return eventLocation_; }
    bool waitingForLocation() const { return waitingForLocation_; }
    const std::shared_ptr<ui::ProgressOverlay>& hud() const { return hud_; }
    const std::shared_ptr<HVConnection>& connection() const { return connection_; }
    // The last counters answer: entry type to number.
    const fnd::Value& counters() const { return counters_; }

    // The analytics page of what an entry of that type opens ("" for none of its own).
    static std::string pageNameForType(const std::string& type);
    // The address of the server's networking page of that type.
    static std::string webPageURLForType(const std::string& type);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void configureCell(ui::TableView& table, ui::TableViewCell& cell, ui::IndexPath path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

    // Opens the entry tapped last by its type.
    void goToSelectedItem();
    // Forgets the visitor's card and leaves the home.
    void logout();

    void didSubmitMeCard(HVMeCardEditViewController& form,
                         const std::shared_ptr<HVNetworkingMyMeCard>& card) override;
    void selectionViewControllerDidSelectItem(HVSelectionViewController& screen,
                                              const std::shared_ptr<HVSelectableItem>& item) override;

    void didChangeAuthorizationStatus(device::LocationManager& manager,
                                      device::AuthorizationStatus status) override;
    void didUpdateLocations(device::LocationManager& manager,
                            const std::vector<device::Location>& locations) override;
    void didFailWithError(device::LocationManager& manager, const device::LocationError& error) override;

    void connectionDidFinishLoading(HVConnection& connection) override;
    void connectionDidFailWithError(HVConnection& connection, const net::Error& error) override;

private:
    std::shared_ptr<HVNetworkingViewController> self();
    void prepareLocation();
    void sendCountersRequest();
    // The position check of "whothere": on to the page, or an alert, or a wait for the first position.
    void checkPositionThenOpenPage();
    void openWebPage();
    void pushEntryScreen(const std::shared_ptr<ui::ViewController>& screen);
    void showLocationAlert(const std::string& key);
    void setWaitingForLocation(bool waiting);
    void deselectTappedRow();

    std::shared_ptr<HVNetworkingModule> networkingModule_;
    std::shared_ptr<HVNetworkingItem> networkingItem_;
    std::optional<ui::IndexPath> tappedPath_;
    std::shared_ptr<ui::ProgressOverlay> hud_;
    std::shared_ptr<device::LocationManager> locationManager_;
    std::optional<device::Location> location_;
    device::Location eventLocation_;
    bool waitingForLocation_ = false;
    std::shared_ptr<HVConnection> connection_;
    fnd::Value counters_;
};
