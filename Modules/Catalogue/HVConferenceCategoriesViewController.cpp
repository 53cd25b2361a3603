/*
 * Fills one level of the conference category tree for a window of dates: the fetch keeps the
 * children of one parent, or the top level, that hold at least one conference starting in the
 * window. A row's counts and items come from a walk over the category's own conferences with the
 * same two bounds. Opening a category leads to a list of its conferences or to another instance of
 * this screen one level down, and both receive the window. The days and the parent must be set
 * before the fetch is configured, since its predicate and cache name are built from them.
 */
#include "Modules/Catalogue/HVConferenceCategoriesViewController.h"

#include "Base/Model/HVConferenceCategory.h"
#include "Base/Model/HVConferenceModule.h"
#include "Base/Model/HVEvent.h"
#include "Base/UI/HVCatalogueOpeners.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Store/Predicate.h"

#include <fmt/format.h>

HVConferenceCategoriesViewController::HVConferenceCategoriesViewController()
    : HVCategoriesViewController({"scheduler", "HVConferenceCategory", "HVConference", "conferences", "", 5,
                                  "Liste_Scheduler", "Liste_Scheduler"}) {}

std::shared_ptr<HVConferenceCategory> HVConferenceCategoriesViewController::parentCategory() const {
    return std::dynamic_pointer_cast<HVConferenceCategory>(parentObject());
}

void HVConferenceCategoriesViewController::setParentCategory(const std::shared_ptr<HVConferenceCategory>& parent) {
    setParentObject(parent);
}

std::shared_ptr<HVConferenceModule> HVConferenceCategoriesViewController::conferenceModule() const {
    return std::dynamic_pointer_cast<HVConferenceModule>(module());
}

// Both ends belong to the window, as with BETWEEN in the fetch predicate: for a window from 0 to
// 86400 seconds, a start at 86400 is kept and one at 86401 is not. A conference without a start
// date is left out.
std::vector<store::ObjectPtr> HVConferenceCategoriesViewController::conferencesInWindow(store::Object& category) const {
    std::vector<store::ObjectPtr> found;
    for (const auto& conference : category.toMany("conferences")) {
        fnd::Value start = conference->attributeValue("startDate");
        if (!start.isDate())
            continue;
        double seconds = start.asDate().seconds;
        if (seconds >= startDay_.seconds && seconds <= endDay_.seconds)
            found.push_back(conference);
    }
    return found;
}

void HVConferenceCategoriesViewController::countsOfCategory(store::Object& category, unsigned long& count,
                                                            unsigned long& inPlan) {
    auto conferences = conferencesInWindow(category);
    count = conferences.size();
    inPlan = static_cast<unsigned long>(
        std::count_if(conferences.begin(), conferences.end(), [](const auto& c) { return c->toOne("visit"); }));
    // The two out parameters are filled for any object, but only a real HVConferenceCategory can
    // also keep the numbers.
    if (auto* typed = dynamic_cast<HVConferenceCategory*>(&category)) {
        typed->setConferencesCount(static_cast<unsigned>(count));
        typed->setVisitCount(static_cast<unsigned>(inPlan));
    }
}

// False selects the conferences without a visit, not all of them, so the two calls split the
// window's conferences into two separate sets.
std::vector<store::ObjectPtr> HVConferenceCategoriesViewController::itemsOfCategory(store::Object& category,
                                                                                    bool inPlan) {
    std::vector<store::ObjectPtr> found;
    for (const auto& conference : conferencesInWindow(category))
        if (static_cast<bool>(conference->toOne("visit")) == inPlan)
            found.push_back(conference);
    return found;
}

void HVConferenceCategoriesViewController::configureFetch() {
    auto running = event();
    std::string day = running ? running->dateFormatterDayMediumStyle().string(startDay_) : std::string();
    std::vector<std::string> categories;
    if (!day.empty())
        categories.push_back(day);
    for (auto& name : parentNames())
        if (!name.empty())
            categories.push_back(std::move(name));
    analytics.xitiSubsite = kind().subsite;
    analytics.xitiPage = kind().levelPage;
    analytics.xitiPageCategories = std::move(categories);
    setTitle(day);

    // BETWEEN needs literal braces. They survive because this text is passed to fmt::format as an
    // argument and not as the format string.
    const char* window = "SUBQUERY(conferences, $s, $s.startDate BETWEEN {%@, %@}).@count > 0";
    std::vector<store::Any> arguments = {store::Any(fnd::Value(startDay_)), store::Any(fnd::Value(endDay_))};
    std::string parent = "nil";
    if (parentObject()) {
        parent = "%@";
        // Goes to the front because the parent's placeholder comes before the two dates in the
        // finished predicate, and arguments are matched by position.
        arguments.insert(arguments.begin(), store::Any(parentObject()));
    }
    setPredicate(store::Predicate::parse(fmt::format("parentCategory == {} AND {}", parent, window), arguments));
    // Carries the window and the parent's id, the values the predicate varies with, so that two
    // levels or two days do not share one cache name.
    setFetchedResultsControllerCacheName(
        fmt::format("cache{}{}-{}Category{}", screenClassName(), startDay_.seconds, endDay_.seconds,
                    parentObject() ? parentObject()->attributeValue("id").stringValue() : std::string()));
}

std::shared_ptr<HVViewController> HVConferenceCategoriesViewController::itemListOfCategory(
    const store::ObjectPtr& category) {
    return HVScreenRegistry::shared()->make<HVConferenceListSlot>(
        HVConferenceListRequest{startDay_, endDay_, std::dynamic_pointer_cast<HVConferenceCategory>(category)});
}

std::shared_ptr<HVViewController> HVConferenceCategoriesViewController::nextLevelOfCategory(
    const store::ObjectPtr& category) {
    auto next = std::make_shared<HVConferenceCategoriesViewController>();
    next->setStartDay(startDay_);
    next->setEndDay(endDay_);
    next->setParentCategory(std::dynamic_pointer_cast<HVConferenceCategory>(category));
    return next;
}
