/*
 * Builds a horizontally scrolling strip of day pages for one group of agenda events and keeps just
 * the pages in view alive. Choosing a group computes days_, one midnight per page; tilePages then
 * recycles pages that left the view and configures those that entered it, and loadDayEvents fills
 * their boxes on a later run loop turn. Scroll callbacks end in scrollViewAdjustOffset, which
 * snaps to a page and schedules the vertical scroll and the arrow update. Signing in or out
 * replaces the group list through setEventsGroup, which leads back to the same day computation.
 */
#include "Modules/Visit/HVMyAgendaViewController.h"

#include "Base/Core/ColorHelpers.h"
#include "Base/Core/ImageHelpers.h"
#include "Base/Model/HVDesign.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVMyAgendaEvent.h"
#include "Base/Model/HVMyAgendaEventsGroup.h"
#include "Base/Model/HVMyAgendaModule.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Base/UI/HVMainView.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVOption.h"
#include "Base/UI/HVOptionExclusive.h"
#include "Base/UI/HVOptions.h"
#include "Base/UI/HVScreenServices.h"
#include "Base/UI/HVWebViewController.h"
#include "Base/UI/ViewControllerExtensions.h"
#include "Modules/Visit/HVMyAgendaEventButton.h"
#include "Modules/Visit/HVMyAgendaEventViewController.h"
#include "Modules/Visit/HVMyAgendaView.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GestureSupport.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/ScrollPhysics.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace {

// A target that names a web page: only http and https addresses open.
bool isWebAddress(const std::string& text) {
    auto lowered = text.substr(0, 8);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    return lowered.rfind("http://", 0) == 0 || lowered.rfind("https://", 0) == 0;
}

} // namespace

// Without a running event or a "myagenda" module, myAgendaModule_ stays null, which
// moduleGroupsByName turns into an empty list, the same state as signed out.
HVMyAgendaViewController::HVMyAgendaViewController() {
    auto running = event();
    if (running)
        myAgendaModule_ = std::dynamic_pointer_cast<HVMyAgendaModule>(running->moduleWithName("myagenda"));
    setModule(myAgendaModule_);
    if (running)
        options.sortingOptions()->setTitle(running->nameForModuleWithName("myagenda"));
    setPanelWidth(1.0);
}

// The delayed requests are keyed by the addresses of two members, so they are withdrawn before
// those addresses stop belonging to this object.
HVMyAgendaViewController::~HVMyAgendaViewController() {
    fnd::RunLoop::main().cancelPreviousPerformRequests(&scrollToFirstEventRequest_);
    fnd::RunLoop::main().cancelPreviousPerformRequests(&showArrowButtonsRequest_);
    if (popOverController_)
        popOverController_->dismissPopoverAnimated(false);
}

// MARK: Dates

fnd::Date HVMyAgendaViewController::midnightOf(fnd::Date date) const {
    // Keeps only year, month and day in the event's calendar, so 14:30 becomes 00:00 of the same
    // day there. Without an event, or when the calendar gives no date, the input comes back
    // unchanged, so callers can't count on a midnight in those cases.
    auto running = event();
    if (!running)
        return date;
    const fnd::Calendar& calendar = running->calendar();
    return calendar.date(calendar.components(fnd::UnitYear | fnd::UnitMonth | fnd::UnitDay, date)).value_or(date);
}

fnd::Date HVMyAgendaViewController::today() const {
    return midnightOf(fnd::Clock::current()->date());
}

// MARK: Life cycle

