/*
 * Lists the networking entries with their counters and opens the one tapped. A tap stores the
 * entry and its row; with a valid own card goToSelectedItem() follows at once, otherwise the
 * identity choice and the card form come first and didSubmitMeCard() leads back to it. The
 * "whothere" entry may also pause until a first position arrives, and didUpdateLocations() then
 * resumes through the same method. Position updates and the counters request start when the screen
 * appears and stop when it disappears.
 */
#include "Modules/Networking/HVNetworkingViewController.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVNetworkingItem.h"
#include "Base/Model/HVNetworkingModule.h"
#include "Base/Model/HVNetworkingMyMeCard.h"
#include "Base/Network/HVRequest.h"
#include "Base/UI/HVSocialNetworkItem.h"
#include "Base/UI/HVTableViewCell.h"
#include "Base/UI/HVWebViewController.h"
#include "Base/UI/SmallControls.h"
#include "Modules/Networking/HVMeCardViewController.h"
#include "Modules/Networking/HVNetworkingEntry.h"
#include "Modules/Networking/HVNetworkingMeCardsViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Popover.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TableViewCell.h"

#include <cmath>
#include <utility>

HVNetworkingViewController::HVNetworkingViewController() {
    auto running = event();
    networkingModule_ = std::dynamic_pointer_cast<HVNetworkingModule>(
        running ? running->moduleWithName("networking") : nullptr);
    setModule(networkingModule_);
    // configureCell() casts to this class to show the counter; with another cell class the rows
    // would have a title and picture only.
    setCellClass("HVTableViewCountCell");
    setAllowSearch(true);
    // Without a running event the title is not set and eventLocation_ keeps its default value.
    if (running) {
        setTitle(running->nameForModuleWithName("networking"));
        eventLocation_.latitude = running->lattitudeValue();
        eventLocation_.longitude = running->longitudeValue();
    }
    analytics.xitiSubsite = 3;
    analytics.xitiPage = "Accueil_Networking";
}

// Covers a screen destroyed while a request or position updates are still active; after
// viewDidDisappear() connection_ is already null.
HVNetworkingViewController::~HVNetworkingViewController() {
    if (connection_)
        connection_->cancel();
    if (locationManager_)
        locationManager_->stopUpdatingLocation();
}

std::shared_ptr<HVNetworkingViewController> HVNetworkingViewController::self() {
    return fnd::sharedSelf(this);
}

std::string HVNetworkingViewController::pageNameForType(const std::string& type) {
    static const std::pair<const char*, const char*> pages[] = {
        {"businesscard", "Carte_de_visite"},
        {"encounters", "Rencontres"},
        {"whothere", "Qui_est_la"},
        {"msge", "Mes_messages"},
        {"whogo", "Qui_y_va"},
    };
    // The match is exact, including case: "whogo" gives "Qui_y_va", while "Whogo" gives "".
    for (const auto& [name, page] : pages)
        if (type == name)
            return page;
    return {};
}

std::string HVNetworkingViewController::webPageURLForType(const std::string& type) {
    // The type comes from the server's data: it stays one path segment, whatever it holds.
    std::string segment = escapeString(type);
    if (segment == "." || segment == "..")
        segment = segment == "." ? "%2E" : "%2E%2E";
    HVRequest request =
        HVRequest::webRequest("networking/" + segment, HVRequestCachePolicy::ReloadIgnoringLocalCacheData);
    request.finalizeRequest();
    return request.URL();
}

void HVNetworkingViewController::viewDidLoad() {
    // Entity, filter, order and search key are set before the base viewDidLoad(), so they are in
    // place for whatever it loads. Without a module no filter is set, and the entries are not
    // limited to one module.
    setEntityName("HVNetworkingItem");
    if (networkingModule_)
        setPredicate(store::Predicate::parse("networkingModule == %@", {store::Any(networkingModule_)}));
    setSortDescriptors({store::SortDescriptor("order")});
    setSearchKey("title");
    HVBiColorTableViewController::viewDidLoad();
    options.addCustomOption(fnd::localizedString("global_sign_out"), ui::imageNamed("close"),
                            fnd::bindWeak(this, &HVNetworkingViewController::logout));
}

void HVNetworkingViewController::viewDidAppear(bool animated) {
    HVBiColorTableViewController::viewDidAppear(animated);
    // Both run again on each return to this screen, so the counters are asked for anew after an
    // entry has been visited.
    prepareLocation();
    sendCountersRequest();
}

