// The options model: options, exclusive sets, foldable groups, the groups of a screen and their order.
#include "Base/UI/HVImageLoading.h"
#include "Base/UI/HVNavigationController.h"
#include "Base/UI/HVOptionExclusive.h"
#include "Base/UI/HVOptionGroup.h"
#include "Base/UI/HVOptionsViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "tests/Base/UI/ScreenTestSupport.h"

namespace {

// Counts the update notifications of each option.
class UpdateCounter {
public:
    // The null in the sender position takes the notification from every option, and countFor sorts
    // them out afterwards. The callback writes through `this`, so a counter has to stay where it
    // was built for as long as it is registered.
    UpdateCounter()
        : token_(fnd::NotificationCenter::defaultCenter().addObserver(
              HVOptionUpdateNotification, nullptr,
              [this](const fnd::Notification& n) { senders.push_back(n.sender); })) {}
    // Compares addresses and dereferences none of the recorded senders. Two options with equal
    // titles are therefore counted apart.
    std::size_t countFor(const HVOption& option) const {
        return static_cast<std::size_t>(std::count(senders.begin(), senders.end(), &option));
    }
    // One entry per notification, repeats kept, because the tests check how often an option posted
    // and not merely that it did.
    std::vector<const void*> senders;

private:
    // Declared after `senders`, so the vector exists before the observer is registered and is
    // destroyed after the token.
    fnd::ObserverToken token_;
};

// A target whose actions record what they were given.
struct Recorder {
    std::vector<std::string> calls;
    // A missing index is written as "-", so an action that was handed the wrong kind of argument
    // shows up as "sorted -" in the comparison instead of dereferencing an empty optional.
    void sorted(const HVOptionParameter& argument) {
        calls.push_back("sorted " + (argument.index() ? std::to_string(*argument.index()) : "-"));
    }
    // The option is tried first, then a string, then neither. An option run without a parameter of
    // its own gives "chosen option Plain"; one run with the string "parameter" gives "chosen
    // parameter".
    void chosen(const HVOptionParameter& argument) {
        if (auto option = argument.option())
            calls.push_back("chosen option " + option->title());
        else if (auto text = argument.object<std::string>())
            calls.push_back("chosen " + *text);
        else
            calls.push_back("chosen nil");
    }
};

std::vector<std::string> titles(const HVOptionList& options) {
    std::vector<std::string> out;
    for (const auto& option : options)
        out.push_back(option->title());
    return out;
}

// Reads the whole set in list order, so one comparison shows both that the right option is
// selected and that no other one is.
std::vector<bool> selection(const HVOptionList& options) {
    std::vector<bool> out;
    for (const auto& option : options)
        out.push_back(option->isSelected());
    return out;
}

// Makes a new image on each call. The update test relies on that: two of these look the same but
// count as different images.
gfx::ImagePtr whiteIcon() {
    return gfx::Image::filled(4, 4, gfx::Color::white());
}

} // namespace

using HVOptionTest = ScreenTest;