void HVMyAgendaViewController::viewDidLoad() {
    HVViewController::viewDidLoad();
    auto self = fnd::sharedSelf(this);
    auto main = mainView();
    auto content = main ? main->contentView() : nullptr;
    if (!content)
        return;
    auto strip = std::make_shared<ui::ScrollView>(frameForPagingScrollView());
    strip->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    strip->setBackgroundColor(gfx::Color::clear());
    strip->showsVerticalScrollIndicator = true;
    strip->showsHorizontalScrollIndicator = false;
    strip->setDecelerationRate(ui::ScrollAxis::FastDeceleration);
    // This aliasing pointer shares the controller's ownership count but points at its
    // ScrollViewDelegate base.
    strip->setDelegate(std::shared_ptr<ui::ScrollViewDelegate>(self, static_cast<ui::ScrollViewDelegate*>(this)));
    strip->setAccessibilityLabel("agenda days");
    content->addSubview(strip);
    // The member is weak, as the view hierarchy holds the strip. Later methods therefore lock it
    // through pagingScrollView() and return early when it is gone.
    pagingScrollView_ = strip;

    if (ui::Screen::main().idiom() != ui::Idiom::Pad) {
        std::optional<gfx::Color> tint;
        if (auto d = design(); d && !d->headerTxtColor().empty())
            tint = color(d->headerTxtColor());
        // Takes the step as a member function pointer so that both arrows share one builder. The
        // weak binding keeps a bar item from holding the controller that owns its navigation item.
        auto arrow = [&](const char* name, void (HVMyAgendaViewController::*step)()) {
            auto item = ui::BarButtonItem::make(
                imageNamed(name, tint), ui::BarButtonItemStyle::Bordered,
                fnd::bindWeak(this, [step](HVMyAgendaViewController& agenda, ui::BarButtonItem&) {
                    (agenda.*step)();
                }));
            item->setAccessibilityLabel(name);
            return item;
        };
        // An arrow is added only beside a bar item that is already there, which keeps its first
        // place in the list. Otherwise leftItem_ or rightItem_ stays empty, and each use of them
        // checks for that.
        auto& item = navigationItem();
        if (auto left = item.leftBarButtonItem()) {
            auto previous = arrow("leftArrow", &HVMyAgendaViewController::gotoPreviousPage);
            item.setLeftBarButtonItems({left, previous});
            leftItem_ = previous;
        }
        if (auto right = item.rightBarButtonItem()) {
            auto next = arrow("rightArrow", &HVMyAgendaViewController::gotoNextPage);
            item.setRightBarButtonItems({right, next});
            rightItem_ = next;
        }
    }

    pinch_ = std::make_shared<ui::PinchGestureRecognizer>();
    pinch_->addTarget(
        this, fnd::bindWeak(this, [](HVMyAgendaViewController& agenda, ui::GestureRecognizer& recognizer) {
            agenda.pinched(static_cast<ui::PinchGestureRecognizer&>(recognizer));
        }));
    ui::addGestureRecognizer(*strip, pinch_);

    auto groups = moduleGroupsByName();
    if (!groups.empty()) {
        setEventsGroup(groups);
        // setEventsGroup has already shown the first group, so this call returns at once unless
        // days_ is still empty.
        setCurrentEventsGroup(eventsGroup_.front());
        addSignOutOption();
    } else {
        // Signed out: the event's own days, without boxes, under the sign-in form.
        setCurrentEventsGroup(nullptr);
        // Posted, so the form is presented after viewDidLoad has returned. The weak binding drops
        // the call if the screen is gone by then.
        fnd::RunLoop::main().post(fnd::bindWeak(this, &HVMyAgendaViewController::login));
    }
}

void HVMyAgendaViewController::viewDidLayoutSubviews() {
    HVViewController::viewDidLayoutSubviews();
    auto main = mainView();
    auto strip = pagingScrollView();
    if (!main || !strip)
        return;
    const ui::EdgeInsets insets = optimalContentInsets(*this);
    // The strip fills the main view between the top and bottom insets. A changed width can uncover
    // more pages, hence the tiling right after.
    strip->setFrame({0, insets.top, main->bounds().width(), main->bounds().height() - insets.top - insets.bottom});
    tilePages();
}

void HVMyAgendaViewController::willAnimateRotationToInterfaceOrientation(ui::Orientation orientation, double duration) {
    HVViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    tilePages();
}

// The popover is hidden for the turn but popOverController_ is not cleared here, because
// didRotateFromInterfaceOrientation uses it to present again from the box's frame after the layout
// has changed.
void HVMyAgendaViewController::willRotateToInterfaceOrientation(ui::Orientation orientation, double duration) {
    HVViewController::willRotateToInterfaceOrientation(orientation, duration);
    if (popOverController_ && popOverEventButton())
        popOverController_->dismissPopoverAnimated(false);
}

void HVMyAgendaViewController::didRotateFromInterfaceOrientation(ui::Orientation from) {
    HVViewController::didRotateFromInterfaceOrientation(from);
    if (popOverController_ && popOverEventButton())
        presentPopover(false);
}

