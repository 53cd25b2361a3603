/*
 * Exercises UserDefaults against real property list files: layered reads, type conversion, saving,
 * and recovery from failed, interrupted or damaged files. Values change in memory first and reach
 * the file through synchronize or the destructor, so many tests open a second instance on the same
 * path to see what was really saved. The log sink, the atomic write hook and the standard path are
 * shared by the process; tests that replace the first two put them back, while the standard path
 * stays fixed once used.
 */
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using fnd::UserDefaults;
using fnd::Value;

namespace {

// Deletes and recreates the folder, then returns the path of a file that does not exist yet.
// Calling it again with the same name wipes the earlier files, so a test that reloads must keep
// the path and not ask for it twice.
std::string testFile(const std::string& name) {
    const char* root = std::getenv("SARVIK_TEST_TMP");
    const auto folder = std::filesystem::path(root ? root : "/tmp") / ("UserDefaults-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return (folder / "defaults.plist").string();
}

// A file that cannot be read yields a marker text, so a comparison fails with a readable message.
std::string contents(const std::string& path) {
    return fnd::readFile(path).value_or("<missing>");
}

// Writes straight to the path, going round the atomic write and its hook, to plant files exactly
// as given. The temporary stream closes at the end of the statement, so the bytes can be read back
// at once.
void writeRaw(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Collects log lines while it lives and then restores the earlier sink. The sink holds a pointer
// to this object, so captures must be undone in reverse order. Tests declare it before the
// UserDefaults they watch, so that a line logged by that destructor still finds it alive.
struct LogCapture {
    LogCapture() {
        previous = fnd::setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { fnd::setLogSink(previous); }
    std::vector<std::string> lines;
    fnd::LogSink previous;
};

} // namespace

TEST(UserDefaults, RegisteredDefaultsAnswerUntilAValueIsSet) {
    UserDefaults defaults(testFile("Registered"));
    defaults.registerDefaults(
        Value::dictionary({{"apiVersion", "1.1"}, {"pushEnabled", false}, {"limit", 20}}));
    EXPECT_EQ(defaults.stringForKey("apiVersion"), "1.1");
    EXPECT_EQ(defaults.integerForKey("limit"), 20);
    defaults.setInteger(5, "limit");
    EXPECT_EQ(defaults.integerForKey("limit"), 5);
    // Removing a set value uncovers the registered one, so limit goes from 5 back to 20 and not to
    // 0.
    defaults.removeObjectForKey("limit");
    EXPECT_EQ(defaults.integerForKey("limit"), 20);
    defaults.setBool(true, "pushEnabled");
    // The dictionary merges both layers: pushEnabled shows the set value, while the other two come
    // from the registered defaults.
    EXPECT_EQ(defaults.dictionaryRepresentation(),
              Value::dictionary({{"apiVersion", "1.1"}, {"pushEnabled", true}, {"limit", 20}}));
    EXPECT_TRUE(defaults.objectForKey("missing").isNull());
    defaults.setObject(Value(), "pushEnabled"); // null removes
    EXPECT_FALSE(defaults.boolForKey("pushEnabled"));
}

TEST(UserDefaults, TypedReadsConvertLikeThePlatform) {
    UserDefaults defaults(testFile("Typed"));
    defaults.setString("42", "text42");
    defaults.setString(" 7 apples", "apples");
    defaults.setString("YES", "yes");
    defaults.setString("no", "no");
    defaults.setDouble(2.75, "real");
    defaults.setBool(true, "flag");
    defaults.setDate(fnd::Date(100), "date");
    defaults.setData({1, 2, 3}, "data");
    defaults.setObject(Value::array({1, "a"}), "array");
    defaults.setObject(Value::dictionary({{"k", "v"}}), "dict");
    // Each row gives the four typed reads of one key. Text is read for a leading number, so " 7
    // apples" gives 7, while "YES" is true but has no number. 2.75 is cut to 2 as an integer. A
    // boolean counts as 1 but has no text, and dates, data and missing keys give zero, false and
    // empty text.
    const struct {
        const char* key;
        std::int64_t integer;
        double real;
        bool flag;
        const char* text;
    } cases[] = {
        {"text42", 42, 42, true, "42"}, {"apples", 7, 7, true, " 7 apples"}, {"yes", 0, 0, true, "YES"},
        {"no", 0, 0, false, "no"},      {"real", 2, 2.75, true, "2.75"},     {"flag", 1, 1, true, ""},
        {"date", 0, 0, false, ""},      {"data", 0, 0, false, ""},           {"missing", 0, 0, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(defaults.integerForKey(c.key), c.integer) << c.key;
        EXPECT_DOUBLE_EQ(defaults.doubleForKey(c.key), c.real) << c.key;
        EXPECT_EQ(defaults.boolForKey(c.key), c.flag) << c.key;
        EXPECT_EQ(defaults.stringForKey(c.key), c.text) << c.key;
    }
    EXPECT_EQ(defaults.dateForKey("date"), fnd::Date(100));
    // A number is not taken for a date, although dates are built from seconds.
    EXPECT_EQ(defaults.dateForKey("real"), std::nullopt);
    EXPECT_EQ(defaults.dataForKey("data"), (fnd::Bytes{1, 2, 3}));
    EXPECT_EQ(defaults.arrayForKey("array"), Value::array({1, "a"}));
    // Asking for the wrong kind of container gives null rather than a converted value.
    EXPECT_TRUE(defaults.arrayForKey("dict").isNull());
    EXPECT_EQ(defaults.dictionaryForKey("dict")["k"].asText(), "v");
    EXPECT_TRUE(defaults.dictionaryForKey("array").isNull());
}

TEST(UserDefaults, ValuesSurviveAReload) {
    const std::string path = testFile("Reload");
    {
        UserDefaults defaults(path);
        defaults.setString("Hall A", "HVSplashViewControllerDisclaimerCheck");
        // The half second checks that fractions of a second survive the trip through the file.
        defaults.setDate(fnd::Date(1714555800.5), "HVEventManagerLastUpdateKey.42");
        defaults.setArchivedObject(fnd::Archived::set({"b1", "b2"}), "HVBeaconModuleBeaconsUserDefaultsKey");
        ASSERT_TRUE(defaults.synchronize());
        // Set after the explicit save, so only the destructor at the end of this block can write
        // it.
        defaults.setInteger(9, "savedByTheDestructor");
    }
    UserDefaults reloaded(path);
    EXPECT_EQ(reloaded.stringForKey("HVSplashViewControllerDisclaimerCheck"), "Hall A");
    EXPECT_EQ(reloaded.dateForKey("HVEventManagerLastUpdateKey.42"), fnd::Date(1714555800.5));
    const auto beacons = reloaded.archivedObjectForKey("HVBeaconModuleBeaconsUserDefaultsKey");
    ASSERT_TRUE(beacons);
    EXPECT_EQ(beacons->texts(), (std::vector<std::string>{"b1", "b2"}));
    EXPECT_EQ(reloaded.integerForKey("savedByTheDestructor"), 9);
    // A plain text is not an archive, so reading it as one gives nothing.
    EXPECT_FALSE(reloaded.archivedObjectForKey("HVSplashViewControllerDisclaimerCheck"));
}

// A start sets many values to what they already were: that leaves the file alone, a change does not.
TEST(UserDefaults, SettingTheValueAKeyHoldsLeavesNothingToSave) {
    const std::string path = testFile("Unchanged");
    UserDefaults defaults(path);
    defaults.setString("Hall A", "hall");
    defaults.setDate(fnd::Date(1714555800.5), "lastUpdate");
    ASSERT_TRUE(defaults.synchronize());
    // With the file gone, any write would bring it back, so its absence below proves that setting
    // equal values saved nothing.
    std::filesystem::remove(path);
    defaults.setString("Hall A", "hall");
    defaults.setDate(fnd::Date(1714555800.5), "lastUpdate");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_FALSE(std::filesystem::exists(path));
    // A quarter of a second is enough to count as a change, and the next save then recreates the
    // whole file.
    defaults.setDate(fnd::Date(1714555800.75), "lastUpdate");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(path).dateForKey("lastUpdate"), fnd::Date(1714555800.75));
}

TEST(UserDefaults, ValuesAPropertyListCannotHoldAreRefused) {
    LogCapture log;
    UserDefaults defaults(testFile("Refused"));
    defaults.setString("kept", "key");
    // A property list has no null, so an array holding one is refused whole. The bell character in
    // the next text is refused too, because XML cannot carry it.
    defaults.setObject(Value::array({1, Value()}), "key");
    defaults.setString("bell\x07", "key");
    EXPECT_EQ(defaults.stringForKey("key"), "kept");
    // One line for each refusal; the key still holds the text set before them.
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_TRUE(defaults.synchronize());
}

TEST(UserDefaults, AKillBetweenWriteAndRenameLeavesThePreviousFileReadable) {
    const std::string path = testFile("Killed");
    {
        UserDefaults defaults(path);
        defaults.setString("before", "state");
        ASSERT_TRUE(defaults.synchronize());
    }
    // Kept as bytes, so that the file can later be shown to be untouched and not merely readable.
    const std::string before = contents(path);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child shares no memory with the parent, so the hook and the new value set here stay in
    // the child. Should the hook never run, _exit ends the child without running the parent's test
    // teardown a second time, and the signal check below fails.
    if (child == 0) {
        // The child dies for real at the worst moment: the new file is complete but not yet renamed.
        fnd::setAtomicWriteHookForTesting([](const std::string&) {
            ::raise(SIGKILL);
            return true;
        });
        UserDefaults defaults(path);
        defaults.setString("after", "state");
        defaults.synchronize();
        ::_exit(0);
    }
    int status = 0;
    // The folder may be inspected only once the child has ended, and its status must show a kill,
    // not a normal exit.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    EXPECT_EQ(contents(path), before);
    const auto folder = std::filesystem::path(path).parent_path();
    // Two entries: defaults.plist and the complete temporary file that was never renamed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2)
        << "the orphaned temporary file";
    // A write in progress in a live process (here: this one) is not a leftover.
    const std::string live =
        path + std::string(fnd::atomicTemporaryInfix) + std::to_string(::getpid()) + "-77";
    // The name carries this process's id, which is what marks the file as belonging to a writer
    // that still runs.
    writeRaw(live, "in progress");
    UserDefaults reloaded(path);
    EXPECT_EQ(reloaded.stringForKey("state"), "before");
    // Again two entries, but a different pair: defaults.plist and the planted file, the dead
    // child's having been removed by the load.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2)
        << "the dead child's leftover is cleared at load, the live one is kept";
    EXPECT_TRUE(std::filesystem::exists(live));
    std::filesystem::remove(live);
    reloaded.setString("later", "state");
    EXPECT_TRUE(reloaded.synchronize());
    EXPECT_EQ(UserDefaults(path).stringForKey("state"), "later");
}

TEST(UserDefaults, AFailedSaveKeepsThePreviousFileAndThePendingChanges) {
    const std::string path = testFile("Failed");
    LogCapture log;
    UserDefaults defaults(path);
    defaults.setInteger(1, "n");
    ASSERT_TRUE(defaults.synchronize());
    defaults.setInteger(2, "n");
    // Returning false from the hook makes the write fail before the rename.
    fnd::setAtomicWriteHookForTesting([](const std::string&) { return false; });
    // EXPECT rather than ASSERT, so that the hook is cleared below even if this check fails; left
    // in place, it would break later saves in the process.
    EXPECT_FALSE(defaults.synchronize());
    fnd::setAtomicWriteHookForTesting({});
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("cannot save"), std::string::npos) << log.lines[0];
    // A second instance reads the file and still finds 1, while the first holds 2 in memory.
    EXPECT_EQ(UserDefaults(path).integerForKey("n"), 1);
    // No setter is called in between: the failed save must have left the change marked as unsaved
    // for this one to write it.
    EXPECT_TRUE(defaults.synchronize()) << "the change is still pending";
    EXPECT_EQ(UserDefaults(path).integerForKey("n"), 2);
}

TEST(UserDefaults, ADamagedFileIsLoggedKeptAsideAndReplacedOnlyByTheNextSave) {
    const std::string damagedCases[] = {
        "<?xml version=\"1.0\"?><plist><dict><key>a</key>", // cut short
        "\x00\x01garbage",                                  // not XML
        "<plist><array><string>not a dictionary</string></array></plist>",
    };
    // Each round starts in an emptied folder, so a .damaged copy found below was made in that
    // round.
    for (const auto& damaged : damagedCases) {
        const std::string path = testFile("Damaged");
        writeRaw(path, damaged);
        LogCapture log;
        {
            // Loading does not fail: it starts with no values and logs a single line naming both
            // the unreadable file and the copy set aside.
            UserDefaults defaults(path);
            EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_NE(log.lines[0].find("cannot read " + path), std::string::npos) << log.lines[0];
            EXPECT_NE(log.lines[0].find(".damaged"), std::string::npos) << log.lines[0];
            EXPECT_EQ(contents(path + ".damaged"), damaged);
            EXPECT_TRUE(defaults.synchronize());
            // The original stays in place beside its copy, since a save with no changes writes
            // nothing. Only after a value is set does the next save replace it.
            EXPECT_EQ(contents(path), damaged) << "nothing changed, nothing written";
            defaults.setBool(true, "fresh");
            EXPECT_TRUE(defaults.synchronize());
        }
        EXPECT_TRUE(UserDefaults(path).boolForKey("fresh"));
        // Neither that save nor the reload touches the copy, so the damaged bytes remain
        // available.
        EXPECT_EQ(contents(path + ".damaged"), damaged);
    }
}

TEST(UserDefaults, ObjectsAreArchivedUnderAKey) {
    // A minimal archivable type. The keys written by encode must match those read by the decoding
    // constructor, and archiveClassName must match the name registered below, since that name
    // leads from the archive back to this type.
    struct Task : fnd::Archivable {
        Task() = default;
        explicit Task(const fnd::KeyedDecoder& coder)
            : path(coder.decodeValue("path").asText()), parameters(coder.decodeValue("parameters")) {}
        std::string archiveClassName() const override { return "TestUploadTask"; }
        void encode(fnd::KeyedEncoder& coder) const override {
            coder.encode("path", path);
            coder.encode("parameters", parameters);
        }
        std::string path;
        Value parameters;
    };
    // Registration has to come before the archive is read back, or the stored class name could not
    // be turned into a Task.
    fnd::registerArchivableClass<Task>("TestUploadTask");
    const std::string path = testFile("Archived");
    {
        auto task = std::make_shared<Task>();
        task->path = "/upload";
        task->parameters = Value::dictionary({{"note", "x"}, {"id", 3}});
        UserDefaults defaults(path);
        // There is no synchronize here; the destructor at the end of the block writes the file.
        ASSERT_TRUE(defaults.setArchivedObject(fnd::Archived::array({task}), "HVUploadQueueUserDefaultsKey"));
    }
    // The instance read from is a temporary that is gone after this statement; the decoded archive
    // is used on its own.
    const auto queue = UserDefaults(path).archivedObjectForKey("HVUploadQueueUserDefaultsKey");
    ASSERT_TRUE(queue);
    const auto tasks = queue->objectsAs<Task>();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->path, "/upload");
    EXPECT_EQ(tasks[0]->parameters, Value::dictionary({{"note", "x"}, {"id", 3}}));
}

TEST(UserDefaults, ConcurrentWritersAndSavesLoseNothing) {
    const std::string path = testFile("Concurrent");
    {
        UserDefaults defaults(path);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // The thread number is captured by value because the loop changes t while threads are
            // starting; defaults is shared by reference on purpose.
            threads.emplace_back([&defaults, t] {
                for (int i = 0; i < 50; ++i) {
                    // Keys such as t2_17 never repeat across threads, so a lost write shows as a
                    // missing entry in the final count.
                    defaults.setInteger(i, "t" + std::to_string(t) + "_" + std::to_string(i));
                    // Saves at i = 0, 10, 20, 30 and 40, which makes 20 saves among the four
                    // threads while others are still writing.
                    if (i % 10 == 0)
                        defaults.synchronize();
                }
            });
        }
        // The threads use defaults by reference, so they must all end before the last save and
        // before it is destroyed.
        for (auto& thread : threads)
            thread.join();
        EXPECT_TRUE(defaults.synchronize());
    }
    // 4 threads with 50 keys each make 200, counted from the file and not from memory.
    EXPECT_EQ(UserDefaults(path).dictionaryRepresentation().size(), 200u);
}

TEST(UserDefaults, TheStandardDefaultsUseTheirPathFromFirstUse) {
    const std::string path = testFile("Standard");
    // This must come before the first use of standard() anywhere in the process, because that use
    // fixes the path for good.
    UserDefaults::setStandardPath(path);
    UserDefaults& standard = UserDefaults::standard();
    EXPECT_EQ(&standard, &UserDefaults::standard());
    EXPECT_EQ(standard.path(), path);
    LogCapture log;
    // Too late to take effect: the path stays as it was, and the attempt is logged once.
    UserDefaults::setStandardPath(path + ".other");
    EXPECT_EQ(UserDefaults::standardPath(), path);
    EXPECT_EQ(log.lines.size(), 1u);
    standard.setBool(true, "HVEventManagerDoNotShowNetworkAlertView");
    EXPECT_TRUE(standard.synchronize());
    // A separate instance on the same path confirms that the shared one really saved there.
    EXPECT_TRUE(UserDefaults(path).boolForKey("HVEventManagerDoNotShowNetworkAlertView"));
}
