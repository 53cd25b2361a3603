/*
 * Checks the password store that keeps its entries in a file: what it remembers, who may read the
 * file, what it logs and how it copes with a damaged one. The last test checks that the shared
 * keychain falls back to this store when there is no session bus. Each test works in a scratch
 * folder. Those that change process-wide state (the umask, the log sink, the environment, the
 * documents directory or the shared keychain) put it back.
 */
#include "Platform/Device/Keychain.h"
#include "Platform/Device/FileKeychain.h"
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/Log.h"
#include "tests/Platform/Foundation/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Masks off the file type and leaves the permission bits. If stat fails, the test is marked as
// failed and the zeroed struct gives 0.
unsigned permissions(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

} // namespace

TEST(FileKeychain, KeepsPasswordsPerServiceAndAccountAcrossInstances) {
    ScratchFolder folder;
    const auto path = folder / "Keychain/credentials.json";
    {
        // The scope ends this instance, so that the next one has to get its answers from the file.
        device::FileKeychain keychain(path);
        EXPECT_FALSE(keychain.password("visit", "anna").has_value());
        EXPECT_TRUE(keychain.setPassword("visit", "anna", "s3cret"));
        EXPECT_TRUE(keychain.setPassword("visit", "bob", "other"));
        EXPECT_TRUE(keychain.setPassword("badge", "anna", "third"));
        // A second password for the same service and account replaces the first.
        EXPECT_TRUE(keychain.setPassword("visit", "anna", "changed"));
    }
    device::FileKeychain reopened(path);
    EXPECT_EQ(reopened.password("visit", "anna"), "changed");
    EXPECT_EQ(reopened.password("visit", "bob"), "other");
    EXPECT_EQ(reopened.password("badge", "anna"), "third");

    EXPECT_TRUE(reopened.removePassword("visit", "anna"));
    // Removing what is already gone counts as success too.
    EXPECT_TRUE(reopened.removePassword("visit", "anna"));
    EXPECT_FALSE(reopened.password("visit", "anna").has_value());
    EXPECT_EQ(reopened.password("visit", "bob"), "other");
}

TEST(FileKeychain, FileAndFolderAreTheUsersAlone) {
    ScratchFolder folder;
    const auto path = folder / "Keychain/credentials.json";
    // With no umask the modes are those the keychain asks for itself. Under a mask of 077 a file
    // created with 0666 would end up as 0600 anyway, and the check would prove nothing.
    const auto previousMask = ::umask(0);
    device::FileKeychain keychain(path);
    EXPECT_TRUE(keychain.setPassword("visit", "anna", "s3cret"));
    ::umask(previousMask);
    EXPECT_EQ(permissions(path), 0600u);
    EXPECT_EQ(permissions(folder / "Keychain"), 0700u);
}

TEST(FileKeychain, NeverLogsTheSecret) {
    ScratchFolder folder;
    std::vector<std::string> lines;
    auto previous = fnd::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    // A folder that cannot be made (a file in its place) makes every write fail and log.
    folder.write("blocked", "");
    device::FileKeychain keychain(folder / "blocked/credentials.json");
    EXPECT_FALSE(keychain.setPassword("visit", "anna", "TopSecretValue"));
    fnd::setLogSink(previous);
    // Without a logged line the loop below would pass without having checked anything.
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines)
        EXPECT_EQ(line.find("TopSecretValue"), std::string::npos) << line;
}

TEST(FileKeychain, DamagedFileIsSetAsideAndStoreStaysUsable) {
    ScratchFolder folder;
    const auto path = folder.write("Keychain/credentials.json", "{not json");
    // Swallows the log lines while the damaged file is dealt with.
    auto previous = fnd::setLogSink([](std::string_view) {});
    device::FileKeychain keychain(path);
    EXPECT_FALSE(keychain.password("visit", "anna").has_value());
    EXPECT_TRUE(keychain.setPassword("visit", "anna", "fresh"));
    fnd::setLogSink(previous);
    EXPECT_EQ(keychain.password("visit", "anna"), "fresh");
    // The unreadable content is kept beside the new file, not overwritten by the save.
    EXPECT_EQ(fnd::readFile(path + ".damaged"), "{not json");
}

TEST(Keychain, WithoutSessionBusTheSharedStoreIsTheFileUnderDocuments) {
    ScratchFolder folder;
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied, because the pointer from getenv may not outlive the unsetenv below.
    std::string savedAddress = saved ? saved : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    fnd::setDocumentsDirectory(folder.path().string());
    // Forgets a store made earlier, so that shared() chooses anew with the bus gone and the
    // documents folder changed.
    device::Keychain::setShared(nullptr);

    EXPECT_EQ(device::Keychain::secretServiceKeychain(), nullptr);
    auto keychain = device::Keychain::shared();
    auto* file = dynamic_cast<device::FileKeychain*>(keychain.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->path(), folder / "Keychain/credentials.json");
    // A second call returns the same object.
    EXPECT_EQ(device::Keychain::shared(), keychain);

    // The store made here points into the scratch folder, which goes away with the test, so later
    // callers must not get it.
    device::Keychain::setShared(nullptr);
    fnd::setDocumentsDirectory("");
    // A variable that was not set before stays unset.
    if (saved)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress.c_str(), 1);
}