// Sorts a copy, leaving the module's own order alone. Groups with equal names keep their order in
// the module, so the first one, which is shown by default, is predictable.
std::vector<std::shared_ptr<HVMyAgendaEventsGroup>> HVMyAgendaViewController::moduleGroupsByName() const {
    auto groups = myAgendaModule_ ? myAgendaModule_->eventsGroups() : std::vector<std::shared_ptr<HVMyAgendaEventsGroup>>{};
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a->name() < b->name(); });
    return groups;
}

void HVMyAgendaViewController::addSignOutOption() {
    auto self = fnd::sharedSelf(this);
    options.addCustomOption(fnd::localizedString("global_sign_out"), nullptr,
                             HVOptionAction::bind(self, &HVMyAgendaViewController::logout));
}

// MARK: Groups and days

void HVMyAgendaViewController::setEventsGroup(std::vector<std::shared_ptr<HVMyAgendaEventsGroup>> groups) {
    // An unchanged list is skipped, but an empty one goes on, so that the first call while signed
    // out still reaches setCurrentEventsGroup and lays out days.
    if (groups == eventsGroup_ && !groups.empty())
        return;
    eventsGroup_ = std::move(groups);
    options.sortingOptions()->options().clear();
    groupOptions_.clear();
    // A single group leaves nothing to choose, so options exist only from two groups up.
    // groupOptions_ is thus either empty or exactly as long as eventsGroup_, which
    // setCurrentEventsGroup relies on when it uses one index for both.
    if (eventsGroup_.size() >= 2) {
        auto self = fnd::sharedSelf(this);
        for (const auto& group : eventsGroup_) {
            auto option = std::make_shared<HVOptionExclusive>(
                group->name(), nullptr,
                HVOptionAction::bind(self, [](HVMyAgendaViewController& agenda, const HVOptionParameter& chosen) {
                    if (auto picked = chosen.object<HVMyAgendaEventsGroup>())
                        agenda.setCurrentEventsGroup(picked);
                }),
                HVOptionParameter(group));
            options.sortingOptions()->options().push_back(option);
            groupOptions_.push_back(option);
        }
        // A second loop is needed because each exclusive option receives the list of its rivals,
        // which is complete only once every option has been added.
        for (const auto& option : groupOptions_)
            option->setOptions(options.sortingOptions()->optionsList());
    }
    if (!eventsGroup_.empty()) {
        // Must follow the building of groupOptions_, since this call marks the option of the
        // chosen group. It also writes start days into the events, which the save after it stores.
        setCurrentEventsGroup(eventsGroup_.front());
        services()->saveContext();
    } else {
        setCurrentEventsGroup(nullptr);
    }
}

void HVMyAgendaViewController::setCurrentEventsGroup(const std::shared_ptr<HVMyAgendaEventsGroup>& group) {
    // The first call with no group still lays out the event's own days.
    if (group == currentEventsGroup_ && !days_.empty())
        return;
    currentEventsGroup_ = group;
    auto strip = pagingScrollView();
    // Page indexes refer to the old days_, so all pages go back to the pool before the days are
    // rebuilt. Otherwise tilePages would take a page with a matching index as already shown and
    // keep the old group's day on it.
    for (const auto& page : visiblePages_) {
        recycledPages_.insert(page);
        page->removeFromSuperview();
    }
    visiblePages_.clear();
    for (std::size_t i = 0; i < groupOptions_.size() && group; ++i)
        if (eventsGroup_[i] == group)
            groupOptions_[i]->setSelected(true);

    auto running = event();
    if (!running)
        return;
    // The range starts as the event's own, with today standing in for a missing start and the
    // start for a missing end. Agenda items then widen it: an event from the 10th to the 12th with
    // an item on the 9th gives four pages, the 9th to the 12th.
    fnd::Date first = running->start().value_or(today()), last = running->end().value_or(first);
    if (group)
        for (const auto& shown : group->events()) {
            auto start = shown->startDate(), end = shown->endDate();
            if (start && start->seconds < first.seconds)
                first = *start;
            if (end && end->seconds > last.seconds)
                last = *end;
            if (start)
                shown->setStartDay(fnd::Value(midnightOf(*start)));
        }
    days_.clear();
    const fnd::Calendar& calendar = running->calendar();
    const fnd::Date lastDay = midnightOf(last);
    // Both ends are included, so a range within one day gives one page.
    for (fnd::Date day = midnightOf(first); day.seconds <= lastDay.seconds;) {
        days_.push_back(day);
        // Steps by calendar day instead of 86400 seconds, because a day with a clock change is
        // shorter or longer. The check below ends the loop if the calendar gives no later date,
        // which would otherwise repeat forever.
        auto next = calendar.dateByAdding(HVEventInfo::oneDayComponents(), day);
        if (!next || next->seconds <= day.seconds)
            break;
        // A day that starts after a change of offset is still that day's midnight.
        day = midnightOf(*next);
    }
    // Before the view is loaded only the days are computed; viewDidLoad calls again once the strip
    // exists.
    if (!strip)
        return;
    // The size has to be set before scrolling, as scrollToPageX clamps against it.
    strip->setContentSize(contentSizeForPagingScrollView());
    tilePages();
    auto found = std::find_if(days_.begin(), days_.end(), [&](fnd::Date day) { return day.seconds == today().seconds; });
    if (found != days_.end()) {
        scrollToPageX(pageWidth * double(found - days_.begin()));
    } else {
        // With today outside the agenda, the strip goes to the day of the group's earliest event
        // instead. Without a group it stays where it is.
        fnd::RunLoop::main().post(fnd::bindWeak(this, &HVMyAgendaViewController::goToNearestDay));
    }
}

