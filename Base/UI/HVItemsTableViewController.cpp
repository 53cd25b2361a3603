/*
 * Turns the chosen sorting mode and the selected filters into the predicate, sort descriptors,
 * section key path and cache name of the list's fetch. A mode is a list of strings with its title
 * at 0 and its key at 1. viewDidLoad makes options from the modes; choosing one leads through sort
 * or toggleFiltering to updateFetchRequest, which works everything out anew and reloads. On the
 * way, mutablePredicates and mutableSortDescriptors append to one cache key, and the latter also
 * sets how many characters the section index shows, which the index methods read later.
 */
#include "Base/UI/HVItemsTableViewController.h"

#include "Base/Core/StringHelpers.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/HVModule.h"
#include "Base/Model/HVVisitPlanning.h"
#include "Base/UI/HVFetchedResultsController.h"
#include "Base/UI/HVOption.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Model.h"
#include "Platform/Store/Object.h"
#include "Platform/Store/Predicate.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableViewCell.h"

#include <fmt/format.h>

// MARK: Modes

HVListModes sortingModesForModule(const std::optional<std::string>& sort,
                                  const std::optional<std::string>& extras) {
    // The order of the tokens becomes the order of the options, and the first one is the order the
    // screen opens with. A token that matches no key is skipped.
    HVListModes modes;
    if (sort) {
        for (const std::string& token : componentsSeparatedBy(*sort, ',')) {
            if (token == HVListModeKey::Alpha)
                modes.push_back({"A-z", std::string(HVListModeKey::Alpha)});
            else if (token == HVListModeKey::Hall)
                modes.push_back({fnd::localizedString("exhl_sort_hall"), std::string(HVListModeKey::Hall)});
            else if (token == HVListModeKey::Country)
                modes.push_back({fnd::localizedString("exhl_sort_country"), std::string(HVListModeKey::Country)});
            else if (token == HVListModeKey::Hour)
                modes.push_back({fnd::localizedString("menu_order_hour"), std::string(HVListModeKey::Hour)});
            else if (token == HVListModeKey::Place)
                modes.push_back({fnd::localizedString("menu_order_place"), std::string(HVListModeKey::Place)});
        }
    }
    // Done before the extras are added, so a list with extras alone still opens alphabetically: no
    // sort and the extras "Topic,Type" give A-z, Topic, Type.
    if (modes.empty())
        modes.push_back({"A-z", std::string(HVListModeKey::Alpha)});
    if (extras && !extras->empty()) {
        const std::string_view keys[] = {HVListModeKey::Extra1, HVListModeKey::Extra2, HVListModeKey::Extra3};
        auto titles = componentsSeparatedBy(*extras, ',');
        // The position of a title picks its key, so the second title sorts by Extra2. Titles after
        // the third are dropped, as there are only three keys.
        for (std::size_t i = 0; i < titles.size() && i < 3; ++i)
            modes.push_back({titles[i], std::string(keys[i])});
    }
    return modes;
}

// The visit filter needs an event that has the visit module and a name for it, because that name
// is the option's title.
HVListModes filteringModesForEvent(const HVEvent* event, bool withHighlighted, bool withMyVisit) {
    HVListModes modes;
    if (withHighlighted)
        modes.push_back({fnd::localizedString("global_toggle_highlighted"), std::string(HVListModeKey::Highlighted)});
    if (withMyVisit && event && event->moduleWithName("visit")) {
        std::string name = event->nameForModuleWithName("visit");
        if (!name.empty())
            modes.push_back({name, std::string(HVListModeKey::MyVisit)});
    }
    return modes;
}

// MARK: Screen

HVItemsTableViewController::HVItemsTableViewController() = default;

// Returns 0 for a key that is no extra, so callers can use the result as a condition as well as a
// number.
unsigned HVItemsTableViewController::extraNoForKey(std::string_view key) {
    if (key == HVListModeKey::Extra1)
        return 1;
    if (key == HVListModeKey::Extra2)
        return 2;
    if (key == HVListModeKey::Extra3)
        return 3;
    return 0;
}

void HVItemsTableViewController::viewDidLoad() {
    HVBiColorTableViewController::viewDidLoad();
    // Modules that say whether highlighted items lead decide it; the others keep the screen's choice.
    if (auto m = module(); m && m->entity().attribute("headh"))
        highlightedFirst_ = m->attributeValue("headh").asBool();

    auto self = fnd::sharedSelf(this);
    if (sortingModes_.size() > 1) {
        std::vector<std::string> titles;
        // A mode without a title still gets an entry: the index chosen among the titles is used as
        // an index into sortingModes_, and leaving one out would shift those after it.
        for (const auto& mode : sortingModes_)
            titles.push_back(mode.empty() ? std::string() : mode[0]);
        options.addSortingOptions(titles, {},
                                    HVOptionAction::bind(self, [](HVItemsTableViewController& screen,
                                                                  const HVOptionParameter& chosen) {
                                        if (auto index = chosen.index())
                                            screen.sort(*index);
                                    }));
    }
    auto toggle = HVOptionAction::bind(self, [](HVItemsTableViewController& screen, const HVOptionParameter& entry) {
        screen.toggleFiltering(entry.option());
    });
    // A mode without a key is skipped, and one with another key adds no option. The two options
    // are kept in members because mutablePredicates reads their selected state.
    for (const auto& mode : filteringModes_) {
        if (mode.size() < 2)
            continue;
        if (mode[1] == HVListModeKey::Highlighted)
            filteringHighlightedOption_ = options.addFilteringOption(mode[0], nullptr, toggle);
        else if (mode[1] == HVListModeKey::MyVisit)
            filteringMyVisitOption_ = options.addFilteringOption(mode[0], nullptr, toggle);
    }
    // Has to come last: the fetch it sets up depends on highlightedFirst_ and on the filter
    // options made above.
    sort(0);
}

