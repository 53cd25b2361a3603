/*
 * Checks where the documents and caches folders lie: an explicit setting wins, then the XDG
 * variables, then folders under HOME.
 */
#include "Platform/Foundation/Directories.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Restores an environment variable when the test ends.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name))
            value_ = value;
    }
    ~SavedVariable() {
        if (value_)
            setenv(name_, value_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    // Empty means the variable was not set, so the destructor removes it instead of leaving an
    // empty text.
    std::optional<std::string> value_;
};

} // namespace

TEST(Directories, DefaultToXdgFoldersAndCanBeSet) {
    // These must be built before the first setenv, or they would save the test's own values.
    SavedVariable home("HOME"), data("XDG_DATA_HOME"), cache("XDG_CACHE_HOME");
    setenv("HOME", "/home/visitor", 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(fnd::documentsDirectory(), "/home/visitor/.local/share/sarvik");
    EXPECT_EQ(fnd::cachesDirectory(), "/home/visitor/.cache/sarvik");

    setenv("XDG_DATA_HOME", "/data", 1);
    setenv("XDG_CACHE_HOME", "relative/is/ignored", 1);
    fnd::setApplicationFolderName("demo");
    EXPECT_EQ(fnd::documentsDirectory(), "/data/demo");
    // The relative cache path is ignored, so the folder under HOME is used with the new name.
    EXPECT_EQ(fnd::cachesDirectory(), "/home/visitor/.cache/demo");
    fnd::setApplicationFolderName("");
    EXPECT_EQ(fnd::applicationFolderName(), "sarvik");

    fnd::setDocumentsDirectory("/tmp/docs");
    fnd::setCachesDirectory("/tmp/caches");
    EXPECT_EQ(fnd::documentsDirectory(), "/tmp/docs");
    EXPECT_EQ(fnd::cachesDirectory(), "/tmp/caches");
    // An empty path drops the setting, and XDG_DATA_HOME, still /data, decides again.
    fnd::setDocumentsDirectory("");
    fnd::setCachesDirectory("");
    EXPECT_EQ(fnd::documentsDirectory(), "/data/sarvik");
}
