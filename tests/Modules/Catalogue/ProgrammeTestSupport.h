// The programme's fixture: the demo event read in a pinned locale, with the device in a zone unlike the
// event's (Europe/Paris), a virtual clock set within the programme, and sessions of its own on a day the demo
// leaves free (2026-06-20) for the boundary cases.
#pragma once

#include "Base/Model/HVConference.h"
#include "Base/Model/HVConferenceCategory.h"
#include "Base/Model/HVConferenceModule.h"
#include "CatalogueTestSupport.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/TimeZone.h"

#include <set>

// Midnight in Paris of the demo's first day (2026-06-09) and of the free day (2026-06-20).
inline constexpr double demoFirstDay = 1780956000;
inline constexpr double freeDay = demoFirstDay + 11 * 86400;

class ProgrammeTest : public CatalogueTest {
protected:
    explicit ProgrammeTest(const char* locale = "en_GB", ui::Device device = ui::Device::iPhone())
        : CatalogueTest(std::move(device)), locale_(locale) {}

    void SetUp() override {
        fnd::Locale::setCurrent(fnd::Locale(locale_));
        fnd::TimeZone::setCurrent(fnd::TimeZone::named("America/New_York"));
        CatalogueTest::SetUp();
        module = std::dynamic_pointer_cast<HVConferenceModule>(event->moduleWithName("scheduler"));
        ASSERT_TRUE(module);
        setNow(demoFirstDay + 8 * 3600);
    }

    void TearDown() override {
        CatalogueTest::TearDown();
        fnd::Locale::setCurrent(std::nullopt);
        fnd::TimeZone::setCurrent(std::nullopt);
    }

    static void setNow(double seconds) {
        auto clock = std::dynamic_pointer_cast<fnd::VirtualClock>(fnd::Clock::current());
        ASSERT_TRUE(clock);
        clock->setWallTime(seconds);
    }

    // A session of the programme, its keys derived as the import derives them.
    std::shared_ptr<HVConference> addSession(const std::string& name, double start, double end,
                                             const std::string& room = "Room A",
                                             const std::shared_ptr<HVConferenceCategory>& category = nullptr) {
        auto session = HVConference::insertInManagedObjectContext(*context);
        session->setId(fnd::Value(static_cast<std::int64_t>(9000 + ++added_)));
        session->setName(fnd::Value(name));
        session->setConferenceModule(module);
        session->setStartDate(fnd::Value(fnd::Date(start)));
        session->setEndDate(fnd::Value(fnd::Date(end)));
        session->setLocation(fnd::Value(room));
        if (category)
            session->addCategoriesObject(category);
        session->recomputeSectionKeys();
        // Saved, as the import saves: the home reads the store's rows.
        EXPECT_TRUE(context->save());
        return session;
    }

    std::shared_ptr<HVConferenceCategory> topConferenceCategory(std::size_t index) {
        return fetchAll<HVConferenceCategory>("HVConferenceCategory", "parentCategory == nil").at(index);
    }

    // The names of the sessions a list holds, in its order.
    static std::vector<std::string> namesOf(HVTableViewController& list) {
        std::vector<std::string> names;
        for (const auto& object : list.fetchedResultsController()->fetchedObjects())
            names.emplace_back(object->attributeValue("name").asText());
        return names;
    }

    std::shared_ptr<HVConferenceModule> module;

private:
    const char* locale_;
    int added_ = 0;
};
