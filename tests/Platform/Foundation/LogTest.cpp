/*
 * Checks that fnd::log fills in its placeholder and that a replaced sink receives the finished
 * line.
 */
#include "Platform/Foundation/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Log, SinkReceivesFormattedLinesAndCanBeRestored) {
    std::vector<std::string> lines;
    auto previous = fnd::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    fnd::log("Invalid color : {}", "12345");
    // The sink holds a reference to the local vector, so it is swapped out before the test ends.
    fnd::setLogSink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Invalid color : 12345");
}
