#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/PathHelpers.h"
#include "temp_dir_fixture.h"

namespace {

using namespace testfs;

namespace fs = std::filesystem;

struct PathCase {
    const char* path;
    const char* ext;
    const char* fileName;
    const char* title;
    const char* dir;
};

TEST(PathHelpersTest, PathsAreTakenApart) {
    const PathCase cases[] = {
        {"C:\\a\\b.txt", ".txt", "b.txt", "b", "C:\\a\\"},
        {"/home/t/Lesson.One.kvc", ".kvc", "Lesson.One.kvc", "Lesson.One", "/home/t/"},
        {"b.txt", ".txt", "b.txt", "b", ""},
        {"/a.d/file", "", "file", "file", "/a.d/"},  // a dot in a folder is not an extension
        {"mixed\\dir/name.x", ".x", "name.x", "name", "mixed\\dir/"},
        {"/dir/", "", "", "", "/dir/"},
        {"", "", "", "", ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetPathExt(c.path), c.ext);
        EXPECT_EQ(GetPathFileName(c.path), c.fileName);
        EXPECT_EQ(GetPathTitle(c.path), c.title);
        EXPECT_EQ(GetPathDir(c.path), c.dir);
    }
}

TEST(PathHelpersTest, CreateDirectoryTreeMakesEveryLevel) {
    TempDir dir;
    const std::string deep = (dir.Path() / "a" / "b" / "c").string();
    EXPECT_TRUE(CreateDirectoryTree(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(CreateDirectoryTree(deep + "/"));  // existing levels are left alone

    // Stored paths with backslashes and doubled separators.
    const std::string stored = dir.Path().string() + "\\x\\\\y\\";
    EXPECT_TRUE(CreateDirectoryTree(stored));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "x" / "y"));

    // A file in the way is a failure, not a success.
    WriteFile(dir.Path() / "file", "x");
    EXPECT_FALSE(CreateDirectoryTree((dir.Path() / "file" / "sub").string()));
    EXPECT_FALSE(CreateDirectoryTree(""));
}

TEST(PathHelpersTest, DeleteDirectoryTreeRemovesEverythingBelow) {
    TempDir dir;
    const fs::path root = dir.Path() / "tree";
    WriteFile(root / "f1", "1");
    WriteFile(root / ".hidden", "h");
    WriteFile(root / "sub" / "f2", "2");
    WriteFile(root / ".git" / "objects" / "f3", "3");  // dot folders are emptied too
    fs::create_directories(root / "empty");
    EXPECT_TRUE(DeleteDirectoryTree(root.string() + "/"));
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(fs::exists(dir.Path()));

    EXPECT_FALSE(DeleteDirectoryTree(""));
    EXPECT_FALSE(DeleteDirectoryTree((dir.Path() / "missing").string()));
    WriteFile(dir.Path() / "plain", "x");
    EXPECT_FALSE(DeleteDirectoryTree((dir.Path() / "plain").string()));
    EXPECT_TRUE(fs::exists(dir.Path() / "plain"));
}

TEST(PathHelpersTest, DeleteDirectoryTreeNeverFollowsSymbolicLinks) {
    TempDir dir;
    const fs::path outside = dir.Path() / "outside";
    WriteFile(outside / "precious", "keep");
    WriteFile(dir.Path() / "precious-file", "keep");

    const fs::path root = dir.Path() / "tree";
    WriteFile(root / "sub" / "f", "x");
    fs::create_directory_symlink(outside, root / "sub" / "link-to-dir");
    fs::create_symlink(dir.Path() / "precious-file", root / "link-to-file");
    fs::create_symlink(dir.Path() / "nowhere", root / "dangling");

    EXPECT_TRUE(DeleteDirectoryTree(root.string()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
    EXPECT_EQ(ReadFile(outside / "precious"), "keep");
    EXPECT_EQ(ReadFile(dir.Path() / "precious-file"), "keep");

    // A tree named through a link is refused and left whole.
    fs::create_directory_symlink(outside, dir.Path() / "alias");
    EXPECT_FALSE(DeleteDirectoryTree((dir.Path() / "alias").string()));
    EXPECT_FALSE(DeleteDirectoryTree((dir.Path() / "alias").string() + "//"));
    EXPECT_EQ(ReadFile(outside / "precious"), "keep");  // a trailing slash follows no link
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "alias"));
}

TEST(PathHelpersTest, SplitStringFillsEveryStart) {
    struct Case {
        std::string text;
        int count;
        std::vector<std::size_t> starts;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a,b", 4, {0, 2, 3, 3}, {"a", "b", "", ""}},
        {"a,b,c", 2, {0, 2}, {"a", "b,c"}},  // the last piece keeps further separators
        {"", 2, {0, 0}, {"", ""}},
        {",,", 3, {0, 1, 2}, {"", "", ""}},
        {"abc", 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        const std::vector<std::size_t> starts = SplitString(text, c.count, ',');
        EXPECT_EQ(starts, c.starts);
        std::vector<std::string> pieces;
        for (std::size_t s : starts)
            pieces.emplace_back(text.c_str() + s);
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(text.size(), c.text.size());
    }
}

TEST(PathHelpersTest, SmallChecks) {
    const std::vector<DWORD> ids = {3, 0xFFFFFFFD, 7};
    EXPECT_TRUE(FindInDWordArray(ids, 0xFFFFFFFD));
    EXPECT_FALSE(FindInDWordArray(ids, 4));
    EXPECT_FALSE(FindInDWordArray({}, 0));

    EXPECT_TRUE(IsPlainFileName("student1"));
    EXPECT_TRUE(IsPlainFileName("..."));
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(IsPlainFileName(bad));
    }
    EXPECT_FALSE(IsPlainFileName(std::string("a\0b", 3)));
}

}  // namespace
