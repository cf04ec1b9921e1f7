#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/AppPaths.h"
#include "temp_dir_fixture.h"

namespace {

using namespace testfs;

namespace fs = std::filesystem;

TEST(AppPathsTest, PerUserFoldersFollowTheBaseDirectoryVariables) {
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", (dir.Path() / "cfg").string());
    ScopedEnv data("XDG_DATA_HOME", (dir.Path() / "data").string());
    EXPECT_EQ(AppPaths::ConfigDir(), dir.Path() / "cfg" / "Quorvel");
    EXPECT_EQ(AppPaths::DataDir(), dir.Path() / "data" / "Quorvel");
    EXPECT_EQ(AppPaths::RegistryFile(), dir.Path() / "cfg" / "Quorvel" / "Registry.ini");
}

TEST(AppPathsTest, UnsetOrRelativeVariablesFallBackToTheHomeFolder) {
    TempDir dir;
    ScopedEnv home("HOME", dir.Path().string());
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv data("XDG_DATA_HOME", std::string("relative/data"));
    EXPECT_EQ(AppPaths::ConfigDir(), dir.Path() / ".config" / "Quorvel");
    EXPECT_EQ(AppPaths::DataDir(), dir.Path() / ".local" / "share" / "Quorvel");
}

TEST(AppPathsTest, ProgramDataComesFromTheSourceTreeWhenNamed) {
    TempDir dir;
    {
        ScopedEnv source("QV_SOURCE_DIR", dir.Path().string());
        EXPECT_EQ(AppPaths::ProgramDataDir(), dir.Path() / "resources");
    }
    ScopedEnv source("QV_SOURCE_DIR", std::nullopt);
    // Without the variable the folder is found from the executable's location.
    EXPECT_FALSE(AppPaths::ProgramDataDir().empty());
    EXPECT_TRUE(fs::exists(AppPaths::ExecutableDir()));
}

TEST(AppPathsTest, StoredPathsReadBackslashesAsSlashesAndKeepCase) {
    EXPECT_EQ(AppPaths::FromStoredPath("Skin\\Blue\\1024.ini"), fs::path("Skin/Blue/1024.ini"));
    EXPECT_EQ(AppPaths::FromStoredPath("/Home/Data/A.KVC"), fs::path("/Home/Data/A.KVC"));
}

TEST(AppPathsTest, SeedingCopiesTheDefaultOnceAndNeverOverwrites) {
    TempDir dir;
    ScopedEnv source("QV_SOURCE_DIR", (dir.Path() / "src").string());
    ScopedEnv config("XDG_CONFIG_HOME", (dir.Path() / "cfg").string());
    WriteFile(dir.Path() / "src" / "resources" / "KvClt.dat", "[Network]\nA=1\n");
    ASSERT_EQ(::chmod((dir.Path() / "src" / "resources" / "KvClt.dat").c_str(), 0444), 0);

    const fs::path seeded = AppPaths::SeedConfigFile("KvClt.dat");
    EXPECT_EQ(seeded, dir.Path() / "cfg" / "Quorvel" / "KvClt.dat");
    EXPECT_EQ(ReadFile(seeded), "[Network]\nA=1\n");
    struct stat st {};
    ASSERT_EQ(::stat(seeded.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);  // the user's copy is writable
    ASSERT_EQ(::stat(AppPaths::ConfigDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    WriteFile(seeded, "[Network]\nA=2\n");
    AppPaths::SeedConfigFile("KvClt.dat");
    EXPECT_EQ(ReadFile(seeded), "[Network]\nA=2\n");

    // Without a default nothing is created, but the place is named.
    EXPECT_EQ(AppPaths::SeedConfigFile("Other.ini"), AppPaths::ConfigDir() / "Other.ini");
    EXPECT_FALSE(fs::exists(AppPaths::ConfigDir() / "Other.ini"));
}

TEST(AppPathsTest, SeedingRefusesNamesOutsideTheSettingsFolder) {
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", (dir.Path() / "cfg").string());
    EXPECT_TRUE(AppPaths::SeedConfigFile("../escape.ini").empty());
    EXPECT_TRUE(AppPaths::SeedConfigFile("Config\\..\\..\\escape.ini").empty());
    EXPECT_TRUE(AppPaths::SeedConfigFile("/etc/passwd").empty());
    EXPECT_TRUE(AppPaths::SeedConfigFile("").empty());
}

TEST(AppPathsTest, EnsureDirCreatesPrivateLevels) {
    TempDir dir;
    const fs::path deep = dir.Path() / "a" / "b" / "c";
    ASSERT_TRUE(AppPaths::EnsureDir(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    struct stat st {};
    ASSERT_EQ(::stat((dir.Path() / "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    WriteFile(dir.Path() / "file", "x");
    EXPECT_FALSE(AppPaths::EnsureDir(dir.Path() / "file" / "sub"));
}

}  // namespace