// The longer of the two lists decides how many options are made, and the shorter one leaves gaps.
// Three titles with two icons give three options, the last without an icon; no titles with two
// icons give two options with empty titles.
TEST_F(HVOptionTest, SortingOptionsAreMadeFromTitlesAndIconsOfUnequalCounts) {
    struct Case {
        const char* name;
        std::vector<std::string> titles;
        std::size_t icons;
        std::vector<std::string> expectTitles;
        std::vector<bool> expectIcons;
    };
    const Case cases[] = {
        {"more titles", {"Name", "Hall", "Stand"}, 2, {"Name", "Hall", "Stand"}, {true, true, false}},
        {"icons only", {}, 2, {"", ""}, {true, true}},
        {"nothing", {}, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a screen of its own, because a further call on the same screen would
        // append to the set that is already there.
        auto screen = std::make_shared<HVViewController>();
        std::vector<gfx::ImagePtr> icons;
        for (std::size_t i = 0; i < c.icons; ++i)
            icons.push_back(whiteIcon());
        // The call returns a reference to the sorting group's own list, which the address
        // comparison below confirms. A caller that keeps it also sees options added later.
        const auto& made = screen->options.addSortingOptions(c.titles, icons, [] {});
        EXPECT_EQ(&made, &screen->options.sortingOptions()->options());
        EXPECT_EQ(titles(made), c.expectTitles);
        std::vector<bool> withIcon;
        for (const auto& option : made) {
            withIcon.push_back(option->icon() != nullptr);
            EXPECT_EQ(option->executionOption(), HVOptionExecution::ExecuteThenClose);
            ASSERT_TRUE(std::dynamic_pointer_cast<HVOptionExclusive>(option));
        }
        EXPECT_EQ(withIcon, c.expectIcons);
        // The first option is selected, when there is one.
        std::vector<bool> expected(made.size(), false);
        // In the "nothing" case the vector is empty, and writing to element 0 would be undefined
        // behaviour.
        if (!expected.empty())
            expected[0] = true;
        EXPECT_EQ(selection(made), expected);
    }
}

// Each call appends to the one sorting set and then moves the selection back to the first option
// of the whole set, not to the first of the newly added ones. That is why adding "Country" takes
// the selection away from "Stand" and gives it to "Name".
TEST_F(HVOptionTest, ASecondCallJoinsTheSameSetAndSelectsTheFirstAgain) {
    auto screen = std::make_shared<HVViewController>();
    auto recorder = std::make_shared<Recorder>();
    auto action = HVOptionAction::bind(recorder, &Recorder::sorted);
    screen->options.addSortingOptions({"Name", "Hall"}, {}, action);
    // `all` refers to the live list, so it holds the options of both calls. "Stand" was number 0
    // in its own call but sits at index 2 here.
    const auto& all = screen->options.addSortingOptions({"Stand"}, {}, action);
    ASSERT_EQ(titles(all), (std::vector<std::string>{"Name", "Hall", "Stand"}));

    // Choosing the third selects it alone: the earlier options know the later one.
    all[2]->execute();
    EXPECT_EQ(selection(all), (std::vector<bool>{false, false, true}));
    // The index passed to the action counts through the whole set, hence 2 and not 0.
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"sorted 2"});
    screen->options.addSortingOptions({"Country"}, {}, action);
    EXPECT_EQ(selection(screen->options.sortingOptions()->options()), (std::vector<bool>{true, false, false, false}));
}

TEST_F(HVOptionTest, ChoosingAnExclusiveOptionSelectsItAloneAndPassesItsIndex) {
    auto screen = std::make_shared<HVViewController>();
    auto recorder = std::make_shared<Recorder>();
    // The options keep no strong reference to the recorder, so `recorder` is its one owner, and
    // resetting it further down really ends the target's life.
    const auto& sorting = screen->options.addSortingOptions(
        {"Name", "Hall", "Stand"}, {}, HVOptionAction::bind(recorder, &Recorder::sorted));
    // Created after the options, so the notification from the initial selection of the first one
    // is not counted.
    UpdateCounter updates;
    sorting[1]->execute();
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"sorted 1"});
    EXPECT_EQ(selection(sorting), (std::vector<bool>{false, true, false}));
    // The two whose flag changed posted, the third did not.
    EXPECT_EQ(updates.countFor(*sorting[0]), 1u);
    // One post for the option that gained the selection and one for the option that lost it.
    // Posting for unchanged options too would make the panel reload rows that look the same.
    EXPECT_EQ(updates.countFor(*sorting[1]), 1u);
    EXPECT_EQ(updates.countFor(*sorting[2]), 0u);

    // Again: the action runs again and the option stays selected.
    sorting[1]->execute();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"sorted 1", "sorted 1"}));
    EXPECT_EQ(selection(sorting), (std::vector<bool>{false, true, false}));

    // Asking to deselect the selected option leaves it selected.
    sorting[1]->setSelected(false);
    EXPECT_TRUE(sorting[1]->isSelected());

    // Once the target is gone, choosing still selects but runs nothing.
    recorder.reset();
    sorting[2]->execute();
    // The selection changes in the option itself and doesn't depend on the action being able to
    // run.
    EXPECT_EQ(selection(sorting), (std::vector<bool>{false, false, true}));
}

