// The visit fixture with the agenda module's groups at hand, and small builders of agenda events.
#pragma once

#include "Base/Model/HVMyAgendaEvent.h"
#include "Base/Model/HVMyAgendaEventsGroup.h"
#include "Base/Model/HVMyAgendaLoginItem.h"
#include "Base/Model/HVMyAgendaModule.h"
#include "Platform/Foundation/Calendar.h"
#include "tests/Modules/Visit/VisitTestSupport.h"

// Extends the visit fixture with the event's "myagenda" module and builders that insert agenda
// groups and events straight into the fixture's object context. A test makes its moments with at,
// hands them to addEvent along with a group from addGroup, and reads group names back through
// groupNames. The builders depend on the context, and the group methods also on agendaModule, so
// none of them can be used before SetUp has run.
class MyAgendaTestBase : public VisitTest {
protected:
    explicit MyAgendaTestBase(ui::Device device = ui::Device::iPhone()) : VisitTest(std::move(device)) {}
    void SetUp() override {
        VisitTest::SetUp();
        // The lookup returns a general module, so the cast gives null both for a missing module
        // and for one of another class.
        agendaModule = std::dynamic_pointer_cast<HVMyAgendaModule>(event->moduleWithName("myagenda"));
        ASSERT_TRUE(agendaModule);
    }

    // A moment of the event's calendar (its zone).
    fnd::Date at(int year, int month, int day, int hour, int minute = 0) const {
        fnd::DateComponents c;
        c.year = year;
        c.month = month;
        c.day = day;
        c.hour = hour;
        c.minute = minute;
        return *event->calendar().date(c);
    }

    std::shared_ptr<HVMyAgendaEventsGroup> addGroup(const std::string& name) {
        auto group = HVMyAgendaEventsGroup::insertInManagedObjectContext(*context);
        group->setName(fnd::Value(name));
        agendaModule->addEventsGroupsObject(group);
        return group;
    }

    std::shared_ptr<HVMyAgendaEvent> addEvent(const std::shared_ptr<HVMyAgendaEventsGroup>& group,
                                              const std::string& name, fnd::Date start, fnd::Date end) {
        auto made = HVMyAgendaEvent::insertInManagedObjectContext(*context);
        made->setName(fnd::Value(name));
        made->setStartDate(fnd::Value(start));
        made->setEndDate(fnd::Value(end));
        // A null group leaves the event in the context without a group.
        if (group)
            group->addEventsObject(made);
        return made;
    }

    std::vector<std::string> groupNames() const {
        std::vector<std::string> names;
        for (const auto& group : agendaModule->eventsGroups())
            names.push_back(group->name());
        // Sorted so that expectations need not depend on the relation's order; duplicate names are
        // kept.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::shared_ptr<HVMyAgendaModule> agendaModule;
};
