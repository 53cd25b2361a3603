#include "Platform/Device/EventStore.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/Platform/Device/CalendarFile.h"
#include "tests/Platform/Foundation/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Waits for what the calendar's queue holds to run.
void drainCalendarQueue() {
    device::EventStore::queue()->sync([] {});
}

} // namespace

// Each save adds an event with a new identifier to the file, with its times, texts and, when asked, a
// display alarm before the start; another reader finds them all.
TEST(EventStore, EachSaveAddsAnEventToTheCalendarFile) {
    ScratchFolder folder;
    device::EventStore store(folder / "Calendar/calendar.ics");
    device::CalendarEvent talk{"Robotics: a talk", fnd::Date(1780988400), fnd::Date(1780988400 + 5400),
                               std::string("Auditorium"), "A session.", -600.0};
    std::string error;
    auto first = store.saveEvent(talk, &error);
    ASSERT_TRUE(first) << error;
    device::CalendarEvent plain{"No room", fnd::Date(1780992000), fnd::Date(1780993800), std::nullopt, "", std::nullopt};
    auto second = store.saveEvent(plain, &error);
    ASSERT_TRUE(second) << error;
    auto third = store.saveEvent(talk, &error);
    ASSERT_TRUE(third) << error;

    auto events = readCalendarFile(store.defaultCalendarForNewEvents());
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 3u);
    const auto& a = (*events)[0];
    EXPECT_EQ(a.uid, *first);
    EXPECT_EQ(a.summary, "Robotics: a talk");
    EXPECT_EQ(a.location, "Auditorium");
    EXPECT_EQ(a.description, "A session.");
    EXPECT_EQ(a.start, 1780988400);
    EXPECT_EQ(a.end, 1780988400 + 5400);
    EXPECT_EQ(a.alarms, std::vector<int>{-600});
    const auto& b = (*events)[1];
    EXPECT_EQ(b.uid, *second);
    EXPECT_FALSE(b.hasLocation);
    EXPECT_TRUE(b.alarms.empty());
    EXPECT_NE((*events)[2].uid, *first);
}

// A file that is not a calendar stays as it is, byte for byte, and each save on it says why it failed: text
// that is no iCalendar at all, and an event without the calendar around it (which libical reads as a
// component of its own).
TEST(EventStore, ADamagedCalendarIsKeptAndNothingIsSaved) {
    const struct {
        const char* what;
        std::string text;
    } damaged[] = {
        {"not a calendar", "not a calendar\n"},
        {"an event alone", "BEGIN:VEVENT\r\nUID:lone\r\nSUMMARY:Lone\r\nDTSTART:20260601T090000Z\r\n"
                           "DTEND:20260601T100000Z\r\nEND:VEVENT\r\n"},
    };
    for (const auto& file : damaged) {
        SCOPED_TRACE(file.what);
        ScratchFolder folder;
        const std::string path = folder / "calendar.ics";
        ASSERT_TRUE(fnd::writeFileAtomically(path, file.text));
        device::EventStore store(path);
        for (const char* title : {"Talk", "Another talk"}) {
            std::string error;
            EXPECT_FALSE(store.saveEvent({title, fnd::Date(0), fnd::Date(60), std::nullopt, "", std::nullopt},
                                         &error));
            EXPECT_NE(error.find("not an iCalendar file"), std::string::npos) << error;
            EXPECT_EQ(fnd::readFile(path), file.text);
        }
        // An event that ends before it starts is refused before the file is read.
        std::string error;
        EXPECT_FALSE(store.saveEvent(
            {"Backwards", fnd::Date(60), fnd::Date(0), std::nullopt, "", std::nullopt}, &error));
        EXPECT_NE(error.find("ends before it starts"), std::string::npos) << error;
        EXPECT_EQ(fnd::readFile(path), file.text);
    }
}

// Access is granted unless the user's setting refuses it; the answer comes on the calendar's queue, never on
// the asking thread. The default calendar lies in the documents folder.
TEST(EventStore, AccessIsAnsweredOnTheCalendarQueue) {
    ScratchFolder folder;
    fnd::setDocumentsDirectory(folder.path().string());
    device::EventStore store;
    EXPECT_EQ(store.defaultCalendarForNewEvents(), folder / "Calendar/calendar.ics");
    for (bool refused : {false, true}) {
        fnd::UserDefaults::standard().setBool(refused, device::EventStore::AccessRefusedKey);
        std::atomic<int> answers{0};
        std::atomic<bool> granted{false}, onQueue{false};
        const auto asking = std::this_thread::get_id();
        store.requestAccessToEvents([&](bool answer, std::optional<std::string> error) {
            granted = answer;
            onQueue = device::EventStore::queue()->isCurrent() && std::this_thread::get_id() != asking;
            EXPECT_FALSE(error);
            ++answers;
        });
        drainCalendarQueue();
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(granted, !refused);
        EXPECT_TRUE(onQueue);
    }
    fnd::UserDefaults::standard().setBool(false, device::EventStore::AccessRefusedKey);
    fnd::setDocumentsDirectory("");
}