void HVMyAgendaViewController::scrollToPageX(double x) {
    auto strip = pagingScrollView();
    if (!strip)
        return;
    // Stops the last page at the right edge: five pages are 1600 wide, so a strip 768 wide scrolls
    // to 832 at most. When the pages are narrower than the strip, largest is negative and the
    // outer max gives 0. The vertical offset returns to the top.
    const double largest = strip->contentSize().width - strip->bounds().width();
    strip->setContentOffset({std::max(0.0, std::min(x, largest)), 0}, false);
}

void HVMyAgendaViewController::goToNearestDay() {
    if (!currentEventsGroup_)
        return;
    auto events = currentEventsGroup_->events();
    const HVMyAgendaEvent* earliest = nullptr;
    // Events without a start date are passed over, and of two equal starts the first in the
    // group's order wins.
    for (const auto& shown : events)
        if (shown->startDate() && (!earliest || shown->startDate()->seconds < earliest->startDate()->seconds))
            earliest = shown.get();
    if (!earliest)
        return;
    const fnd::Date day = midnightOf(*earliest->startDate());
    // Can compare exact seconds because days_ and this day both come from midnightOf.
    auto found = std::find_if(days_.begin(), days_.end(), [&](fnd::Date d) { return d.seconds == day.seconds; });
    if (found == days_.end())
        return;
    const double x = pageWidth * double(found - days_.begin());
    fnd::RunLoop::main().post(
        fnd::bindWeak(this, [x](HVMyAgendaViewController& agenda) { agenda.scrollToPageX(x); }));
}

// MARK: Pages

ui::Rect HVMyAgendaViewController::frameForPagingScrollView() const {
    auto main = mainView();
    auto content = main ? main->contentView() : nullptr;
    return content ? content->bounds() : ui::Rect{};
}

ui::Rect HVMyAgendaViewController::frameForPageAtIndex(std::size_t index) const {
    return {pageWidth * double(index), 0, pageWidth, heightAgendaView_};
}

ui::Size HVMyAgendaViewController::contentSizeForPagingScrollView() const {
    return {pageWidth * double(days_.size()), heightAgendaView_};
}

std::shared_ptr<HVMyAgendaView> HVMyAgendaViewController::dequeueRecycledPage() {
    if (recycledPages_.empty())
        return nullptr;
    // Which page comes out doesn't matter: configurePage resets its index, frame, day and boxes
    // before it is shown.
    auto page = *recycledPages_.begin();
    recycledPages_.erase(recycledPages_.begin());
    return page;
}

bool HVMyAgendaViewController::isDisplayingPageForIndex(std::size_t index) const {
    return std::any_of(visiblePages_.begin(), visiblePages_.end(),
                       [&](const auto& page) { return page->index() == index; });
}