// An exclusive option changes its flag through the set it belongs to. Without a set, or when the
// set doesn't contain it, setSelected(true) has no effect and posts nothing.
TEST_F(HVOptionTest, AnExclusiveOptionWithoutASetOrOutsideItsSetNeverChanges) {
    UpdateCounter updates;
    auto alone = std::make_shared<HVOptionExclusive>("Alone");
    alone->setSelected(true);
    EXPECT_FALSE(alone->isSelected());
    EXPECT_EQ(updates.countFor(*alone), 0u);

    // A set that does not hold the option: nothing changes, and its index is the not-found one.
    std::vector<std::string> received;
    // The set is shared by pointer: its options are handed the list that contains them, which is
    // how selecting one can clear the others.
    auto set = std::make_shared<HVOptionList>();
    auto member = std::make_shared<HVOptionExclusive>("Member");
    auto plain = std::make_shared<HVOption>("Plain");
    set->push_back(member);
    set->push_back(plain);
    // An empty optional compares unequal to NotFound. "not found" therefore proves two things: an
    // index was passed, and it held the sentinel value.
    auto outsider = std::make_shared<HVOptionExclusive>("Outsider", nullptr, [&](const HVOptionParameter& p) {
        received.push_back(p.index() == HVOptionExclusive::NotFound ? "not found" : "found");
    });
    outsider->setOptions(set);
    // The action still runs although the selection is refused, so an action that uses the index
    // has to be ready for NotFound.
    outsider->execute();
    EXPECT_FALSE(outsider->isSelected());
    EXPECT_EQ(received, std::vector<std::string>{"not found"});

    // Members of other classes are skipped when a member is selected.
    member->setOptions(set);
    // The plain option is selected first, so that a selection pass that also cleared options of
    // other classes would be caught below.
    plain->setSelected(true);
    member->setSelected(true);
    EXPECT_TRUE(member->isSelected());
    EXPECT_TRUE(plain->isSelected());

    // A parameter of its own goes to the action instead of the index.
    auto hall = std::make_shared<std::string>("Hall 4");
    auto recorder = std::make_shared<Recorder>();
    // This option has no set either, yet the action gets the string and not the NotFound index:
    // its own parameter takes precedence. The local `hall` keeps the string alive, as options hold
    // their parameter weakly.
    auto withParameter = std::make_shared<HVOptionExclusive>(
        "Map", nullptr, HVOptionAction::bind(recorder, &Recorder::chosen), hall);
    withParameter->execute();
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"chosen Hall 4"});
}

// Texts and images are compared by identity, which may post once too often for an equal value.
// Flags are compared by value. The running total in this test goes 0, 1, 2, 3 for texts and
// images, then 5 after the two flags.
TEST_F(HVOptionTest, UpdatesArePostedByIdentityForTextsAndImagesAndByChangeForFlags) {
    auto option = std::make_shared<HVOption>("Map", whiteIcon());
    UpdateCounter updates;
    // Works because title() hands out the stored string itself. A copy would have another address
    // and would post.
    option->setTitle(option->title()); // the very text held
    EXPECT_EQ(updates.countFor(*option), 0u);
    std::string equal = "Map"; // equal, but another text
    option->setTitle(equal);
    EXPECT_EQ(updates.countFor(*option), 1u);
    // The first call posts and brings the total to 2; giving the held text back in the next line
    // adds nothing.
    option->setSubTitle("Hall 4");
    option->setSubTitle(option->subTitle());
    EXPECT_EQ(updates.countFor(*option), 2u);
    option->setIcon(option->icon());
    EXPECT_EQ(updates.countFor(*option), 2u);
    option->setIcon(whiteIcon()); // same look, another image
    EXPECT_EQ(updates.countFor(*option), 3u);

    // A new option is enabled and not selected, so these two calls set what is already there and
    // post nothing.
    option->setEnabled(true);
    option->setSelected(false);
    EXPECT_EQ(updates.countFor(*option), 3u);
    // Each of these two calls flips one flag, which takes the total from 3 to 5.
    option->setEnabled(false);
    option->setSelected(true);
    EXPECT_EQ(updates.countFor(*option), 5u);

    // Values the row does not show are stored quietly.
    option->setExecutionOption(HVOptionExecution::ExecuteAndStayOpen);
    option->setCellIndentationLevel(2);
    // The string has no other owner and is gone after this statement. That doesn't matter here, as
    // just the number of notifications is checked.
    option->setActionParameter(std::make_shared<std::string>("x"));
    EXPECT_EQ(updates.countFor(*option), 5u);
}

