/*
 * Asks whether a calendar copy gets an alarm, and writes a copy to the device's event store. The
 * two steps are separate: the sheet only reports the choice, and it is for the caller to build the
 * event from it and pass that to copyToCalendar.
 */
#include "Base/UI/HVCalendarCopy.h"

#include "Base/UI/SmallControls.h"
#include "Platform/Device/EventStore.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/AlertView.h"

#include <string>
#include <vector>

namespace {

void showCalendarResult(bool saved) {
    auto alert = std::make_shared<HVAlertView>(
        "", fnd::localizedString(saved ? "schl_calendar_alarm_success" : "schl_calendar_alarm_failed"),
        fnd::localizedString("global_ok"), std::vector<std::string>{});
    alert->show();
}

} // namespace

void showCalendarSheet(ui::View& view, std::function<void(bool withAlarm)> chosen) {
    auto sheet = ui::ActionSheet::make(fnd::localizedString("menu_action_calendar"),
                                       fnd::localizedString("global_cancel"), std::string(),
                                       std::vector<std::string>{fnd::localizedString("schl_calendar_alarm"),
                                                                fnd::localizedString("schl_calendar_no_alarm")});
    sheet->onDismiss = [chosen = std::move(chosen)](ui::ActionSheet& shown, int index) {
        // A negative index means that the sheet closed without a button, which counts as a cancel.
        if (index < 0 || index == shown.cancelButtonIndex())
            return;
        // The first of the other buttons is the one with the alarm, so the order of the two titles
        // above decides this answer.
        chosen(index == shown.firstOtherButtonIndex());
    };
    sheet->showInView(view);
}

void copyToCalendar(const device::CalendarEvent& copy, std::shared_ptr<std::atomic<bool>> alive) {
    auto store = std::make_shared<device::EventStore>();
    // The callback holds the store so that it lives until the answer comes, and its own copy of
    // the event, since the caller's may be gone by then.
    store->requestAccessToEvents([store, copy, alive](bool granted, std::optional<std::string> error) {
        // The flag is read only now because the screen can go while the question is open; a null
        // flag means that there is no screen to check.
        if (error || !granted || (alive && !alive->load()))
            return;
        std::string why;
        const bool saved = store->saveEvent(copy, &why).has_value();
        if (!saved)
            fnd::log("Unable to save the calendar event: {}", why);
        fnd::RunLoop::main().post([saved] { showCalendarResult(saved); });
    });
}
