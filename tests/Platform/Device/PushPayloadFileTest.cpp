// The push payload a command line names: read up to just past the largest payload, and only from a regular
// file, without waiting on a device or a pipe.
#include "Platform/Device/PushService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

std::filesystem::path pushFileFolder() {
    auto folder = std::filesystem::path(std::getenv("SARVIK_TEST_TMP")) / "pushfile";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace

TEST(PushPayloadFile, ReadsAtMostOneBytePastTheLimitFromRegularFilesOnly) {
    const auto folder = pushFileFolder();
    const std::string small = R"({"aps":{"alert":"Hall B opens at ten"}})";
    std::ofstream(folder / "small.json") << small;
    std::ofstream(folder / "large.json") << std::string(std::size_t(8) << 20, 'A');
    std::ofstream(folder / "empty.json");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder / "small.json", folder / "link.json");

    const std::size_t limit = device::PushService::maxPayloadSize;
    struct Case {
        std::string path;
        std::optional<std::size_t> size; // none: refused
        std::string reason;
    };
    const Case cases[] = {
        {(folder / "small.json").string(), small.size(), ""},
        {(folder / "link.json").string(), small.size(), ""},
        {(folder / "empty.json").string(), 0, ""},
        // Only what tells that it is too large is read.
        {(folder / "large.json").string(), limit + 1, ""},
        // Endless, or waiting for a writer that never comes: refused at once.
        {"/dev/zero", std::nullopt, "not a regular file"},
        {(folder / "fifo").string(), std::nullopt, "not a regular file"},
        {folder.string(), std::nullopt, "not a regular file"},
        {(folder / "missing.json").string(), std::nullopt, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        auto text = device::PushService::readPayloadFile(c.path, &error);
        ASSERT_EQ(text.has_value(), c.size.has_value()) << error;
        if (text)
            EXPECT_EQ(text->size(), *c.size);
        else
            EXPECT_EQ(error, c.reason);
    }
    std::string error;
    device::PushService service((folder / "token").string());
    EXPECT_FALSE(
        service.deliverJSON(*device::PushService::readPayloadFile((folder / "large.json").string()), &error));
    EXPECT_EQ(error, "the payload is larger than 4096 bytes");
    std::filesystem::remove_all(folder);
}
