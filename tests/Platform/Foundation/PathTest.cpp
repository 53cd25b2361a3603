#include "Platform/Foundation/Path.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(ChildPath, JoinsNamesThatStayInside) {
    ScratchFolder folder;
    const std::string base = folder.path().string();
    EXPECT_EQ(fnd::childPath(base, "note.jpg"), base + "/note.jpg");
    EXPECT_EQ(fnd::childPath(base, "a/b.png"), base + "/a/b.png");
    EXPECT_EQ(fnd::childPath(base, "./a//b.png"), base + "/a/b.png");
    EXPECT_EQ(fnd::childPath(base, "..name"), base + "/..name");
    EXPECT_EQ(fnd::childPath(base, "file..txt"), base + "/file..txt");
}

TEST(ChildPath, RefusesNamesThatLeaveOrNameNothing) {
    ScratchFolder folder;
    const std::string base = folder.path().string();
    for (std::string_view name :
         std::initializer_list<std::string_view>{"", ".", "./", "..", "../x", "a/../../x", "a/../b",
                                                 "/etc/passwd", "//x", "x/..", std::string_view("a\0b", 3)})
        EXPECT_EQ(fnd::childPath(base, name), std::nullopt) << name;
    EXPECT_EQ(fnd::childPath("", "x"), std::nullopt);
}

TEST(ChildPath, RefusesSymbolicLinksThatPointOutside) {
    ScratchFolder folder;
    const fs::path inside = folder.path() / "bundle";
    fs::create_directories(inside / "sub");
    fs::create_directories(folder.path() / "outside");
    fs::create_directory_symlink(folder.path() / "outside", inside / "escape");
    fs::create_directory_symlink(inside / "sub", inside / "alias");
    EXPECT_EQ(fnd::childPath(inside.string(), "escape/secret"), std::nullopt);
    EXPECT_EQ(fnd::childPath(inside.string(), "escape"), std::nullopt);
    EXPECT_EQ(fnd::childPath(inside.string(), "alias/file"), (inside / "alias/file").string());

    EXPECT_TRUE(fnd::isPathInside(inside.string(), inside.string()));
    EXPECT_FALSE(fnd::isPathInside(inside.string(), (folder.path() / "bundle2").string()));
    EXPECT_FALSE(fnd::isPathInside(inside.string(), (inside / "escape").string()));
}
