/*
 * Checks how agenda modules and event groups are filled from JSON. A module takes its texts and
 * login form from "params", where "raz" empties the stored groups; a group reads its name and
 * events from a provider's answer. Both stop at the first list element that is not an object,
 * report code 110 and keep what they had read before it. The fixture's context, parser and error
 * serve each step, so later parses in a test act on what earlier ones stored.
 */
#include "Base/Model/HVMyAgendaEvent.h"
#include "Base/Model/HVMyAgendaEventsGroup.h"
#include "Base/Model/HVMyAgendaLoginItem.h"
#include "Base/Model/HVMyAgendaModule.h"
#include "ModelTestSupport.h"

#include <algorithm>

namespace {

class MyAgendaTest : public ModelTest {
protected:
    // Sorting the pairs by order, then by field id, makes the comparison independent of the order
    // in which loginItems() hands the items out.
    std::vector<std::pair<int, std::string>> formOf(const HVMyAgendaModule& module) {
        std::vector<std::pair<int, std::string>> fields;
        for (const auto& item : module.loginItems())
            fields.emplace_back(item->orderValue(), item->fieldId());
        std::sort(fields.begin(), fields.end());
        return fields;
    }
};

} // namespace

TEST_F(MyAgendaTest, ModuleReadsItsParamsAndForm) {
    auto module = HVMyAgendaModule::insertInManagedObjectContext(*context);
    ASSERT_TRUE(module->parseJSON(json(R"({"driver":"top","params":{"driver":"agenda_x","help":"Log in",
        "form":[{"fieldId":"login","type":"EMAIL"},{"fieldId":"pwd","secure":true,"order":9},{"fieldId":"code"}]}})"),
                                  &parser, 4, &error));
    // "driver" is given twice, and the one inside "params" wins over the "top" beside it.
    EXPECT_EQ(module->driver(), "agenda_x");
    EXPECT_EQ(module->help(), "Log in");
    using Form = std::vector<std::pair<int, std::string>>;
    // An item without "order" takes its index in the array: "login" gets 0 and "code" gets 2,
    // while "pwd", at index 1, keeps its explicit 9 and so sorts last.
    EXPECT_EQ(formOf(*module), (Form{{0, "login"}, {2, "code"}, {9, "pwd"}}));

    // "raz" empties the stored agenda and keeps the form; texts outside "params" count for nothing.
    auto group = HVMyAgendaEventsGroup::insertInManagedObjectContext(*context);
    module->addEventsGroupsObject(group);
    ASSERT_TRUE(module->parseJSON(json(R"({"params":{"raz":1,"help":5}})"), &parser, 4, &error));
    EXPECT_TRUE(module->eventsGroups().empty());
    EXPECT_TRUE(group->isDeleted());
    EXPECT_EQ(formOf(*module).size(), 3u);
    // The number 5 is not a text, so the stored help stays.
    EXPECT_EQ(module->help(), "Log in");

    // A "params" that is not an object is no failure: the parse succeeds and changes nothing that
    // is checked here.
    ASSERT_TRUE(module->parseJSON(json(R"({"params":"none"})"), &parser, 4, &error));
    EXPECT_EQ(module->driver(), "agenda_x");
}

TEST_F(MyAgendaTest, BadFormElementFailsAndKeepsTheItemsBeforeIt) {
    auto module = HVMyAgendaModule::insertInManagedObjectContext(*context);
    EXPECT_FALSE(module->parseJSON(json(R"({"params":{"form":[{"fieldId":"a"},"b",{"fieldId":"c"}]}})"),
                                   &parser, 4, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 110);
    // The text "b" at index 1 ends the parse, so "c" is not reached, yet "a" stays in the form.
    EXPECT_EQ(formOf(*module), (std::vector<std::pair<int, std::string>>{{0, "a"}}));
}

TEST_F(MyAgendaTest, GroupsAndEventsFromTheProvidersAnswer) {
    auto group = HVMyAgendaEventsGroup::insertInManagedObjectContext(*context);
    ASSERT_TRUE(group->parseJSON(json(R"({"name":"Mine","events":[
        {"name":"Talk","startDate":"2014-05-21T09:00:00+02:00","endDate":"2014-05-21T10:00:00+02:00",
         "targettype":"scheduler","target":"42","user":"Ann"}]})"),
                                 3, &error))
        << error->localizedDescription();
    EXPECT_EQ(group->name(), "Mine");
    ASSERT_EQ(group->events().size(), 1u);
    auto talk = group->events().front();
    EXPECT_EQ(talk->targettype(), "scheduler");
    EXPECT_EQ(talk->target(), "42");
    ASSERT_TRUE(talk->startDate());
    // 09:00 at +02:00 is 07:00 UTC, which is 1400655600 seconds since 1970; ignoring the offset
    // would give 7200 more.
    EXPECT_DOUBLE_EQ(talk->startDate()->seconds, 1400655600.0);
    EXPECT_DOUBLE_EQ(talk->endDate()->seconds - talk->startDate()->seconds, 3600.0);

    auto broken = HVMyAgendaEventsGroup::insertInManagedObjectContext(*context);
    EXPECT_FALSE(broken->parseJSON(json(R"({"events":[{"name":"kept"},"text"]})"), 3, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 110);
    ASSERT_EQ(broken->events().size(), 1u);
    EXPECT_EQ(broken->events().front()->name(), "kept");
}