void HVNetworkingViewController::viewDidDisappear(bool animated) {
    HVBiColorTableViewController::viewDidDisappear(animated);
    if (locationManager_)
        locationManager_->stopUpdatingLocation();
    // Leaving gives up a pending wait; otherwise a position arriving later could open the page
    // over another screen.
    setWaitingForLocation(false);
    // The member is emptied before cancel(), so code reached from that call would already find no
    // current request.
    if (auto running = std::exchange(connection_, nullptr))
        running->cancel();
}

// ---- rows

void HVNetworkingViewController::configureCell(ui::TableView& table, ui::TableViewCell& cell,
                                               ui::IndexPath path) {
    auto item = std::dynamic_pointer_cast<HVNetworkingItem>(objectAtIndexPath(table, path));
    if (!item)
        return;
    cell.textLabel().setText(item->title());
    cell.imageView().setImage(ui::imageNamed(item->type()));
    cell.setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    auto* countCell = dynamic_cast<HVTableViewCountCell*>(&cell);
    if (!countCell)
        return;
    // The server's number for the type; the received cards for "encounters" when it has none.
    unsigned long count = 0;
    // Before the first usable answer counters_ is no dictionary, and no lookup is made. A number
    // from the server wins even when it is 0: "encounters" then shows no counter, however many
    // cards the module holds.
    if (const fnd::Value* number = counters_.isDictionary() ? counters_.find(item->type()) : nullptr;
        number && number->isNumber()) {
        double value = number->doubleValue();
        // Negative, NaN and infinite values have no defined conversion to an unsigned type, so
        // they become 0. A fraction is cut: 3.7 shows 3, and 0.5 counts as none.
        count = value >= 1 && std::isfinite(value) ? static_cast<unsigned long>(value) : 0;
    } else if (item->type() == "encounters" && networkingModule_) {
        count = networkingModule_->meCards().size();
    }
    // Zero is shown as a blank, and the blank is written explicitly because a reused cell may
    // still carry another row's number.
    if (count != 0)
        countCell->setCount(count);
    else
        countCell->countLabel().setText("");
}

void HVNetworkingViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    auto item = std::dynamic_pointer_cast<HVNetworkingItem>(objectAtIndexPath(table, path));
    if (!item)
        return;
    // Stored before the card is checked: the identity choice and the card form return later, and
    // goToSelectedItem() then has only these members to tell what was tapped.
    networkingItem_ = item;
    tappedPath_ = path;
    if (auto card = networkingModule_ ? networkingModule_->myMeCard() : nullptr; card && card->isValid()) {
        goToSelectedItem();
        return;
    }
    // Without a valid card the visitor first says who they are; with no way to do so nothing opens.
    if (networkingModule_)
        HVNetworkingEntry::presentIdentitySelection(*this, *networkingModule_, self());
}

void HVNetworkingViewController::deselectTappedRow() {
    // Needed where an attempt ends in an alert; when a screen opens, its
    // onDeallocDeselectRowAtIndexPath() request takes care of the row instead.
    if (auto table = tableView(); table && tappedPath_)
        table->deselectRowAtIndexPath(*tappedPath_, true);
}

// ---- opening an entry

void HVNetworkingViewController::goToSelectedItem() {
    // May run more than once for one tap: directly, after the card form, and again when an awaited
    // position arrives. It reads the stored entry each time and does nothing without one.
    if (!networkingItem_)
        return;
    const std::string type = networkingItem_->type();
    if (type == "businesscard") {
        pushEntryScreen(std::make_shared<HVMeCardViewController>());
    } else if (type == "encounters") {
        // A gps value of 0 switches the position check off, and "whothere" then opens its web page
        // directly like the remaining types.
        pushEntryScreen(std::make_shared<HVNetworkingMeCardsViewController>());
    } else if (type == "whothere" && networkingModule_ && networkingModule_->gpsValue() != 0) {
        checkPositionThenOpenPage();
    } else {
        openWebPage();
    }
}

void HVNetworkingViewController::pushEntryScreen(const std::shared_ptr<ui::ViewController>& screen) {
    // The row stays selected while the entry is open and is released when the opened screen is
    // destroyed. A screen that is not an HVViewController is still pushed, without that request.
    if (auto opened = std::dynamic_pointer_cast<HVViewController>(screen);
        opened && tappedPath_ && tableView())
        opened->onDeallocDeselectRowAtIndexPath(*tappedPath_, tableView());
    pushScreen(screen, this);
}