void HVMyAgendaViewController::tilePages() {
    auto strip = pagingScrollView();
    if (!strip || days_.empty())
        return;
    const ui::Rect visible = strip->bounds();
    long first = static_cast<long>(std::floor(static_cast<float>(visible.minX() / pageWidth)));
    // Taking 1 off the right edge leaves out a page that only touches it. At offset 320 with a
    // strip 320 wide the edge is 640, and 639 / 320 gives page 1; at offset 330 it gives page 2,
    // which shows a 10-point sliver.
    long last = static_cast<long>(std::floor((visible.maxX() - 1) / pageWidth));
    // Scrolling past an end can give indexes outside the agenda, such as -1 at offset -50, so the
    // range is cut to the existing days.
    first = std::max(first, 0L);
    last = std::min(last, static_cast<long>(days_.size()) - 1);
    // Pages that left the view are recycled before new ones are needed, so the loop below can
    // reuse them in the same pass.
    for (auto it = visiblePages_.begin(); it != visiblePages_.end();) {
        const long index = static_cast<long>((*it)->index());
        if (index < first || index > last) {
            (*it)->removeFromSuperview();
            recycledPages_.insert(*it);
            it = visiblePages_.erase(it);
        } else {
            ++it;
        }
    }
    for (long index = first; index <= last; ++index) {
        // A page still in view is left alone and keeps its loaded boxes; configuring it again
        // would empty it at each scroll step.
        if (isDisplayingPageForIndex(static_cast<std::size_t>(index)))
            continue;
        auto page = dequeueRecycledPage();
        if (!page) {
            page = std::make_shared<HVMyAgendaView>();
            // Set only on new pages, since a recycled one still has its design.
            page->setDesign(design());
        }
        configurePage(*page, static_cast<std::size_t>(index));
        strip->addSubview(page);
        visiblePages_.insert(page);
    }
}

void HVMyAgendaViewController::configurePage(HVMyAgendaView& page, std::size_t index) {
    page.setIndex(index);
    page.setFrame(frameForPageAtIndex(index));
    page.setDay(days_.at(index));
    // A recycled page still holds another day's boxes, which must not show until loadDayEvents has
    // run.
    page.setEvents({});
    if (auto strip = pagingScrollView())
        if (auto label = page.dateLabel())
            label->setFrame({label->frame().x(), strip->contentOffset().y, label->frame().width(), label->frame().height()});
    // Passes the index and not the page, because the page may have been recycled for another day
    // by the time this runs.
    fnd::RunLoop::main().post(
        fnd::bindWeak(this, [index](HVMyAgendaViewController& agenda) { agenda.loadDayEvents(index); }));
}

void HVMyAgendaViewController::loadDayEvents(std::size_t index) {
    // The days may have been replaced by a shorter list since this call was posted.
    if (index >= days_.size())
        return;
    auto running = event();
    const fnd::Date day = days_[index];
    const fnd::Date dayEnd = running ? running->calendar().dateByAdding(HVEventInfo::oneDayComponents(), day).value_or(day + 86400)
                                     : day + 86400;
    std::vector<std::shared_ptr<HVMyAgendaEvent>> matching;
    if (currentEventsGroup_)
        for (const auto& shown : currentEventsGroup_->events()) {
            auto start = shown->startDate(), end = shown->endDate();
            // Matches by overlap, so an event from 22:00 to 02:00 gets a box on both days. One
            // that lacks a start or an end gets none.
            if (start && end && start->seconds <= dayEnd.seconds && end->seconds >= day.seconds)
                matching.push_back(shown);
        }
    auto strip = pagingScrollView();
    for (const auto& page : visiblePages_) {
        if (page->index() != index)
            continue;
        page->setEvents(matching);
        page->onEventButtonTouchedBlock = fnd::bindWeak(this, &HVMyAgendaViewController::openAgendaEvent);
        shouldScrollToFirstEvent_ = true;
        // While the strip moves no request is made here; the flag stays set, and
        // scrollViewAdjustOffset makes the request when the movement ends.
        if (strip && !strip->isDragging() && !strip->isDecelerating())
            fnd::RunLoop::main().performAfterDelay(
                0.5, &scrollToFirstEventRequest_,
                fnd::bindWeak(this, &HVMyAgendaViewController::scrollToFirstEvent));
    }
}

// MARK: Scrolling

