/*
 * Tests the small boolean language of beacon triggers, from text to firing. An expression is
 * cleaned, its calls such as beacon(A) or countGE(2) are replaced by 1 or 0, and the rest is
 * turned into postfix and evaluated. The first tests check these stages one by one, the later ones
 * whole passes, in which an evaluator compares its count and last change with the beacons in range
 * and a virtual clock. Firings reach the list fired through callbacks set in SetUp, and the last
 * test sends evaluators through the user defaults.
 */
#include "Base/Model/HVBeaconAction.h"
#include "Base/Model/HVBeaconModule.h"
#include "Base/Model/HVBeaconQuery.h"
#include "Base/Model/HVBeaconTrigger.h"
#include "Base/Model/HVBeaconTriggerEvaluator.h"
#include "ModelTestSupport.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <unistd.h>

namespace {

namespace query = HVBeaconQueryEvaluating;

class BeaconExpressionTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        fnd::Clock::setCurrent(clock);
        fnd::setLogSink([](std::string_view) {});
        // Both callbacks capture this fixture, so TearDown has to replace them before it is
        // destroyed. They write into one list, which lets a test check the order of the trigger id
        // and its links.
        HVBeaconTriggerEvaluator::setServices(
            {[this](const std::string& id) { fired.push_back("BEACON " + id); },
             [this](const std::string& url) { fired.push_back(url); }});
    }
    void TearDown() override {
        HVBeaconTriggerEvaluator::setServices({});
        fnd::setLogSink(nullptr);
        fnd::Clock::setCurrent(nullptr);
    }

    // The texts go through a real trigger and are clean once they are in the evaluator, so tests
    // may write spaces and doubled operators.
    HVBeaconTriggerEvaluator evaluator(const std::string& action, const std::string& count = "") {
        auto trigger = HVBeaconTrigger::insertInManagedObjectContext(*context);
        trigger->setId(fnd::Value("t1"));
        trigger->setAction(fnd::Value(action));
        trigger->setCount(fnd::Value(count));
        return HVBeaconTriggerEvaluator(*trigger);
    }

    // The whole expression against a beacon set, as one pass sees it.
    bool holds(const std::string& expression, const std::set<std::string>& beacons, std::int64_t count = 0) {
        auto made = evaluator(expression);
        made.count = count;
        // For beacon(A)|beacon(B)&beacon(C) with A in range this gives 1|0&0, then 100&| as
        // postfix, which is true. An empty expression is nullopt after cleaning and counts as
        // false.
        auto replaced = made.evaluateFunctionsWithQuery(made.triggerAction, beacons);
        return replaced && query::evaluate(query::postfix(*replaced));
    }

    std::shared_ptr<fnd::VirtualClock> clock = std::make_shared<fnd::VirtualClock>();
    std::vector<std::string> fired;
};

} // namespace

TEST_F(BeaconExpressionTest, CleaningRemovesWhiteSpaceAndDoubledOperators) {
    // Doubled operators are reduced pair by pair without a second look at the result: in &&& the
    // first two merge and the third stays. Text that is empty after cleaning becomes nullopt,
    // which is not the same as an expression that is false.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {" beacon( A_1 )\t&&\n countGE( 2 ) ", "beacon(A_1)&countGE(2)"},
        {"beacon(A) || beacon(B)", "beacon(A)|beacon(B)"},
        {"&&&", "&&"},
        {"1", "1"},
        {" \n\t", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, cleaned] : cases)
        EXPECT_EQ(HVBeaconTriggerEvaluator::clean(text), cleaned) << text;
}

