// A fresh folder under SARVIK_TEST_TMP for one test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Names the folder by test and process, so parallel runs don't share one, and empties anything
// left there. Call it only from a running test: outside one, current_test_info returns null.
inline std::filesystem::path makeTestFolder() {
    const char* root = std::getenv("SARVIK_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path folder =
        std::filesystem::path(root && *root ? root : "/tmp") / "BaseCore" /
        (std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}