void HVNetworkingViewController::openWebPage() {
    if (!networkingItem_)
        return;
    const std::string type = networkingItem_->type();
    auto page = std::make_shared<HVWebViewController>();
    page->setDoNotOpenInSafari(true);
    page->setUrl(webPageURLForType(type));
    page->analytics.xitiSubsite = 3;
    // These types alone set a page name here; for another type the web screen keeps the one it
    // has.
    if (type == "whothere" || type == "msge" || type == "whogo")
        page->analytics.xitiPage = pageNameForType(type);
    page->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    if (tappedPath_ && tableView())
        page->onDeallocDeselectRowAtIndexPath(*tappedPath_, tableView());
    presentModal(page);
}

// The caller must have checked networkingModule_, which is used below without a test. The order
// matters: permission and manager first, then a known position, then the distance. A missing
// manager can also mean that didFailWithError() dropped it.
void HVNetworkingViewController::checkPositionThenOpenPage() {
    if (device::LocationManager::authorizationStatus() != device::AuthorizationStatus::Authorized ||
        !locationManager_) {
        showLocationAlert("net_gps_unavailable_ios");
        return;
    }
    if (!location_) {
        // No alert yet: didUpdateLocations() ends the wait and comes back here through
        // goToSelectedItem(), this time with a position.
        setWaitingForLocation(true);
        return;
    }
    // Exactly at the limit still counts as at the venue.
    const double limit = static_cast<double>(networkingModule_->gpsValue()) + 50;
    if (location_->distanceFromLocation(eventLocation_) > limit) {
        showLocationAlert("net_gps_too_far");
        return;
    }
    openWebPage();
}

void HVNetworkingViewController::showLocationAlert(const std::string& key) {
    auto alert = std::make_shared<HVAlertView>("", fnd::localizedString(key),
                                               fnd::localizedString("global_ok"), std::vector<std::string>{});
    // No screen opens after an alert, so closing it has to release the tapped row. The weak
    // binding lets the alert outlive this screen.
    alert->setCompletion(fnd::bindWeak(
        this, [](HVNetworkingViewController& screen, bool, long) { screen.deselectTappedRow(); }));
    alert->show();
}

void HVNetworkingViewController::setWaitingForLocation(bool waiting) {
    // The flag is set whether or not an overlay can be shown, so the wait also works without a
    // main view. The overlay is created on the first wait, then hidden and shown again.
    waitingForLocation_ = waiting;
    if (!waiting) {
        if (hud_)
            hud_->setShowing(false);
        return;
    }
    if (hud_) {
        hud_->setShowing(true);
    } else if (auto view = mainView()) {
        hud_ = ui::ProgressOverlay::show(*view);
    }
}

void HVNetworkingViewController::logout() {
    if (networkingModule_) {
        // The card is deleted from its store context, if it has one, and then detached from the
        // module. With no card left, the next tap on an entry leads to the identity choice again.
        if (auto card = networkingModule_->myMeCard()) {
            if (auto context = card->context())
                context->deleteObject(card);
        }
        networkingModule_->setMyMeCard(nullptr);
    }
    if (auto stack = navigationController())
        stack->popViewController(true);
}

// ---- identity and card

void HVNetworkingViewController::didSubmitMeCard(HVMeCardEditViewController&,
                                                 const std::shared_ptr<HVNetworkingMyMeCard>& card) {
    // Without a card nothing opens. With one, the visitor goes on to the entry stored at the tap
    // that led to the form.
    if (!card)
        return;
    // The form is still closing: the entry opens once it has gone.
    fnd::RunLoop::main().post(fnd::bindWeak(this, &HVNetworkingViewController::goToSelectedItem));
}

