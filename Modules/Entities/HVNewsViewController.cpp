/*
 * Adds a social tool bar with comment and like counts to the entity screen. Counts already stored
 * are shown on load; each appearance normally fetches new ones, and both fetch and like answers go
 * through updateCommentsWithJSON, which imports them into the entity and rebuilds the bar. The
 * tool bar belongs to the navigation controller, so it is shown when the screen appears and put
 * back when it leaves. Meanwhile the scroll proxy's callbacks slide it away and back.
 */
#include "Modules/Entities/HVNewsViewController.h"

#include "Base/Model/HVEntity.h"
#include "Base/Model/HVEntityModule.h"
#include "Base/Network/HVSocialRequests.h"
#include "Base/UI/HVCommentsOpener.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TableView.h"

#include <algorithm>
#include <utility>

HVNewsViewController::HVNewsViewController(std::shared_ptr<HVEntity> entity)
    : HVEntityViewController(std::move(entity)) {}

HVNewsViewController::~HVNewsViewController() {
    // The proxy exists only once the view has loaded, hence the test.
    if (scrollProxy_)
        scrollProxy_->detach();
}

// Needs the screen to be owned by a shared pointer already, so it can't serve in the constructor
// or destructor. Delegates are built from it together with this, which shares the screen's
// ownership while pointing at the right base class.
std::shared_ptr<HVNewsViewController> HVNewsViewController::self() {
    return fnd::sharedSelf(this);
}

bool HVNewsViewController::socialBarEnabled() const {
    return entityModule() && entityModule()->socialBarEnabledValue();
}

void HVNewsViewController::viewDidLoad() {
    HVEntityViewController::viewDidLoad();
    scrollProxy_ = std::make_shared<ui::HidingBars>();
    scrollProxy_->setDelegate(std::shared_ptr<ui::HidingBarsDelegate>(self(), this));
    // The pad keeps its tool bar in place.
    scrollProxy_->enabled = ui::Screen::main().idiom() != ui::Idiom::Pad;
    if (auto table = tableView())
        scrollProxy_->attach(table);
    // Fills the bar from the stored counts, so it isn't empty while the first fetch runs.
    updateCounters();
}

void HVNewsViewController::viewWillAppear(bool animated) {
    HVEntityViewController::viewWillAppear(animated);
    auto navigation = navController();
    if (!socialBarEnabled() || !navigation)
        return;
    navigation->setToolbarHidden(false, animated);
    navigation->toolbar().setTranslucent(true);
}

void HVNewsViewController::viewDidAppear(bool animated) {
    HVEntityViewController::viewDidAppear(animated);
    // The flag is read and cleared in one step, so it skips one fetch only. If the screen was
    // covered while a fetch was running, coming back relies on that fetch; the next return starts
    // a new one.
    if (!std::exchange(coveredWhileFetching_, false))
        fetchCounters();
}

void HVNewsViewController::viewWillDisappear(bool animated) {
    HVEntityViewController::viewWillDisappear(animated);
    // Records whether an answer is still due at the moment the screen goes, for viewDidAppear to
    // read.
    coveredWhileFetching_ = fetchRunning_;
    auto navigation = navController();
    if (!socialBarEnabled() || !navigation)
        return;
    // Undoes viewWillAppear and also resets the sliding offset, since the next screen in the same
    // navigation controller would otherwise inherit a bar that is translucent or pushed away.
    navigation->setToolbarHidden(true, animated);
    navigation->toolbar().setTranslucent(false);
    ui::HidingBars::setToolbarOffset(*navigation, 0, false);
}

// MARK: Requests

void HVNewsViewController::fetchCounters() {
    auto module = entityModule();
    if (!module || !entity())
        return;
    // Set before the request starts, so that even an immediate answer would find it set and clear
    // it. Module "12" and entity "345" ask for "social/12/345".
    fetchRunning_ = true;
    startSocialRequest("social/" + module->id() + "/" + entity()->id(), {}, FetchCounters,
                       std::shared_ptr<HVAttendeeRequestDelegate>(self(), this));
}

// The shown count isn't raised here; the bar is rebuilt when the answer has been imported.
void HVNewsViewController::like() {
    if (entity())
        startSocialRequest("social/like", {{"entityId", entity()->id()}}, LikeEntity,
                           std::shared_ptr<HVAttendeeRequestDelegate>(self(), this));
}

void HVNewsViewController::didFinishWithResponse(HVAttendeeRequest& request, const std::string& response) {
    // The flag follows fetches alone, so the answer to a like doesn't end a fetch still under way.
    if (request.context() == FetchCounters)
        fetchRunning_ = false;
    if (!response.empty())
        updateCommentsWithJSON(response, request.context());
}

