/*
 * Checks the two functions that keep file access within a folder. childPath joins a relative name
 * to a base and gives nothing when the name is empty, absolute or climbs, or when a symbolic link
 * leads out; isPathInside judges a finished path. Each test builds its own tree in a scratch
 * folder, with links pointing both inside and outside, because the answers depend on what is on
 * disk.
 */
#include "Platform/Foundation/Path.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

TEST(ChildPath, JoinsNamesThatStayInside) {
    ScratchFolder folder;
    const std::string base = folder.path().string();
    EXPECT_EQ(fnd::childPath(base, "note.jpg"), base + "/note.jpg");
    EXPECT_EQ(fnd::childPath(base, "a/b.png"), base + "/a/b.png");
    // Single dots and doubled slashes are dropped from the result.
    EXPECT_EQ(fnd::childPath(base, "./a//b.png"), base + "/a/b.png");
    // Two dots count as a climb only when they are a whole component, so names that merely contain
    // them are ordinary.
    EXPECT_EQ(fnd::childPath(base, "..name"), base + "/..name");
    EXPECT_EQ(fnd::childPath(base, "file..txt"), base + "/file..txt");
}

TEST(ChildPath, RefusesNamesThatLeaveOrNameNothing) {
    ScratchFolder folder;
    const std::string base = folder.path().string();
    // "a/../b" is refused although it would end up inside. The last name needs its explicit
    // length, as the view would otherwise stop at the null byte and test plain "a".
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
    // "escape" leads out of the bundle, while "alias" leads to another folder within it.
    fs::create_directory_symlink(folder.path() / "outside", inside / "escape");
    fs::create_directory_symlink(inside / "sub", inside / "alias");
    EXPECT_EQ(fnd::childPath(inside.string(), "escape/secret"), std::nullopt);
    EXPECT_EQ(fnd::childPath(inside.string(), "escape"), std::nullopt);
    // The returned path keeps the link's name instead of the folder it resolves to.
    EXPECT_EQ(fnd::childPath(inside.string(), "alias/file"), (inside / "alias/file").string());

    EXPECT_TRUE(fnd::isPathInside(inside.string(), inside.string()));
    // "bundle2" starts with the same characters as "bundle", so a plain prefix comparison would
    // wrongly accept it.
    EXPECT_FALSE(fnd::isPathInside(inside.string(), (folder.path() / "bundle2").string()));
    EXPECT_FALSE(fnd::isPathInside(inside.string(), (inside / "escape").string()));
}

// Paths whose components below the folder hold no link are judged without resolving the folder; a link, or a
// ".." that climbs from a link's target, still takes the full resolution.
TEST(ChildPath, InsideOrNotWhateverTheLinksAlongThePath) {
    ScratchFolder folder;
    const fs::path root = folder.path() / "root", bundle = root / "bundle";
    fs::create_directories(bundle / "sub" / "deeper");
    fs::create_directories(root / "outside");
    // The temporary stream closes at the end of the statement, so the file exists before the cases
    // use it.
    std::ofstream(bundle / "sub" / "file.txt") << "x";
    fs::create_directory_symlink(root / "outside", bundle / "escape");
    fs::create_directory_symlink(bundle / "sub", bundle / "alias");
    fs::create_directory_symlink(bundle, folder.path() / "linked-bundle");
    const fs::path linked = folder.path() / "linked-bundle";
    struct Case {
        fs::path folder, path;
        bool inside;
    };
    // A ".." after a link climbs from the link's target: "escape/../outside" goes to root/outside,
    // then root, then root/outside again, and so is not in the bundle, though its spelling
    // suggests it is. "alias/../sub" goes through bundle/sub back to the bundle and stays inside.
    // Missing files are judged as well, and either side may be reached through a link.
    for (const Case& c : std::initializer_list<Case>{
             {bundle, bundle / "sub" / "file.txt", true},
             {bundle, bundle / "sub" / "deeper", true},
             {bundle, bundle / "missing" / "file", true},
             {bundle, bundle / "sub" / "file.txt" / "below-a-file", true},
             {bundle, bundle / "alias" / "file.txt", true},
             {bundle, bundle / "escape", false},
             {bundle, bundle / "escape" / "missing" / "file", false},
             {bundle, bundle / "escape" / ".." / "outside", false},
             {bundle, bundle / "alias" / ".." / "sub", true},
             {bundle, bundle / "sub" / ".." / ".." / "outside", false},
             {bundle, root / "outside", false},
             {bundle, root / "bundle-twin", false},
             {linked, linked / "sub" / "file.txt", true},
             {linked, bundle / "sub" / "file.txt", true},
             {bundle, linked / "sub" / "file.txt", true},
             {linked / "escape", root / "outside" / "x", true},
             {bundle / "sub", bundle / "alias" / "file.txt", true},
         })
        EXPECT_EQ(fnd::isPathInside(c.folder.string(), c.path.string()), c.inside)
            << c.folder << " holds " << c.path;
}