TEST_F(BeaconExpressionTest, CallsAreReplacedByTheirValues) {
    auto made = evaluator("");
    made.count = 3;
    const std::set<std::string> beacons = {"A_1_2"};
    // With a count of 3, countGE(3) gives 1 and countLT(3) gives 0. In countE(countE(0)) the
    // argument is the text "countE(0", which reads as the number 0. That is not 3, so the call
    // becomes 0 and the second parenthesis is left over.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"beacon(A_1_2)&countGE(3)|countLT(3)", "1&1|0"},
        {"xbeacon(A_1_2)y", "x1y"},
        // The shortest parenthesised text: the first ")" closes the call.
        {"countE(countE(0))", "0)"},
        {"beacon(A_1_2", "beacon(A_1_2"},
        // An unknown function stays as it is, and its digits count later on.
        {"foo(1)", "foo(1)"},
        {"beacon()", "0"},
    };
    for (const auto& [text, replaced] : cases)
        EXPECT_EQ(made.evaluateFunctionsWithQuery(text, beacons), replaced) << text;
    EXPECT_EQ(made.evaluateFunctionsWithQuery(std::nullopt, beacons), std::nullopt);
    // A call does not reach over a line break.
    EXPECT_EQ(made.evaluateFunctionsWithQuery("beacon(A\n)", beacons), "beacon(A\n)");
}