void HVNewsViewController::didFailWithError(HVAttendeeRequest& request, const std::optional<HVError>&) {
    if (request.context() == FetchCounters)
        fetchRunning_ = false;
    // A failed fetch keeps the stored counts without a word.
    if (request.context() == LikeEntity)
        errorWithMessage(fnd::localizedString("err_like_failed"), LikeEntity);
}

// An import error is shown, but the bar is rebuilt either way from what the entity now holds.
void HVNewsViewController::updateCommentsWithJSON(const std::string& json, std::int64_t context) {
    if (auto error = importSocialAnswer(currentEntity().get(), json))
        errorWithMessage(error->localizedDescription(), context);
    updateCounters();
}

void HVNewsViewController::errorWithMessage(const std::string& message, std::int64_t context) {
    auto alert = ui::AlertView::make(fnd::localizedString("global_error"), message,
                                     fnd::localizedString("global_cancel"));
    alert->setDelegate(std::shared_ptr<ui::AlertViewDelegate>(self(), this));
    alert->setTag(static_cast<long>(context));
    alert->show();
}

// MARK: Tool bar

void HVNewsViewController::updateCounters() {
    auto module = entityModule();
    auto item = currentEntity();
    if (!socialBarEnabled() || !item)
        return;
    // The screen holds the bar items and the items hold these handlers, so a strong reference
    // would form a cycle and keep the screen alive.
    std::weak_ptr<HVNewsViewController> weak = self();
    auto call = [weak](void (HVNewsViewController::*action)()) {
        return [weak, action] {
            if (auto screen = weak.lock())
                ((*screen).*action)();
        };
    };
    // A flexible space goes between groups only, so a disabled group leaves no gap at the left.
    // With 4 comments and 7 likes the bar reads: chat image, "4", space, thumb image, "7", space,
    // arrow. With both groups disabled the arrow stands alone. No test of module is needed,
    // because socialBarEnabled() has already ruled out null.
    std::vector<ui::BarButtonItemPtr> items;
    if (module->isCommentEnabled()) {
        items.push_back(barButtonItemWithImageName("chat-2", call(&HVNewsViewController::comment)));
        items.push_back(barButtonItemWithTitle(std::to_string(item->comments().size()),
                                               call(&HVNewsViewController::comment)));
    }
    if (module->isLikeEnabled()) {
        if (!items.empty())
            items.push_back(flexibleBarButtomItem());
        items.push_back(barButtonItemWithImageName("thumbs-up", call(&HVNewsViewController::like)));
        items.push_back(
            barButtonItemWithTitle(std::to_string(item->likesValue()), call(&HVNewsViewController::like)));
    }
    if (!items.empty())
        items.push_back(flexibleBarButtomItem());
    items.push_back(barButtonItemWithImageName("arrow-up", call(&HVNewsViewController::openComments)));
    setToolbarItems(items);
}

// The comments screen is made through the registry, and nothing opens when there is no entity or
// the registry gives no screen.
void HVNewsViewController::openCommentsWithFocus(bool focus) {
    auto entity = currentEntity();
    auto screen = entity ? HVScreenRegistry::shared()->make<HVCommentsScreenSlot>(entity, focus) : nullptr;
    if (!screen)
        return;
    screen->setTitle(fnd::localizedString("global_comments"));
    presentModal(screen);
}

// MARK: Scrolling

void HVNewsViewController::moveToolbarBy(double distance) {
    auto navigation = navController();
    if (!navigation)
        return;
    // An offset of 0 is the bar in its normal place and the bar's height is fully away; clamping
    // stops it from overshooting. If the height is 44, an offset of 40 moved by 10 ends at 44.
    double offset =
        std::clamp(ui::HidingBars::toolbarOffset(*navigation) + distance, 0.0, ui::Toolbar::Height);
    ui::HidingBars::setToolbarOffset(*navigation, offset, true);
}

void HVNewsViewController::scrolledUp(ui::HidingBars&, double distance) {
    moveToolbarBy(distance);
}

void HVNewsViewController::scrolledDown(ui::HidingBars&, double distance) {
    moveToolbarBy(-distance);
    if (auto navigation = navController())
        ui::HidingBars::setToolbarOffset(*navigation, 0, true);
}

// Once the finger lifts, the bar goes all the way out instead of resting half hidden; the opposite
// direction brings it fully back.
void HVNewsViewController::endedDraggingScrollingUp(ui::HidingBars&) {
    if (auto navigation = navController())
        ui::HidingBars::setToolbarOffset(*navigation, ui::Toolbar::Height, true);
}

void HVNewsViewController::endedDraggingScrollingDown(ui::HidingBars&) {
    if (auto navigation = navController())
        ui::HidingBars::setToolbarOffset(*navigation, 0, true);
}