// The index is not checked here; sortingMode returns none for one out of range, and
// updateFetchRequest then leaves the current fetch as it is.
void HVItemsTableViewController::sort(std::size_t index) {
    sortingModesIndex_ = index;
    updateFetchRequest();
}

void HVItemsTableViewController::toggleFiltering(const std::shared_ptr<HVOption>& option) {
    if (!option)
        return;
    // Flipped before the update, since the predicates are built from the option's state.
    option->setSelected(!option->isSelected());
    updateFetchRequest();
}

std::optional<std::string> HVItemsTableViewController::sortingMode() const {
    if (sortingModesIndex_ >= sortingModes_.size() || sortingModes_[sortingModesIndex_].size() < 2)
        return std::nullopt;
    return sortingModes_[sortingModesIndex_][1];
}

void HVItemsTableViewController::updateFetchRequest() {
    std::string cacheKey;
    cacheKey.reserve(64);
    auto mode = sortingMode();
    if (!mode)
        return;
    // The predicates write to the cache key before the descriptors do. With the highlighted filter
    // on, a category with id 12 and alphabetical order with highlighted items first, the key
    // becomes "HC12AZHighlightedTop".
    auto predicates = mutablePredicates(cacheKey, *mode);
    // Without filters a predicate that is true for all items replaces the earlier one, so a filter
    // switched off does not linger.
    setPredicate(predicates.empty() ? store::Predicate::truePredicate() : store::Predicate::andPredicate(predicates));
    auto descriptors = mutableSortDescriptors(cacheKey, *mode);
    // A key that neither this list nor the base orders by (an hour outside the conference lists, a hall
    // outside the exhibitor lists) lists alphabetically: a fetch never runs without an order.
    if (descriptors.empty())
        descriptors = mutableSortDescriptors(cacheKey, std::string(HVListModeKey::Alpha));
    setSortDescriptors(std::move(descriptors));
    // The class name keeps two screen classes with the same filters and order from sharing a cache
    // name.
    if (cached_)
        setFetchedResultsControllerCacheName(fmt::format("cache{}{}", screenClassName(), cacheKey));
    else
        setFetchedResultsControllerCacheName("");
    reload();
    // The list has changed, so both tables go back to their top. With a top inset of 64 the
    // resting offset is -64; an offset of 0 would leave the first rows under the inset.
    for (const auto& table : {tableView(), searchTableView()})
        if (table)
            table->setContentOffset({0, -table->contentInset().top}, false);
}

// Each filter adds its predicate and its mark in the cache key together. A new filter needs a mark
// of its own, or two different fetches would get the same cache name.
std::vector<std::shared_ptr<store::Predicate>> HVItemsTableViewController::mutablePredicates(std::string& cacheKey,
                                                                               const std::string& key) {
    std::vector<std::shared_ptr<store::Predicate>> predicates;
    if (filteringHighlightedOption_ && filteringHighlightedOption_->isSelected()) {
        predicates.push_back(store::Predicate::parse("highlighted == YES"));
        cacheKey += "H";
    }
    if (filteringMyVisitOption_ && filteringMyVisitOption_->isSelected()) {
        predicates.push_back(store::Predicate::parse("visit != NIL"));
        cacheKey += "V";
    }
    if (auto category = listCategory(); category && category->entity().attribute("id")) {
        predicates.push_back(store::Predicate::parse("%@ IN categories", {store::Any(category)}));
        cacheKey += "C" + category->attributeValue("id").stringValue();
    }
    // Leaves out items without a value for the extra that orders the list. It adds no mark here
    // because mutableSortDescriptors adds "E1" to "E3" for the same key.
    if (unsigned extra = extraNoForKey(key))
        predicates.push_back(store::Predicate::parse("%K != nil", {store::Any(fnd::Value(fmt::format("extra{}", extra)))}));
    return predicates;
}

