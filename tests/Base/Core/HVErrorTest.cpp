/*
 * Checks errors built from a code and an optional text, and the hook through which a UI layer
 * shows them. The domain comes from the current configuration, which is shared by the process, so
 * the first test installs one and clears it at the end.
 */
#include "Base/Core/HVError.h"

#include "Base/Core/HVAppConfig.h"

#include <gtest/gtest.h>

TEST(HVError, CodesDescriptionsAndDomain) {
    HVAppConfig::setCurrent(
        std::make_shared<HVAppConfig>(fnd::Value::dictionary({{"CFBundleIdentifier", "org.example.fair"}})));

    HVError server = HVError::errorWithCode(HVErrorCodeServerMessage, "The event is closed.");
    EXPECT_EQ(server.domain(), "org.example.fair");
    EXPECT_EQ(server.code(), 103);
    EXPECT_EQ(server.localizedDescription(), "The event is closed.");
    EXPECT_EQ(server.userInfo().at(HVError::LocalizedDescriptionKey), "The event is closed.");

    // Without a text the user info stays empty, and the description is composed from the domain
    // and the code.
    HVError local = HVError::errorWithCode(HVErrorCodeLocalFailure, std::nullopt);
    EXPECT_EQ(local.code(), 110);
    EXPECT_TRUE(local.userInfo().empty());
    EXPECT_EQ(local.localizedDescription(),
              "The operation couldn\u2019t be completed. (org.example.fair error 110.)");

    HVAppConfig::setCurrent(nullptr);
}

TEST(HVError, AlertGoesToThePresenterTheUILayerInstalls) {
    std::vector<std::string> shown;
    auto delegate = std::make_shared<int>(1);
    // The presenter refers to locals of this test, so it has to be removed before they go.
    HVError::setAlertPresenter([&](const HVError& error, const std::shared_ptr<void>& target) {
        shown.push_back(error.localizedDescription());
        EXPECT_EQ(target, delegate);
    });
    HVError("d", 103, "Shown").alertWithDelegate(delegate);
    HVError::setAlertPresenter(nullptr);
    // With no presenter installed the alert is dropped, and the list keeps its single entry.
    HVError("d", 103, "Not shown").alertWithDelegate();
    EXPECT_EQ(shown, std::vector<std::string>{"Shown"});
}