TEST_F(HVOptionTest, ExecutePassesTheParameterOrTheOptionItselfAndNeedsALiveTarget) {
    auto recorder = std::make_shared<Recorder>();
    auto action = HVOptionAction::bind(recorder, &Recorder::chosen);
    auto plain = std::make_shared<HVOption>("Plain", nullptr, action);
    auto parameter = std::make_shared<std::string>("parameter");
    // `parameter` stays in a local variable because the option won't keep it alive. Passing a
    // temporary would make the first execute() hand over the option instead.
    auto withParameter = std::make_shared<HVOption>("With", nullptr, action, parameter);
    plain->execute();
    withParameter->execute();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"chosen option Plain", "chosen parameter"}));
    // target() gives back the live object, and null once that object is gone, as the end of this
    // part checks.
    EXPECT_EQ(plain->target(), recorder);

    // The parameter is held weakly: once it is gone the option itself is passed.
    parameter.reset();
    withParameter->execute();
    EXPECT_EQ(recorder->calls.back(), "chosen option With");

    // The target is held weakly: once it is gone nothing happens.
    std::weak_ptr<Recorder> weak = recorder;
    recorder.reset();
    // Both options and `action` still exist here. The expired pointer shows that none of them owns
    // the target, so an option can't keep a closed screen alive.
    EXPECT_TRUE(weak.expired());
    plain->execute();
    EXPECT_EQ(plain->target(), nullptr);

    // A member function without the argument, and an option without action.
    auto counter = std::make_shared<HVViewController>();
    int runs = 0;
    // bind also takes a callable that receives the target by reference. The target is checked for
    // life in the same way, and `counter` is still held here, so the callable runs.
    auto bound = std::make_shared<HVOption>(
        "Bound", nullptr, HVOptionAction::bind(counter, [&runs](HVViewController&) { ++runs; }));
    bound->execute();
    // An option without an action must do nothing when run. The count of 1 below belongs to the
    // bound option alone.
    std::make_shared<HVOption>("Nothing")->execute();
    EXPECT_EQ(runs, 1);
}

// A group is an option whose execution flips its fold. It starts folded and asks the panel to stay
// open, since closing the panel would hide the sub-options it has just revealed.
TEST_F(HVOptionTest, GroupsFoldWhenRunAndIndentTheirSubOptions) {
    auto group = std::make_shared<HVOptionGroup>("Maps");
    EXPECT_TRUE(group->isFolded());
    EXPECT_EQ(group->executionOption(), HVOptionExecution::ExecuteAndStayOpen);
    // Sub-options lie one level below their group: with the group at level 1 they get level 1 + 1
    // = 2.
    group->setCellIndentationLevel(1);
    auto first = std::make_shared<HVOption>("Hall 1");
    auto second = std::make_shared<HVOption>("Hall 2");
    group->addOption(first);
    group->addOption(second);
    EXPECT_EQ(first->cellIndentationLevel(), 2);
    EXPECT_EQ(group->optionsCount(), 2u);
    EXPECT_EQ(group->optionAtIndex(1), second);
    // An index past the end gives null instead of failing, so callers have to check the result.
    EXPECT_EQ(group->optionAtIndex(2), nullptr);
    group->removeOption(first);
    // Removing an option closes the gap: what was at index 1 is now at index 0.
    EXPECT_EQ(group->optionAtIndex(0), second);

    // Without a target the fold still flips; with one the action runs too.
    group->execute();
    EXPECT_FALSE(group->isFolded());
    group->execute();
    EXPECT_TRUE(group->isFolded());
    int runs = 0;
    auto withAction = std::make_shared<HVOptionGroup>("Routes", nullptr, [&runs] { ++runs; });
    withAction->execute();
    EXPECT_FALSE(withAction->isFolded());
    EXPECT_EQ(runs, 1);
}