std::vector<store::SortDescriptor> HVItemsTableViewController::mutableSortDescriptors(std::string& cacheKey,
                                                                                     const std::string& key) {
    std::vector<store::SortDescriptor> descriptors;
    // Reset on each call, as an earlier mode may have left WholeSectionName or another count
    // behind.
    setNumberOfCharForSectionIndexTitle(1);
    if (unsigned extra = extraNoForKey(key)) {
        cacheKey += fmt::format("E{}", extra);
        std::string path = highlightedFirst_ ? fmt::format("sectionExtra{}", extra) : fmt::format("extra{}", extra);
        if (highlightedFirst_)
            cacheKey += "HighlightedTop";
        setSectionNameKeyPath(path);
        // The path that names the sections is also the first sort key, so the items of one section
        // stay together; the name orders them within it.
        descriptors = {store::SortDescriptor(path), store::SortDescriptor::caseInsensitive("name")};
        setNumberOfCharForSectionIndexTitle(WholeSectionName);
    } else if (key == HVListModeKey::Alpha) {
        cacheKey += "AZ";
        if (highlightedFirst_) {
            cacheKey += "HighlightedTop";
            setSectionNameKeyPath("sectionNameHighlighted");
            descriptors = {store::SortDescriptor("sortNameHighlighted")};
        } else {
            setSectionNameKeyPath("sectionName");
            descriptors = {store::SortDescriptor::caseInsensitive("name")};
        }
    }
    // Empty for a key not handled above, with the cache key and section key path untouched;
    // updateFetchRequest then asks again for the alphabetical order.
    return descriptors;
}

// Orders by hall or country and, as a side effect, sets the section key path, the index length and
// the cache key to match. For another key it returns none and changes nothing, so a caller can go
// on to a different order.
std::optional<std::vector<store::SortDescriptor>>
HVItemsTableViewController::hallOrCountrySortDescriptors(std::string& cacheKey, const std::string& key) {
    const bool first = highlightedFirst_;
    if (key == HVListModeKey::Hall) {
        cacheKey += first ? "HallHighlightedTop" : "Hall";
        // The section path has to be the attribute that leads the descriptors below, with or
        // without highlighted items first; changing one alone would scatter a hall's items.
        setSectionNameKeyPath(first ? "sectionHall" : "hall");
        setNumberOfCharForSectionIndexTitle(WholeSectionName);
        return std::vector<store::SortDescriptor>{
            first ? store::SortDescriptor("sectionHall") : store::SortDescriptor::caseInsensitive("hall"),
            store::SortDescriptor::caseInsensitive("stand"), store::SortDescriptor::caseInsensitive("name")};
    }
    if (key == HVListModeKey::Country) {
        cacheKey += first ? "CountryHighlightedTop" : "Country";
        setSectionNameKeyPath(first ? "sectionCountry" : "country");
        setNumberOfCharForSectionIndexTitle(2);
        return std::vector<store::SortDescriptor>{
            first ? store::SortDescriptor("sectionCountry") : store::SortDescriptor::caseInsensitive("country"),
            store::SortDescriptor::caseInsensitive("name")};
    }
    return std::nullopt;
}

// MARK: Index

std::vector<std::string> HVItemsTableViewController::sectionIndexTitlesForTableView(ui::TableView& table) {
    // The number and order of the titles must stay as they are, because
    // sectionForSectionIndexTitle finds the section from a bullet's position. The search symbol is
    // kept so that it can be told from a bullet.
    auto titles = HVBiColorTableViewController::sectionIndexTitlesForTableView(table);
    if (numberOfCharForSectionIndexTitle() != WholeSectionName)
        return titles;
    // Whole names would not fit the index: a bullet stands for each.
    for (auto& title : titles)
        if (title != ui::TableViewIndexSearch)
            title = IndexBullet;
    return titles;
}

// All bullets look the same, so the title cannot tell which section is meant and the position has
// to: with the search symbol at 0, the bullet at 3 leads to section 2. The symbol itself and
// indexes made of letters are left to the base.
int HVItemsTableViewController::sectionForSectionIndexTitle(ui::TableView& table, const std::string& title,
                                                            int index) {
    // The search symbol leads the index (every such list allows search): bullet i shows section i - 1.
    if (numberOfCharForSectionIndexTitle() == WholeSectionName && title != ui::TableViewIndexSearch)
        return index - 1;
    return HVBiColorTableViewController::sectionForSectionIndexTitle(table, title, index);
}

// MARK: Visit toggle

void HVItemsTableViewController::fillItemLines(ui::TableViewCell& cell, const store::Object& item,
                                               const std::string& name) const {
    cell.textLabel().setText(name);
    // The detail label is a pointer that can be null, so a cell without one shows just the name.
    if (auto* detail = cell.detailTextLabel())
        detail->setText(detailText(item));
}

// The button serves only as the starting point of the badge: without one the item is still
// toggled. Without a context nothing is toggled, and the count of 0 also keeps the badge from
// starting.
void HVItemsTableViewController::toggleVisit(ui::Button* button, const store::ObjectPtr& item) {
    auto context = managedObjectContext();
    long count = context ? toggleItemInVisit(*context, item, visitOfEvent(event().get())) : 0;
    if (count != 0 && button)
        visitBadge.startFromView(*button, count);
}
