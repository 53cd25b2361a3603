/*
 * Crashes child processes on purpose, checks the report file each one leaves, and then checks how
 * such files are sent. crashWith() forks a child that fills the shared reporter, starts it on a
 * folder and raises a signal; the parent reads what lies in that folder afterwards. The sending
 * test adds two files that are not whole reports and sends twice against a local event server,
 * which refuses the first attempt. Since the children are separate processes, the values they set
 * do not reach the parent's reporter.
 */
#include "Platform/Device/CrashReporter.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Uuid.h"
#include "tools/eventserver/EventServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// SARVIK_TEST_TMP has to be set in the environment. The UUID gives each call a folder of its own,
// so a test can count the files in it.
std::filesystem::path makeFolder() {
    auto folder = std::filesystem::path(std::getenv("SARVIK_TEST_TMP")) / ("crash-" + fnd::makeUuidString());
    std::filesystem::create_directories(folder);
    return folder;
}

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Crashes in a child process with a reporter writing to `folder`.
void crashWith(int signal, const std::filesystem::path& folder) {
    // The threadsafe style would run the test again from its start in the child, where
    // makeFolder() would pick another folder than the one the parent looks into.
    GTEST_FLAG_SET(death_test_style, "fast"); // the child writes to the parent's folder
    // The predicate accepts any way of ending, so the callers judge the crash by the file it
    // leaves. "Language" is set after start() to show that later values get into the report too.
    EXPECT_EXIT(
        {
            auto& reporter = device::CrashReporter::shared();
            reporter.setCustomValue("Event Id", "42");
            reporter.setCustomValue("Multi Id", "0");
            reporter.setUserIdentifier("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
            reporter.start({folder.string(), "", {}, "Sarvik 1.0"});
            reporter.setCustomValue("Language", "fr");
            raise(signal);
        },
        [](int) { return true; }, "");
}

} // namespace

TEST(CrashReporterTest, FatalSignalsLeaveAReportWithTheCustomValues) {
    for (int signal : {SIGABRT, SIGILL, SIGTRAP}) {
        auto folder = makeFolder();
        crashWith(signal, folder);
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path());
        // Fatal, because files[0] is read next.
        ASSERT_EQ(files.size(), 1u) << "signal " << signal;
        EXPECT_EQ(files[0].extension(), ".pb");
        auto report = device::CrashReporter::readReport(files[0].string());
        ASSERT_TRUE(report);
        EXPECT_EQ(report->signal, signal);
        EXPECT_GT(report->time, 1'600'000'000);
        EXPECT_GT(report->pid, 0);
        EXPECT_EQ(report->application, "Sarvik 1.0");
        EXPECT_EQ(report->userIdentifier, "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
        // The values come in the order they were set, the one set after start() last.
        EXPECT_EQ(report->customValues, (std::vector<std::pair<std::string, std::string>>{
                                            {"Event Id", "42"}, {"Multi Id", "0"}, {"Language", "fr"}}));
        EXPECT_FALSE(report->frames.empty());
        std::filesystem::remove_all(folder);
    }
}

TEST(CrashReporterTest, PendingReportsAreSentOnTheNextStartAndUnreadableOnesDropped) {
    auto folder = makeFolder();
    crashWith(SIGABRT, folder);
    // Has to come before the two files below are added: while the report is the sole entry, the
    // iterator's first element is the report.
    auto pending = std::filesystem::directory_iterator(folder)->path();
    // Kept for the comparison with the request's body, as the file is deleted once it is sent.
    const std::string bytes = readBytes(pending);
    // One file has a report's name but no report in it and is dropped by the first sending. The
    // other still has the ".part" ending and has to survive both.
    std::ofstream(folder / "crash-000000000001-1.pb") << "not a report";
    std::ofstream(folder / "crash-000000000002-1.pb.part") << "half written";

    eventserver::Options options;
    options.apiKey3 = "K3";
    eventserver::EventServer server(options);
    ASSERT_TRUE(server.start());
    auto& reporter = device::CrashReporter::shared();
    std::vector<std::string> lines;
    auto previous = fnd::setLogSink([&](std::string_view line) { lines.emplace_back(line); });

    // A refusal keeps the report for the start after.
    server.addFault({eventserver::Fault::Kind::Status, "/api/send/crash", 500, "{}", 0, 1});
    // Optional, so that an answer of 0 reports differs from no answer yet.
    std::optional<std::size_t> sent;
    ASSERT_TRUE(reporter.start(
        {folder.string(), server.baseURL() + "/api/send/crash", {{"Api-Key", "K3"}}, "Sarvik 1.0"}));
    reporter.sendPendingReports([&](std::size_t count) { sent = count; });
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return sent.has_value(); }, 20));
    EXPECT_EQ(*sent, 0u);
    EXPECT_TRUE(std::filesystem::exists(pending));
    // Dropped although nothing was sent in this round.
    EXPECT_FALSE(std::filesystem::exists(folder / "crash-000000000001-1.pb"));

    // Without the reset the wait below would end at once on the first round's 0.
    sent.reset();
    reporter.sendPendingReports([&](std::size_t count) { sent = count; });
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return sent.has_value(); }, 20));
    fnd::setLogSink(previous);
    reporter.stop();
    EXPECT_EQ(*sent, 1u);
    EXPECT_FALSE(std::filesystem::exists(pending));
    EXPECT_TRUE(std::filesystem::exists(folder / "crash-000000000002-1.pb.part"));

    auto requests = server.requests("/api/send/crash");
    // The refused attempt and the accepted one; the last request is the accepted one.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.back().body, bytes);
    EXPECT_EQ(requests.back().header("Content-Type"), "application/x-protobuf");
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) {
                               return line.find("unreadable report") != std::string::npos;
                           }),
              lines.end());
    std::filesystem::remove_all(folder);
}