TEST_F(BeaconExpressionTest, InfixBecomesPostfixAndEvaluates) {
    struct Case {
        const char* infix;
        const char* postfix;
        bool value;
    };
    // Postfix puts operands before their operator: 1|0&0 becomes 100&|, so 0&0 is worked out first
    // and 1|0 then gives true. The parentheses in (1|0)&0 change this to 10|0&, which is false.
    // Letters are dropped, hence x1y is 1.
    const Case cases[] = {
        {"1|0&0", "100&|", true},
        {"(1|0)&0", "10|0&", false},
        {"1&0|1", "10&1|", true},
        {"0|0|1", "00|1|", true},
        {"1&1&0", "11&0&", false},
        {"((1))", "1", true},
        {"x1y", "1", true},
        {"", "", false},
        // Left open by the language, mended so that nothing fails: a stray ")" stops at the empty stack,
        // a stray "(" reaches the output and makes the result false, and an operator short of operands ends
        // the evaluation with what is on top.
        {"1)|0", "10|", true},
        {")))&", "&", false},
        {"(1", "1(", false},
        {"1|", "1|", true},
        {"&0", "0&", false},
        {"|||", "|||", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(query::postfix(c.infix), c.postfix) << c.infix;
        EXPECT_EQ(query::evaluate(query::postfix(c.infix)), c.value) << c.infix;
    }
}

TEST_F(BeaconExpressionTest, AndBindsTighterThanOr) {
    const std::string expression = "beacon(A)|beacon(B)&beacon(C)";
    EXPECT_TRUE(holds(expression, {"A"}));
    EXPECT_TRUE(holds(expression, {"B", "C"}));
    EXPECT_FALSE(holds(expression, {"B"}));
    EXPECT_FALSE(holds(expression, {}));
    EXPECT_TRUE(holds("beacon(X)||beacon(Y)", {"Y"}));
    EXPECT_FALSE(holds("beacon(X)&&beacon(Y)", {"Y"}));
    EXPECT_TRUE(holds("beacon(X) && beacon(Y)", {"X", "Y"}));
    EXPECT_TRUE(holds("(beacon(A)|beacon(B))&beacon(C)", {"B", "C"}));
    EXPECT_FALSE(holds("(beacon(A)|beacon(B))&beacon(C)", {"A"}));
    // The unknown call is left in place; postfix drops its letters and the parentheses merely
    // group, so the digit inside decides the result.
    EXPECT_TRUE(holds("foo(1)", {}));
    EXPECT_FALSE(holds("foo(0)", {}));
}

TEST_F(BeaconExpressionTest, CountFunctionsAtTheirBounds) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* expression;
        std::int64_t count;
        bool value;
    };
    // Arguments are read as a leading whole number: +7x is 7, 1.9 is 1, and text without leading
    // digits is 0. Values beyond 64 bits are held at the nearest limit, so the long row of nines
    // equals the maximum rather than wrapping.
    const Case cases[] = {
        {"countE(0)", 0, true},
        {"countE(0)", 1, false},
        {"countGT(2)", 2, false},
        {"countGT(2)", 3, true},
        {"countGE(2)", 2, true},
        {"countGE(2)", 1, false},
        {"countLT(2)", 1, true},
        {"countLT(2)", 2, false},
        {"countLE(2)", 2, true},
        {"countLE(2)", 3, false},
        {"countE(-3)", -3, true},
        {"countE(+7x)", 7, true},
        {"countE(abc)", 0, true},
        {"countE()", 0, true},
        {"countE(1.9)", 1, true},
        {"countE(99999999999999999999)", max, true},
        {"countE(-99999999999999999999)", min, true},
        {"countLT(9223372036854775807)", max - 1, true},
        {"countGE(-9223372036854775808)", min, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(holds(c.expression, {}, c.count), c.value) << c.expression << " with " << c.count;
}

TEST_F(BeaconExpressionTest, IntervalReadsTheVirtualClock) {
    // The count expression is empty, yet the count rises when the action holds. That change also
    // stores the date of the clock in changed, from which interval measures.
    auto made = evaluator("interval(60)");
    // Never changed: true at once.
    made.evaluateWithBeacons({});
    EXPECT_EQ(made.count, 1);
    clock->advance(60);
    made.evaluateWithBeacons({});
    EXPECT_EQ(made.count, 1) << "exactly 60 seconds is not more than 60";
    // 60.5 seconds since the change exceed 60, so the count becomes 2 and changed moves to now.
    // The pass right after sees 0 seconds elapsed and leaves both alone.
    clock->advance(0.5);
    made.evaluateWithBeacons({});
    EXPECT_EQ(made.count, 2);
    made.evaluateWithBeacons({});
    EXPECT_EQ(made.count, 2);
    EXPECT_EQ(made.changed, clock->date());

    auto fractional = evaluator("interval( 1.5e1 )");
    fractional.changed = clock->date();
    // The argument may be a decimal number: 1.5e1 is 15, and 15.5 is more. An empty argument reads
    // as 0, and 0 seconds elapsed are not more than 0.
    clock->advance(15.5);
    EXPECT_EQ(fractional.evaluateFunctionsWithQuery(fractional.triggerAction, {}), "1");
    auto empty = evaluator("interval()");
    empty.changed = clock->date();
    EXPECT_EQ(empty.evaluateFunctionsWithQuery(empty.triggerAction, {}), "0");
}

TEST_F(BeaconExpressionTest, TriggerCountsThenFiresAsTheExampleGoes) {
    auto trigger = HVBeaconTrigger::insertInManagedObjectContext(*context);
    trigger->setId(fnd::Value("hall"));
    trigger->setAction(fnd::Value("countGE(2) & beacon(B)"));
    trigger->setCount(fnd::Value("beacon(A)"));
    // Added in the order 2, 1 so that the expected firing order shows a sort by index, not the
    // order of insertion.
    for (auto [index, url] : {std::pair{2, "sarvik://second"}, std::pair{1, "sarvik://first"}}) {
        auto action = HVBeaconAction::insertInManagedObjectContext(*context);
        action->setIndex(fnd::Value(index));
        action->setUrl(fnd::Value(url));
        trigger->addActionsObject(action);
    }
    HVBeaconTriggerEvaluator made(*trigger);

    struct Pass {
        std::set<std::string> beacons;
        std::int64_t count;
        bool fires;
    };
    // The action is judged with the count from before the pass: A and B together at count 1 fail
    // countGE(2), although A then raises the count to 2. The next pass with B alone fires, and
    // firing itself raises the count to 3.
    const Pass passes[] = {
        {{"B"}, 0, false},                        // B alone before the count reached 2
        {{"A"}, 1, false},                        // counts
        {{"A", "B"}, 2, false},                   // counts: the action saw count 1
        {{"B"}, 3, true},                         // fires
        {{}, 3, false},         {{"B"}, 4, true}, // fires again
    };
    for (std::size_t i = 0; i < std::size(passes); ++i) {
        fired.clear();
        const auto before = clock->date();
        // Time must move before the evaluation, or a new change date would equal the one taken
        // above and the later comparison could not tell that it moved.
        clock->advance(1);
        made.evaluateWithBeacons(passes[i].beacons);
        EXPECT_EQ(made.count, passes[i].count) << "pass " << i;
        const std::vector<std::string> expected =
            passes[i].fires ? std::vector<std::string>{"BEACON hall", "sarvik://first", "sarvik://second"}
                            : std::vector<std::string>{};
        EXPECT_EQ(fired, expected) << "pass " << i;
        if (i > 0 && made.count != passes[i - 1].count) {
            EXPECT_GT(*made.changed, before);
        }
    }

    // "1" fires on every change; an empty action and count never count.
    auto always = evaluator("1");
    always.evaluateWithBeacons({});
    always.evaluateWithBeacons({"X"});
    EXPECT_EQ(always.count, 2);
    auto never = evaluator("");
    never.evaluateWithBeacons({"X"});
    EXPECT_EQ(never.count, 0);
    EXPECT_FALSE(never.changed);
}

TEST_F(BeaconExpressionTest, MalformedAndHugeExpressionsNeitherCrashNorHang) {
    const std::vector<std::string> texts = {
        ")",
        "(",
        "&",
        "|",
        "()",
        ")(",
        "beacon(",
        "beacon)",
        "beacon(()",
        "countGE(",
        "countGE())",
        "interval(x)",
        "((((1&",
        "1&&&&|||0",
        "1)1)1)1)",
        "beacon(A)beacon(B)",
        "\xe2\x80\xa8(",
        std::string("1\0&1", 4),
    };
    for (const auto& text : texts)
        (void)holds(text, {"A"}); // returning at all is the test

    // Long texts stay linear: deep parentheses, unclosed calls, a stack of operators.
    std::string deep = std::string(50000, '(') + "1" + std::string(50000, ')');
    EXPECT_TRUE(holds(deep, {}));
    std::string unclosed;
    // With no closing parenthesis, a search from each call to the end would read about 20000 times
    // 70000 characters, 1.4 billion steps, so this text shows up a quadratic scan.
    for (int i = 0; i < 20000; ++i)
        unclosed += "beacon(";
    EXPECT_FALSE(holds(unclosed, {}));
    std::string calls;
    for (int i = 0; i < 20000; ++i)
        calls += "beacon(A)&";
    calls += "1";
    EXPECT_TRUE(holds(calls, {"A"}));
    EXPECT_FALSE(holds(std::string(100000, '&'), {}));
}

TEST_F(BeaconExpressionTest, APassEvaluatesAndStoresEveryEventsTriggers) {
    const char* root = std::getenv("SARVIK_TEST_TMP");
    auto folder = std::filesystem::path(root && *root ? root : "/tmp") / "BaseModel";
    std::filesystem::create_directories(folder);
    fnd::UserDefaults::setStandardPath((folder / ("pass-" + std::to_string(::getpid()) + ".plist")).string());
    HVBeaconTriggerEvaluator::registerClass();
    // Triggers made here share the id t1 from evaluator(), and the set of event 42 still keeps its
    // two as separate members.
    auto one = [&](const std::string& action) {
        return fnd::Archived(std::make_shared<HVBeaconTriggerEvaluator>(evaluator(action)));
    };
    HVBeaconModule::encodeTriggersWithDictionary(
        fnd::Archived::dictionary({{"42", fnd::Archived::set({one("beacon(A)"), one("beacon(B)")})},
                                   {"7", fnd::Archived::set({one("1")})},
                                   {"broken", fnd::Archived::arrayOf(std::vector<std::string>{"x"})}}));
    // The first pass fires beacon(A) and 1; the second fires these again and beacon(B) as well.
    // Counts survive between the calls through the user defaults and end as 2 and 1 for event 42
    // and 2 for event 7.
    HVBeaconModule::evaluateTriggersWithBeacons({"A"});
    HVBeaconModule::evaluateTriggersWithBeacons({"A", "B"});

    std::map<std::string, std::vector<std::int64_t>> counts;
    auto dictionary = HVBeaconModule::decodeTriggersDictionary();
    ASSERT_TRUE(dictionary);
    for (const auto& [key, set] : dictionary->entries())
        for (const auto& stored : set.objectsAs<HVBeaconTriggerEvaluator>())
            counts[key].push_back(stored->count);
    // A set promises no order, so the counts are sorted before the comparison.
    std::sort(counts["42"].begin(), counts["42"].end());
    EXPECT_EQ(counts["42"], (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(counts["7"], (std::vector<std::int64_t>{2}));
    EXPECT_TRUE(dictionary->find("broken")) << "an entry that is no set stays as it was";
    // Two firings in the first pass, three in the second; these triggers have no links.
    EXPECT_EQ(fired.size(), 5u);
}
