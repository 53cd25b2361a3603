/*
 * Exercises observer registration, delivery and removal on a notification center. A post runs the
 * matching callbacks on the posting thread, in the order the observers were added. The returned
 * token owns the registration: resetting or destroying it removes the observer, while releasing it
 * leaves removal to the owner. The cases then cover senders and owners that die, changes made from
 * inside a callback, and removal that races with a delivery on another thread.
 */
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/Weak.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

TEST(NotificationCenter, DeliversByNameAndSenderWithUserInfo) {
    fnd::NotificationCenter center;
    int senderA = 0, senderB = 0;
    std::vector<std::string> seen;
    auto any =
        center.addObserver("HVEventManagerNotificationDidSave", nullptr, [&](const fnd::Notification& n) {
            seen.push_back("any:" + std::string(n.userInfo["id"].asText()));
        });
    auto onlyA =
        center.addObserver("HVEventManagerNotificationDidSave", &senderA, [&](const fnd::Notification& n) {
            EXPECT_EQ(n.sender, &senderA);
            seen.push_back("a");
        });
    // An empty name matches notifications of any name, just as a null sender matches any sender.
    auto everything =
        center.addObserver("", nullptr, [&](const fnd::Notification& n) { seen.push_back("all:" + n.name); });

    center.post("HVEventManagerNotificationDidSave", &senderA, fnd::Value::dictionary({{"id", "1"}}));
    center.post("HVEventManagerNotificationDidSave", &senderB, fnd::Value::dictionary({{"id", "2"}}));
    center.post("Other");
    EXPECT_EQ(seen, (std::vector<std::string>{"any:1", "a", "all:HVEventManagerNotificationDidSave", "any:2",
                                              "all:HVEventManagerNotificationDidSave", "all:Other"}));
}

TEST(NotificationCenter, WeakSenderFilterStopsMatchingOnceTheSenderIsGone) {
    fnd::NotificationCenter center;
    auto sender = std::make_shared<int>(1);
    // The raw address is kept because the shared pointer no longer gives it after the reset.
    const void* address = sender.get();
    int calls = 0;
    auto token = center.addObserver("N", sender, [&](const fnd::Notification&) { ++calls; });
    center.post("N", sender);
    sender.reset();
    center.post("N", address); // another object could now live at this address
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, RemovalDuringDeliveryAndByTokenOrOwner) {
    fnd::NotificationCenter center;
    std::vector<std::string> seen;
    // Declared ahead of the callbacks that capture them by reference, and after center, so these
    // tokens are destroyed before it.
    fnd::ObserverToken second, added;
    int owner = 0;
    auto first = center.addObserver("N", nullptr, [&](const fnd::Notification&) {
        seen.push_back("first");
        second.reset(); // removed before its turn: not called
        // Without this check the second post would register the observer again.
        if (!added)
            added =
                center.addObserver("N", nullptr, [&](const fnd::Notification&) { seen.push_back("added"); });
    });
    second = center.addObserver("N", nullptr, [&](const fnd::Notification&) { seen.push_back("second"); });
    fnd::ObserverToken self;
    self = center.addObserver("N", nullptr, [&](const fnd::Notification&) {
        seen.push_back("self");
        self.reset(); // removing itself from its own callback
    });
    // Releasing the temporary token keeps its destructor from removing the observer, which is then
    // reachable only through the owner address.
    center
        .addObserver(
            "N", nullptr, [&](const fnd::Notification&) { seen.push_back("owned"); }, &owner)
        .release();

    center.post("N");
    // "second" lost its turn to the first callback, and "added" was registered too late for the
    // post already under way.
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "self", "owned"}));
    seen.clear();
    center.removeObserver(&owner);
    center.post("N"); // "added" joins from this post on
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "added"}));
    { auto moved = std::move(first); } // the moved-to token removes it
    seen.clear();
    center.post("N");
    EXPECT_EQ(seen, (std::vector<std::string>{"added"}));
}

TEST(NotificationCenter, ObserversOfAGoneOwnerAreNotCalled) {
    fnd::NotificationCenter center;
    auto owner = std::make_shared<int>(5);
    int sum = 0;
    center
        .addObserver("N", nullptr,
                     fnd::bindWeak(owner, [&](int& value, const fnd::Notification&) { sum += value; }), owner)
        .release();
    center.post("N");
    owner.reset();
    center.post("N");
    // Just the first post adds the owner's value of 5; a second delivery would have made it 10.
    EXPECT_EQ(sum, 5);
}

TEST(NotificationCenter, DeliveryIsOnThePostingThreadAndRemovalWaitsForCallsInFlight) {
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    // One latch reports that the callback has been entered, the other holds it there.
    std::latch inside(1), release(1);
    std::atomic<bool> returned{false};
    std::thread::id deliveredOn;
    auto token = center.addObserver("Worker", nullptr, [&](const fnd::Notification&) {
        deliveredOn = std::this_thread::get_id();
        inside.count_down();
        release.wait();
        returned = true;
    });
    std::thread worker([&] { center.post("Worker"); });
    const auto workerId = worker.get_id();
    inside.wait();
    // Opening the latch needs its own thread, since this one is about to block in reset() until
    // the callback ends.
    std::thread releaser([&] { release.count_down(); });
    token.reset(); // must not return while the worker is still inside the callback
    // The flag is set as the callback's last step, so an early return from reset() could find it
    // still false.
    EXPECT_TRUE(returned);
    releaser.join();
    worker.join();
    EXPECT_EQ(deliveredOn, workerId);
}