TEST_F(HVOptionTest, EveryScreenHasTheFourStandardGroupsAndThePanelOrdersNonEmptyGroupsByPriority) {
    auto screen = std::make_shared<HVViewController>();
    struct Standard {
        const char* key;
        const char* titleKey;
        unsigned priority;
        std::shared_ptr<HVOptions> group;
    };
    // The expected order of the groups is held by these priorities. 25 places filtering between
    // sorting at 20 and the custom group at 30.
    const Standard standard[] = {
        {"HVViewControllerNavigationOptions", "global_navigation_options", 10, screen->options.navigationOptions()},
        {"HVViewControllerSortingOptions", "global_sorting_options", 20, screen->options.sortingOptions()},
        {"HVViewControllerFilteringOptions", "global_filtering_options", 25, screen->options.filteringOptions()},
        {"HVViewControllerCustomOptions", "global_contextual_options", 30, screen->options.customOptions()},
    };
    ASSERT_EQ(screen->options.optionsDictionary()->size(), 4u);
    for (const auto& s : standard) {
        SCOPED_TRACE(s.key);
        // Stops here when a key is missing, because at() in the next line would throw.
        ASSERT_TRUE(screen->options.optionsDictionary()->count(s.key));
        EXPECT_EQ(screen->options.optionsDictionary()->at(s.key), s.group);
        EXPECT_EQ(s.group->title(), fnd::localizedString(s.titleKey));
        // Without this check, a lookup that merely returned its key would satisfy the line above.
        EXPECT_NE(s.group->title(), s.titleKey);
        EXPECT_EQ(s.group->priority(), s.priority);
        EXPECT_TRUE(s.group->options().empty());
    }
    // Each screen has its own.
    EXPECT_NE(std::make_shared<HVViewController>()->options.navigationOptions(), screen->options.navigationOptions());

    // Added in the order 30, 10, 25 (and an empty group of a screen's own): shown 10, 25, 30.
    screen->options.addCustomOption("Share", nullptr, [] {});
    screen->options.addNavigationOption("Home", nullptr, [] {});
    screen->options.addFilteringOption("Favourites", nullptr, [] {});
    (*screen->options.optionsDictionary())["pathFindingOptions"] = std::make_shared<HVOptions>("Route", 50);
    auto panel = std::make_shared<HVOptionsViewController>();
    // The panel builds its own array from the dictionary: empty groups are left out and the rest
    // are ordered by ascending priority. The sorting group (20) and "Route" (50) hold no options,
    // so 10, 25 and 30 remain.
    panel->setOptionsDictionary(screen->options.optionsDictionary());
    std::vector<unsigned> order;
    for (const auto& group : panel->optionsArray())
        order.push_back(group->priority());
    EXPECT_EQ(order, (std::vector<unsigned>{10, 25, 30}));
    EXPECT_EQ(screen->options.navigationOptions()->sort(*screen->options.customOptions()), std::strong_ordering::less);
    EXPECT_EQ(screen->options.customOptions()->sort(*screen->options.filteringOptions()), std::strong_ordering::greater);
    // Just the priority is compared. Another group with another title but the same 30 counts as
    // equal.
    EXPECT_EQ(screen->options.customOptions()->sort(HVOptions("Other", 30)), std::strong_ordering::equal);
}

// A screen that has merely been constructed has empty groups, as the previous test checks. The
// three navigation options are there once the screen has been pushed onto a navigation controller.
TEST_F(HVOptionTest, TheBaseScreenAddsHomeTheVisitAndAbout) {
    auto menu = std::make_shared<HVViewController>();
    auto nav = HVNavigationControllerIPhone::make(menu);
    show(nav);
    auto screen = std::make_shared<HVViewController>();
    nav->pushViewController(screen, false);
    driver.settle();
    // The middle title comes from the event's module and not from the localized strings, so it is
    // read from the event here as well.
    auto visitName = event->nameForModuleWithName("visit");
    EXPECT_EQ(titles(screen->options.navigationOptions()->options()),
              (std::vector<std::string>{fnd::localizedString("global_home"), visitName,
                                        fnd::localizedString("global_about")}));
    ASSERT_TRUE(screen->options.optionGoToVisit());
    // The shortcut points to the very option in the list, not to a copy. Changing it through the
    // shortcut therefore changes the row.
    EXPECT_EQ(screen->options.optionGoToVisit(), screen->options.navigationOptions()->options()[1]);
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), screen->options.optionItem());
}

TEST_F(HVOptionTest, LoadingAnIconShowsThePlaceholderThenTheImageFittedInto28Points) {
    // The loader below stores the completion instead of calling it, so the test decides when the
    // image arrives and can look at the option before that. A second load replaces the stored
    // completion.
    std::function<void(gfx::ImagePtr)> pending;
    setImageLoader(
        [&](const std::string&, std::function<void(gfx::ImagePtr)> done) { pending = std::move(done); });
    auto option = std::make_shared<HVOption>("Visit");
    auto placeholder = whiteIcon();
    UpdateCounter updates;
    option->loadURL("https://example.org/visit.png", placeholder);
    // The placeholder is set at once, before any result has arrived.
    EXPECT_EQ(option->icon(), placeholder);
    ASSERT_TRUE(pending);
    // Wider than high, so the width decides the scale: 28 / 100 = 0.28, which makes 50 points of
    // height into 14.
    pending(gfx::Image::filled(100, 50, gfx::Color::black()));
    ASSERT_TRUE(option->icon());
    EXPECT_EQ(option->icon()->size(), (gfx::Size{28, 14}));
    // The placeholder, the image, then its fitted copy.
    EXPECT_EQ(updates.countFor(*option), 3u);

    // No image: the placeholder stays.
    option->loadURL("https://example.org/none.png", placeholder);
    // A null image reports a failed load. The option must then keep the placeholder that the
    // second loadURL has just set.
    pending(nullptr);
    EXPECT_EQ(option->icon(), placeholder);
    // The loader is installed for the whole process and captures a local variable by reference, so
    // it is taken out before that variable goes.
    setImageLoader(nullptr);
}
