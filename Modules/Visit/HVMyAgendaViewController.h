// The screen of the "myagenda" module: the visitor's personal agenda, fetched from the outside provider once
// signed in. One group of events shows at a time as a strip of day pages, one per calendar day, each a
// 24-hour grid; the strip steps and snaps from day to day, zooms its hours with a pinch, and opens what an
// event points to (a card, a web page) or the event's own detail. Groups are chosen in the options panel.
#pragma once

#include "Base/UI/HVViewController.h"
#include "Modules/Visit/HVMyAgendaLoginViewController.h"
#include "Platform/Foundation/Date.h"
#include "Platform/UI/Popover.h"
#include "Platform/UI/ScrollView.h"

#include <memory>
#include <set>
#include <vector>

class HVMyAgendaEvent;
class HVMyAgendaEventButton;
class HVMyAgendaEventsGroup;
class HVMyAgendaModule;
class HVMyAgendaView;
class HVOptionExclusive;
namespace ui {
class PinchGestureRecognizer;
}

class HVMyAgendaViewController : public HVViewController,
                                 public ui::ScrollViewDelegate,
                                 public HVMyAgendaLoginViewControllerDelegate,
                                 public ui::PopoverControllerDelegate {
public:
    // Every page is this wide, whatever the device; the grid's hours stretch with the page height.
    static constexpr double pageWidth = 320;
    // The distance kept above the moment the strip is brought to.
    static constexpr double marginAboveFirstEvent = 94;

    HVMyAgendaViewController();
    ~HVMyAgendaViewController() override;

    const std::shared_ptr<HVMyAgendaModule>& myAgendaModule() const { return myAgendaModule_; }
    // The module's groups by name; empty when signed out.
    const std::vector<std::shared_ptr<HVMyAgendaEventsGroup>>& eventsGroup() const { return eventsGroup_; }
    void setEventsGroup(std::vector<std::shared_ptr<HVMyAgendaEventsGroup>> groups);
    const std::shared_ptr<HVMyAgendaEventsGroup>& currentEventsGroup() const { return currentEventsGroup_; }
    void setCurrentEventsGroup(const std::shared_ptr<HVMyAgendaEventsGroup>& group);
    // One midnight per page, from the first to the last day of the agenda.
    const std::vector<fnd::Date>& days() const { return days_; }
    std::shared_ptr<ui::ScrollView> pagingScrollView() const { return pagingScrollView_.lock(); }
    const std::set<std::shared_ptr<HVMyAgendaView>>& visiblePages() const { return visiblePages_; }
    const std::set<std::shared_ptr<HVMyAgendaView>>& recycledPages() const { return recycledPages_; }
    double heightAgendaView() const { return heightAgendaView_; }
    bool shouldScrollToFirstEvent() const { return shouldScrollToFirstEvent_; }
    ui::BarButtonItemPtr leftItem() const { return leftItem_.lock(); }
    ui::BarButtonItemPtr rightItem() const { return rightItem_.lock(); }
    const std::shared_ptr<ui::PopoverController>& popOverController() const { return popOverController_; }
    std::shared_ptr<HVMyAgendaEventButton> popOverEventButton() const { return popOverEventButton_.lock(); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void willAnimateRotationToInterfaceOrientation(ui::Orientation orientation, double duration) override;
    void willRotateToInterfaceOrientation(ui::Orientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(ui::Orientation from) override;

    // Page geometry.
    ui::Rect frameForPagingScrollView() const;
    ui::Rect frameForPageAtIndex(std::size_t index) const;
    ui::Size contentSizeForPagingScrollView() const;
    void tilePages();
    std::shared_ptr<HVMyAgendaView> dequeueRecycledPage();
    bool isDisplayingPageForIndex(std::size_t index) const;
    void configurePage(HVMyAgendaView& page, std::size_t index);

    void goToNearestDay();
    void gotoPreviousPage();
    void gotoNextPage();
    void showArrowButtons();
    void pinched(ui::PinchGestureRecognizer& recognizer);
    void scrollToFirstEvent();
    void login();
    void logout();
    // The action of a touched event box: what the event points to, or its detail.
    void openAgendaEvent(HVMyAgendaEventButton& box);
    // The screen an event opens: a card or a web page by its target, the event's detail without one; none
    // for a target that leads nowhere.
    std::shared_ptr<HVViewController> screenForAgendaEvent(const std::shared_ptr<HVMyAgendaEvent>& event) const;

    // Strip.
    void scrollViewDidScroll(ui::ScrollView& strip) override;
    void scrollViewWillBeginDragging(ui::ScrollView& strip) override;
    void scrollViewDidEndDragging(ui::ScrollView& strip, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& strip) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& strip) override;
    void scrollViewAdjustOffset(ui::ScrollView& strip);

    // Sign-in form.
    void loginViewControllerDidLog(HVMyAgendaLoginViewController& form) override;
    void loginViewControllerDidNotLog(HVMyAgendaLoginViewController& form) override;
    // Popover.
    void popoverControllerDidDismissPopover(ui::PopoverController& popover) override;

private:
    std::vector<std::shared_ptr<HVMyAgendaEventsGroup>> moduleGroupsByName() const;
    void addSignOutOption();
    void loadDayEvents(std::size_t index);
    fnd::Date midnightOf(fnd::Date date) const;
    fnd::Date today() const;
    void scrollToPageX(double x);
    void presentPopover(bool animated);

    std::shared_ptr<HVMyAgendaModule> myAgendaModule_;
    std::vector<std::shared_ptr<HVMyAgendaEventsGroup>> eventsGroup_;
    std::shared_ptr<HVMyAgendaEventsGroup> currentEventsGroup_;
    std::vector<fnd::Date> days_;
    std::weak_ptr<ui::ScrollView> pagingScrollView_;
    std::set<std::shared_ptr<HVMyAgendaView>> recycledPages_, visiblePages_;
    double heightAgendaView_ = 1500;
    bool shouldScrollToFirstEvent_ = false;
    std::weak_ptr<ui::BarButtonItem> leftItem_, rightItem_;
    std::shared_ptr<ui::PopoverController> popOverController_;
    std::weak_ptr<HVMyAgendaEventButton> popOverEventButton_;
    std::shared_ptr<ui::PinchGestureRecognizer> pinch_;
    // The requesters of the two delayed steps, which a drag cancels.
    char scrollToFirstEventRequest_ = 0, showArrowButtonsRequest_ = 0;
    // The exclusive options of the groups, in the order of eventsGroup_.
    std::vector<std::shared_ptr<HVOptionExclusive>> groupOptions_;
};
