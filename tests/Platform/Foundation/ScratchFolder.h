// A fresh folder under $SARVIK_TEST_TMP for one test, removed when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// Ties one directory to the running test, named suite.test. The constructor first deletes what an
// earlier run left there, then creates it empty; the destructor deletes it again, so paths from
// operator/ and write serve only while the object lives.
class ScratchFolder {
public:
    ScratchFolder() {
        const char* root = std::getenv("SARVIK_TEST_TMP");
        // GoogleTest returns null here when no test is running, so the object must be created
        // within a test or its fixture.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::path(root && *root ? root : "/tmp/sarvik-test-tmp") /
                (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        // The error code keeps a failed removal from throwing out of the destructor, which would
        // end the process.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

    // Writes contents to name (folders created), returning the file's path.
    std::string write(std::string_view name, std::string_view contents) const {
        // An absolute name would replace path_ altogether, so names must be relative.
        const auto file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
        return file.string();
    }

private:
    std::filesystem::path path_;
};