void HVNetworkingViewController::selectionViewControllerDidSelectItem(
    HVSelectionViewController&, const std::shared_ptr<HVSelectableItem>& chosen) {
    // An item of another class, or the guest choice, ends here: no form is shown and the entry is
    // not opened.
    auto item = std::dynamic_pointer_cast<HVSocialNetworkItem>(chosen);
    if (!item || item->name() == HVSocialNetworkType::Guest)
        return;
    // The form may be requested much later, so the lambda holds the screen weakly and does nothing
    // once it has gone. The form receives the same weak pointer as its delegate.
    std::weak_ptr<HVNetworkingViewController> weak = self();
    auto showCardForm = [weak] {
        if (weak.lock())
            HVMeCardEditViewController::showMeCardEditViewControllerWithDelegate(weak);
    };
    if (item->name() == HVSocialNetworkType::Card) {
        // The list that asked may still be on its way out: the form goes over what is left, on the next turn.
        fnd::RunLoop::main().post(showCardForm);
        return;
    }
    // Other identities are connected first; the callback then leads to the same card form, again
    // on a later turn of the main loop.
    HVNetworkingEntry::connectIdentity(*item, [showCardForm] { fnd::RunLoop::main().post(showCardForm); });
}

// ---- position

void HVNetworkingViewController::prepareLocation() {
    // A null gps attribute means that no position is needed for this module, so no manager is
    // created.
    if (!networkingModule_ || networkingModule_->gps().isNull() ||
        !device::LocationManager::locationServicesEnabled())
        return;
    if (!locationManager_) {
        locationManager_ = device::LocationManager::create();
        locationManager_->setDesiredAccuracy(device::kLocationAccuracyNearestTenMeters);
    } else if (auto known = locationManager_->location();
               known && (!location_ || location_->timestamp < known->timestamp)) {
        location_ = known;
    }
    // The delegate is set before the updates start, so that no early callback is missed.
    locationManager_->setDelegate(self());
    locationManager_->startUpdatingLocation();
}

void HVNetworkingViewController::didChangeAuthorizationStatus(device::LocationManager& manager,
                                                              device::AuthorizationStatus status) {
    // The known position is only stored here; a pending wait is ended by didUpdateLocations().
    if (status == device::AuthorizationStatus::Authorized)
        if (auto known = manager.location())
            location_ = known;
}

void HVNetworkingViewController::didUpdateLocations(device::LocationManager&,
                                                    const std::vector<device::Location>& locations) {
    if (locations.empty())
        return;
    // The last element is taken as the current position.
    location_ = locations.back();
    if (waitingForLocation_) {
        // The wait ends before the entry is retried. As location_ is now set,
        // checkPositionThenOpenPage() goes on to the distance and cannot start a second wait.
        setWaitingForLocation(false);
        goToSelectedItem();
    }
}

void HVNetworkingViewController::didFailWithError(device::LocationManager& manager,
                                                  const device::LocationError&) {
    manager.stopUpdatingLocation();
    // keep holds the manager until this method returns, as it may be the very object making the
    // call. With the member null, prepareLocation() creates a new manager at the next appearance;
    // until then "whothere" ends in the unavailable alert.
    auto keep = std::exchange(locationManager_, nullptr);
    // A wait for the first position ends here: no position is coming.
    if (waitingForLocation_) {
        setWaitingForLocation(false);
        showLocationAlert("net_gps_unavailable_ios");
    }
}

// ---- counters

void HVNetworkingViewController::sendCountersRequest() {
    // An earlier request is cancelled first, so that its answer does not arrive beside the new
    // one.
    if (connection_)
        connection_->cancel();
    connection_ = HVConnection::connectionWithRequest(
        HVRequest::postRequest("data/countntwg", HVRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData),
        self());
}

void HVNetworkingViewController::connectionDidFinishLoading(HVConnection& finished) {
    // The finished connection stays alive in keep while its data is read, and the member is free
    // for the next request.
    auto keep = std::exchange(connection_, nullptr);
    // A refusal of the server is no answer: the rows keep what they showed.
    if (finished.data().empty() || finished.statusCode() >= 400)
        return;
    auto text = HVDataJSON(finished.data());
    if (!text)
        return;
    fnd::Value answer = fnd::parseJSON(*text, nullptr);
    // An answer that is not a JSON dictionary is dropped like a refusal, which leaves the earlier
    // counters in place.
    if (!answer.isDictionary())
        return;
    // The new answer replaces the old one whole, without merging: a type it does not mention loses
    // its number. The reload makes configureCell() read it.
    counters_ = std::move(answer);
    if (auto table = tableView())
        table->reloadData();
}

void HVNetworkingViewController::connectionDidFailWithError(HVConnection&, const net::Error&) {
    // Only the request is dropped; counters_ is untouched, and the next appearance asks again.
    connection_.reset();
}