void HVMyAgendaViewController::scrollToFirstEvent() {
    auto strip = pagingScrollView();
    // The flag makes this a single step per load: several pages may each have scheduled it, and
    // the first run clears it for the rest.
    if (!shouldScrollToFirstEvent_ || !strip)
        return;
    shouldScrollToFirstEvent_ = false;
    const fnd::Date now = fnd::Clock::current()->date();
    const fnd::Date midnight = today();
    std::optional<double> target;
    // Today's page takes precedence and brings the current time into view. Only when it isn't
    // visible does the smallest y among the visible pages' front events count.
    for (const auto& page : visiblePages_)
        if (page->day().seconds == midnight.seconds)
            target = page->yCoordForDate(now);
    if (!target)
        for (const auto& page : visiblePages_) {
            if (page->events().empty())
                continue;
            const double y = page->yCoordForDate(page->events().front()->startDate().value_or(page->day()));
            target = target ? std::min(*target, y) : y;
        }
    if (!target)
        return;
    const double largest = strip->contentSize().height - strip->bounds().height();
    // Leaves the margin above the target and stays inside the content: a target at 700 gives 606,
    // and on a page 1500 high in a strip 500 high nothing goes beyond 1000.
    const double y = std::max(0.0, std::min(*target - marginAboveFirstEvent, largest));
    if (y != strip->contentOffset().y)
        strip->setContentOffset({strip->contentOffset().x, y}, true);
}

void HVMyAgendaViewController::scrollViewDidScroll(ui::ScrollView& strip) {
    // Tiling comes first, so that pages just added are among those whose labels are moved. Setting
    // each label to the vertical offset holds the date at the top while the hours scroll beneath
    // it.
    tilePages();
    for (const auto& page : visiblePages_)
        if (auto label = page->dateLabel())
            label->setFrame({label->frame().x(), strip.contentOffset().y, label->frame().width(), label->frame().height()});
}

// A drag takes over from pending automatic steps, which could otherwise move the strip under the
// finger. The arrows stay disabled until showArrowButtons runs after the snap.
void HVMyAgendaViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    if (auto left = leftItem())
        left->setEnabled(false);
    if (auto right = rightItem())
        right->setEnabled(false);
    shouldScrollToFirstEvent_ = false;
    fnd::RunLoop::main().cancelPreviousPerformRequests(&scrollToFirstEventRequest_);
    fnd::RunLoop::main().cancelPreviousPerformRequests(&showArrowButtonsRequest_);
}

void HVMyAgendaViewController::scrollViewDidEndDragging(ui::ScrollView& strip, bool willDecelerate) {
    // With deceleration still to come, snapping waits for scrollViewDidEndDecelerating.
    if (!willDecelerate)
        scrollViewAdjustOffset(strip);
}

void HVMyAgendaViewController::scrollViewDidEndDecelerating(ui::ScrollView& strip) {
    scrollViewAdjustOffset(strip);
}

void HVMyAgendaViewController::scrollViewDidEndScrollingAnimation(ui::ScrollView& strip) {
    scrollViewAdjustOffset(strip);
}

void HVMyAgendaViewController::scrollViewAdjustOffset(ui::ScrollView& strip) {
    fnd::RunLoop::main().performAfterDelay(
        0.5, &scrollToFirstEventRequest_, fnd::bindWeak(this, &HVMyAgendaViewController::scrollToFirstEvent));
    const ui::Point offset = strip.contentOffset();
    const double largest = strip.contentSize().width - strip.bounds().width();
    // Either end is a valid resting place, even when the right one isn't a multiple of the page
    // width, as with 832 in a strip 768 wide. Snapping there would pull the last page partly out
    // of view.
    if (offset.x == 0 || offset.x == largest || visiblePages_.empty()) {
        showArrowButtons();
        return;
    }
    // The nearest page; on a tie the one of the lower index.
    const HVMyAgendaView* nearest = nullptr;
    // At offset 500 the pages at 320 and 640 are 180 and 140 away, so the strip moves on by 140.
    // The index decides ties because the set is ordered by pointer, which would make the result
    // vary.
    for (const auto& page : visiblePages_) {
        const double distance = std::abs(page->frame().x() - offset.x);
        if (!nearest || distance < std::abs(nearest->frame().x() - offset.x) ||
            (distance == std::abs(nearest->frame().x() - offset.x) && page->index() < nearest->index()))
            nearest = page.get();
    }
    const double d = nearest->frame().x() - offset.x;
    // Already on a page: nothing to move, and no animation whose end would snap again.
    if (d != 0)
        strip.setContentOffset({offset.x + d, offset.y}, true);
    // The delay gives the snap time to move, as showArrowButtons judges by the pages visible when
    // it runs.
    fnd::RunLoop::main().performAfterDelay(0.3, &showArrowButtonsRequest_,
                                           fnd::bindWeak(this, &HVMyAgendaViewController::showArrowButtons));
}

