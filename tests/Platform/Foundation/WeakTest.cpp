#include "Platform/Foundation/Weak.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Like a view or a screen: shared_from_this() comes from the base and hands out the base.
class SharedNode : public std::enable_shared_from_this<SharedNode> {
public:
    virtual ~SharedNode() = default;
};

class BoundScreen : public SharedNode {
public:
    std::vector<std::string> calls;

    void reload() { calls.push_back("reload"); }
    void select(int row) { calls.push_back("select " + std::to_string(row)); }

    std::function<void()> reloadLater() { return fnd::bindWeak(this, &BoundScreen::reload); }
    std::function<void(int)> selectLater() { return fnd::bindWeak(this, &BoundScreen::select); }
    std::function<void(int)> doubledLater() {
        return fnd::bindWeak(this, [](BoundScreen& screen, int row) { screen.select(row * 2); });
    }
    std::shared_ptr<const BoundScreen> constSelf() const { return fnd::sharedSelf(this); }
};

TEST(WeakSelfTest, BoundCallsRunWhileTheObjectLivesAndNotAfter) {
    auto screen = std::make_shared<BoundScreen>();
    auto reload = screen->reloadLater();
    auto select = screen->selectLater();
    auto doubled = screen->doubledLater();
    reload();
    select(3);
    doubled(4);
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"reload", "select 3", "select 8"}));

    std::weak_ptr<BoundScreen> watch = screen;
    screen.reset();
    EXPECT_TRUE(watch.expired()) << "a bound call must not keep its object alive";
    reload();
    select(5);
    doubled(6); // each would touch freed memory under the sanitiser if it ran
}

// Callers that pick an overload by what a callback accepts (an option's action with or without its argument,
// an observer with or without the change) must see the bound function's own arguments.
TEST(WeakSelfTest, BoundCallsAcceptWhatTheFunctionAccepts) {
    auto screen = std::make_shared<BoundScreen>();
    using Reload = decltype(fnd::bindWeak(screen.get(), &BoundScreen::reload));
    using Select = decltype(fnd::bindWeak(screen.get(), &BoundScreen::select));
    static_assert(std::is_invocable_v<Reload&>);
    static_assert(!std::is_invocable_v<Reload&, int>);
    static_assert(std::is_invocable_v<Select&, int>);
    static_assert(!std::is_invocable_v<Select&>);
    static_assert(!std::is_invocable_v<Select&, const std::string&>);
}

TEST(WeakSelfTest, SelfComesBackAsTheDerivedClassOfTheSameOwner) {
    auto screen = std::make_shared<BoundScreen>();
    std::shared_ptr<BoundScreen> strong = fnd::sharedSelf(screen.get());
    std::weak_ptr<BoundScreen> weak = fnd::weakSelf(screen.get());
    EXPECT_EQ(strong, screen);
    EXPECT_EQ(weak.lock(), screen);
    EXPECT_EQ(screen->constSelf(), screen);
    strong.reset();
    EXPECT_EQ(screen.use_count(), 1) << "the weak self must not count as an owner";
}

TEST(WeakSelfTest, AnObjectNoSharedPtrOwnsHasNoSelf) {
    BoundScreen onStack;
    EXPECT_TRUE(fnd::weakSelf(&onStack).expired());
    EXPECT_THROW((void)fnd::sharedSelf(&onStack), std::bad_weak_ptr);
    auto reload = onStack.reloadLater();
    reload();
    EXPECT_TRUE(onStack.calls.empty()) << "a call bound to an unowned object must never run";
}

} // namespace
