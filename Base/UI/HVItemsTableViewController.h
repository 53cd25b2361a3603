// The base of the list screens over one catalogue entity (exhibitors, products, speakers, conferences and the
// visit plan's lists): its sorting modes and filter toggles become entries of the options panel, and each
// choice rebuilds the list's fetch (predicate, sort descriptors, sections, index length and a cache name of
// its own for every combination). Its rows' visit buttons plan or unplan their item.
#pragma once

#include "Base/UI/HVBiColorTableViewController.h"
#include "Base/UI/HVVisitButtonTarget.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HVEvent;
class HVOption;

// A sorting mode or a filter toggle: its title in the options panel (already localised) and its key. An
// entry with fewer than two elements has no key and is skipped where a key is needed.
using HVListMode = std::vector<std::string>;
using HVListModes = std::vector<HVListMode>;

// The keys of the sorting modes and the filter toggles.
namespace HVListModeKey {
inline constexpr std::string_view Alpha = "alpha";
inline constexpr std::string_view Hall = "hall";
inline constexpr std::string_view Country = "country";
inline constexpr std::string_view Hour = "hour";
inline constexpr std::string_view Place = "place";
inline constexpr std::string_view Extra1 = "extra1";
inline constexpr std::string_view Extra2 = "extra2";
inline constexpr std::string_view Extra3 = "extra3";
inline constexpr std::string_view Highlighted = "highlighted";
inline constexpr std::string_view MyVisit = "myvisit";
} // namespace HVListModeKey

// The sorting modes of a module from its comma-separated sorting keys and extra titles (either may be
// missing): the recognised keys in order (tokens compared exactly), "A-z" alone when none is, then one mode
// per extra title, at most three. Never empty.
HVListModes sortingModesForModule(const std::optional<std::string>& sort, const std::optional<std::string>& extras);
// The filter toggles on offer: "highlighted" when asked, "myvisit" when asked and the event has a "visit"
// module whose menu title is not empty (that title is the toggle's).
HVListModes filteringModesForEvent(const HVEvent* event, bool withHighlighted, bool withMyVisit);

class HVItemsTableViewController : public HVBiColorTableViewController, public HVVisitButtonTarget {
public:
    // The index length that shows whole section names (as bullets in the index).
    static constexpr std::uint64_t WholeSectionName = std::numeric_limits<std::int64_t>::max();
    // The index title of each section when names are whole.
    static constexpr const char* IndexBullet = "\u30FB";

    HVItemsTableViewController();

    const HVListModes& sortingModes() const { return sortingModes_; }
    void setSortingModes(HVListModes modes) { sortingModes_ = std::move(modes); }
    const HVListModes& filteringModes() const { return filteringModes_; }
    void setFilteringModes(HVListModes modes) { filteringModes_ = std::move(modes); }
    std::size_t sortingModesIndex() const { return sortingModesIndex_; }
    // Highlighted items lead in a section "*" of their own; the module's "headh" replaces it when the view
    // loads, for modules that have one.
    bool highlightedFirst() const { return highlightedFirst_; }
    void setHighlightedFirst(bool first) { highlightedFirst_ = first; }
    // Whether the fetch keeps a named cache; lists whose content changes while they live turn it off.
    bool cached() const { return cached_; }
    void setCached(bool cached) { cached_ = cached; }
    const std::shared_ptr<HVOption>& filteringHighlightedOption() const { return filteringHighlightedOption_; }
    const std::shared_ptr<HVOption>& filteringMyVisitOption() const { return filteringMyVisitOption_; }

    // The category the list is restricted to; none for the whole module.
    virtual store::ObjectPtr listCategory() const { return nullptr; }

    void viewDidLoad() override;

    // The action of the sorting entries: the mode at that index.
    void sort(std::size_t index);
    // The action of the filter entries: flips the entry.
    void toggleFiltering(const std::shared_ptr<HVOption>& option);
    // The key of the current mode; none when the index is out of range or the entry has no key.
    std::optional<std::string> sortingMode() const;
    // Rebuilds the fetch for the current mode and toggles, reloads and scrolls both tables to the top.
    virtual void updateFetchRequest();
    // Hooks: both get the same cache key and the current sorting key, the predicates first. An override
    // calls the base first, appends (or inserts) to what it returns and adds its own letters to the cache
    // key for every choice that changes the result; one that handles a sorting key of its own sets the
    // section key path and the index length itself.
    virtual std::vector<std::shared_ptr<store::Predicate>> mutablePredicates(std::string& cacheKey, const std::string& key);
    virtual std::vector<store::SortDescriptor> mutableSortDescriptors(std::string& cacheKey, const std::string& key);
    // The exhibitor lists' "hall" and "country" modes (sections, order and index length); none for other keys.
    std::optional<std::vector<store::SortDescriptor>> hallOrCountrySortDescriptors(std::string& cacheKey,
                                                                                   const std::string& key);
    // 1 to 3 for "extra1" to "extra3", else 0.
    static unsigned extraNoForKey(std::string_view key);

    std::vector<std::string> sectionIndexTitlesForTableView(ui::TableView& table) override;
    int sectionForSectionIndexTitle(ui::TableView& table, const std::string& title, int index) override;

protected:
    // The row's second line.
    virtual std::string detailText(const store::Object& item) const = 0;
    // What every row of items shows: `name`, and the detail line where the row has one.
    void fillItemLines(ui::TableViewCell& cell, const store::Object& item, const std::string& name) const;
    // The row's item in or out of the plan: one plan item inserted or deleted, the animation +1 or -1.
    HVViewController& visitScreen() override { return *this; }
    std::shared_ptr<store::Context> visitContext() override { return managedObjectContext(); }
    void toggleVisit(ui::Button* button, const store::ObjectPtr& item) override;

private:
    HVListModes sortingModes_, filteringModes_;
    std::size_t sortingModesIndex_ = 0;
    bool highlightedFirst_ = true;
    bool cached_ = true;
    std::shared_ptr<HVOption> filteringHighlightedOption_, filteringMyVisitOption_;
};