void HVMyAgendaViewController::showArrowButtons() {
    auto left = leftItem(), right = rightItem();
    if (left)
        left->setEnabled(true);
    if (right)
        right->setEnabled(true);
    if (visiblePages_.empty())
        return;
    std::size_t lowest = std::numeric_limits<std::size_t>::max(), highest = 0;
    // The set isn't in page order, so both ends are searched for. With five days and pages 2 and 3
    // visible both arrows are enabled; once page 4 shows, 4 + 1 < 5 fails and the right one is
    // disabled.
    for (const auto& page : visiblePages_) {
        lowest = std::min(lowest, page->index());
        highest = std::max(highest, page->index());
    }
    if (left)
        left->setEnabled(lowest != 0);
    if (right)
        right->setEnabled(highest + 1 < days_.size());
}

void HVMyAgendaViewController::gotoPreviousPage() {
    auto strip = pagingScrollView();
    if (!strip)
        return;
    // The end of this animation reaches scrollViewAdjustOffset, which snaps if needed and has the
    // arrows set again. The opposite arrow is disabled meanwhile.
    strip->setContentOffset({std::max(0.0, strip->contentOffset().x - pageWidth), strip->contentOffset().y}, true);
    if (auto right = rightItem())
        right->setEnabled(false);
}

void HVMyAgendaViewController::gotoNextPage() {
    auto strip = pagingScrollView();
    if (!strip)
        return;
    const double largest = strip->contentSize().width - strip->bounds().width();
    // Near the end the step is shortened: from 640 with a limit of 832, the strip moves by 192 and
    // not 320.
    strip->setContentOffset({std::min(largest, strip->contentOffset().x + pageWidth), strip->contentOffset().y}, true);
    if (auto left = leftItem())
        left->setEnabled(false);
}

void HVMyAgendaViewController::pinched(ui::PinchGestureRecognizer& recognizer) {
    auto strip = pagingScrollView();
    if (!strip)
        return;
    const double scale = recognizer.scale();
    const double offsetY = strip->contentOffset().y;
    // The distance of the pinch from the top of the visible strip, which must be the same after
    // zooming.
    const double a = recognizer.location().y - offsetY;
    const double proposed = heightAgendaView_ * scale;
    const double stripHeight = strip->bounds().height();
    // A page must stay taller than the strip and below five times its height. A pinch beyond that
    // changes nothing and leaves the recognizer's scale to go on accumulating.
    if (!(stripHeight < proposed && proposed < 5 * stripHeight))
        return;
    heightAgendaView_ = proposed;
    // Pages tiled here already get the new height through configurePage; the loop below gives it
    // to those that were visible before.
    tilePages();
    for (const auto& page : visiblePages_)
        page->setFrame(frameForPageAtIndex(page->index()));
    strip->setContentSize(contentSizeForPagingScrollView());
    // Keeps the hour under the fingers in place. With offset 400, a 200 and scale 1.5, the content
    // point 600 moves to 900, and an offset of 700 shows it 200 below the top again.
    strip->setContentOffset({strip->contentOffset().x, offsetY * scale + a * scale - a}, false);
    // The height already includes this scale, so the next callback must report only the change
    // since now, or the zoom would compound.
    recognizer.setScale(1);
}

// MARK: Opening an event

std::shared_ptr<HVViewController>
HVMyAgendaViewController::screenForAgendaEvent(const std::shared_ptr<HVMyAgendaEvent>& shown) const {
    if (!shown)
        return nullptr;
    const std::string target = shown->target(), type = shown->targettype();
    // Both target and type are needed to lead elsewhere; if either is missing, the event's own
    // detail opens.
    if (target.empty() || type.empty()) {
        auto detail = std::make_shared<HVMyAgendaEventViewController>();
        detail->setAgendaEvent(shown);
        return detail;
    }
    if (type == "url") {
        // The provider's address opens only as a web page: no local files, no other schemes.
        if (!isWebAddress(target))
            return nullptr;
        auto web = std::make_shared<HVWebViewController>();
        web->setModule(module());
        web->setUrl(target);
        return web;
    }
    static const std::pair<const char*, const char*> cards[] = {
        {"exhibitor", "HVExhibitor"}, {"scheduler", "HVConference"}, {"speaker", "HVSpeaker"}, {"product", "HVProduct"}};
    for (const auto& [name, entity] : cards) {
        if (type != name)
            continue;
        std::int64_t id = 0;
        // stoll throws for text that doesn't start with a number and for one out of range. Such a
        // target opens nothing.
        try {
            id = std::stoll(target);
        } catch (...) {
            return nullptr;
        }
        return cardViewControllerWithItem(services()->itemOfType(entity, id));
    }
    return nullptr;
}

