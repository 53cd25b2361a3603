// The screen of a news item: the entity detail screen with, when the module has a social bar, the item's
// comment and like counters in the tool bar, a like, and the way into its comments. The counters are fetched
// each time the screen comes on screen; on a phone the tool bar moves away while the text scrolls.
#pragma once

#include "Base/Network/HVAttendeeRequest.h"
#include "Modules/Entities/HVEntityViewController.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/HidingBars.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class HVNewsViewController : public HVEntityViewController,
                             public HVAttendeeRequestDelegate,
                             public ui::AlertViewDelegate,
                             public ui::HidingBarsDelegate {
public:
    // Request tags.
    enum RequestContext : std::int64_t { FetchCounters = 0, LikeEntity = 1 };

    // Use make().
    explicit HVNewsViewController(std::shared_ptr<HVEntity> entity);
    ~HVNewsViewController() override;

    std::string entityClassName() const override { return "HVNewsViewController"; }
    bool socialBarEnabled() const;
    const std::shared_ptr<ui::HidingBars>& scrollProxy() const { return scrollProxy_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Tool bar actions.
    void comment() { openCommentsWithFocus(true); }
    void openComments() { openCommentsWithFocus(false); }
    void openCommentsWithFocus(bool focus);
    void like();
    void fetchCounters();
    // Rebuilds the tool bar's items from the module and the entity; nothing without a social bar.
    void updateCounters();
    void updateCommentsWithJSON(const std::string& json, std::int64_t context);
    void errorWithMessage(const std::string& message, std::int64_t context);

    void didFinishWithResponse(HVAttendeeRequest& request, const std::string& response) override;
    void didFailWithError(HVAttendeeRequest& request, const std::optional<HVError>& error) override;

    void scrolledUp(ui::HidingBars&, double distance) override;
    void scrolledDown(ui::HidingBars&, double distance) override;
    void endedDraggingScrollingUp(ui::HidingBars&) override;
    void endedDraggingScrollingDown(ui::HidingBars&) override;

private:
    std::shared_ptr<HVNewsViewController> self();
    void moveToolbarBy(double distance);

    std::shared_ptr<ui::HidingBars> scrollProxy_;
    // The counters are asked for each time the item comes on screen, but not when it comes back from a sheet
    // that covered it while its counters were asked for (the attendee's sign-in that request brought up):
    // asking again would only bring the sheet back.
    bool fetchRunning_ = false;
    bool coveredWhileFetching_ = false;
};