void HVMyAgendaViewController::openAgendaEvent(HVMyAgendaEventButton& box) {
    auto screen = screenForAgendaEvent(box.event());
    if (!screen)
        return;
    if (ui::Screen::main().idiom() == ui::Idiom::Pad) {
        // The previous popover goes first, so that only one is open when another box is tapped.
        if (popOverController_)
            popOverController_->dismissPopoverAnimated(false);
        popOverController_.reset();
        auto wrapper = HVNavigationControllerIPhone::make(screen);
        wrapper->setNavigationBarHidden(true);
        auto popover = std::make_shared<ui::PopoverController>(wrapper);
        auto self = fnd::sharedSelf(this);
        popover->setDelegate(std::shared_ptr<ui::PopoverControllerDelegate>(self, static_cast<ui::PopoverControllerDelegate*>(this)));
        // Passthrough views keep receiving touches while the popover is open, so a tap on another
        // box opens that event directly. They are held weakly because their pages may be recycled
        // meanwhile.
        std::vector<std::weak_ptr<ui::View>> boxes;
        for (const auto& page : visiblePages_)
            for (const auto& other : page->eventsButtons())
                boxes.push_back(other);
        popover->setPassthroughViews(std::move(boxes));
        wrapper->setParentPopOverController(popover);
        popOverController_ = popover;
        popOverEventButton_ = std::static_pointer_cast<HVMyAgendaEventButton>(box.shared_from_this());
        presentPopover(true);
        return;
    }
    auto* navigation = navigationController();
    if (!navigation)
        return;
    // Anything pushed above the agenda is removed first, so event screens don't pile up and going
    // back leads to the agenda.
    navigation->popToViewController(this, true);
    navigation->pushViewController(screen, true);
}

void HVMyAgendaViewController::presentPopover(bool animated) {
    // The box is held weakly and may be gone or detached after its page was refilled; without a
    // superview there is no coordinate space for its frame.
    auto box = popOverEventButton();
    auto holder = box ? box->superview() : nullptr;
    if (!popOverController_ || !box || !holder)
        return;
    popOverController_->presentPopoverFromRect(box->frame(), *holder,
                                               ui::PopoverArrowDirectionLeft | ui::PopoverArrowDirectionRight, animated);
}

void HVMyAgendaViewController::popoverControllerDidDismissPopover(ui::PopoverController& popover) {
    // A late notice from a popover that was already replaced must not clear the current one.
    if (popOverController_.get() == &popover)
        popOverController_.reset();
}

// MARK: Signing in and out

void HVMyAgendaViewController::login() {
    auto form = std::make_shared<HVMyAgendaLoginViewController>();
    auto self = fnd::sharedSelf(this);
    form->delegate = std::shared_ptr<HVMyAgendaLoginViewControllerDelegate>(
        self, static_cast<HVMyAgendaLoginViewControllerDelegate*>(this));
    form->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    presentModal(form);
}

void HVMyAgendaViewController::loginViewControllerDidLog(HVMyAgendaLoginViewController& form) {
    if (auto* presented = form.navigationController())
        presented->dismissViewController(true);
    // Reads the groups again from the module, since signing in is what fills them; this also
    // rebuilds the days and pages.
    setEventsGroup(moduleGroupsByName());
    addSignOutOption();
    if (eventsGroup_.size() >= 2)
        options.openOptionsPanel();
}

void HVMyAgendaViewController::loginViewControllerDidNotLog(HVMyAgendaLoginViewController& form) {
    // Holds the controller until the method ends, as leaving the screen in goBack may release the
    // last other reference.
    auto self = shared_from_this();
    if (auto* presented = form.navigationController())
        presented->dismissViewController(true);
    goBack();
}

void HVMyAgendaViewController::logout() {
    if (myAgendaModule_) {
        // Keeps its own list of the groups, which is still needed to delete each one after the
        // module has let go of them.
        auto groups = myAgendaModule_->eventsGroups();
        myAgendaModule_->removeEventsGroups(groups);
        for (const auto& group : groups)
            myAgendaModule_->context()->deleteObject(group);
    }
    setEventsGroup({});
    // The next sign-in adds the sign-out option again, so leaving it here would list it twice.
    options.customOptions()->options().clear();
    services()->saveContext();
    login();
}
