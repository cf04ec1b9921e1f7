// Damaged settings files: the program starts on its defaults, and says once, on standard
// error, which file it refused and what it used instead.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "config/ClientConfig.h"
#include "config/LoginHistory.h"
#include "config/UserProfile.h"
#include "platform/FileNotice.h"
#include "sysparam_fixture.h"

namespace {

namespace fs = std::filesystem;
using sysparamtest::ClassValuesOf;
using sysparamtest::SysParamWorld;

void WriteBytes(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

const std::string kBinary(
    "\x7f"
    "ELF\x02\x01\x01\0\0\0[Option]\0CurSkin=Blue\xff\xfe",
    30);
const std::string kProse = "This is not what you think it is.\nNo sections, no keys here\n";

struct Case {
    const char* name;
    // Damages a file of the world and returns it.
    std::function<fs::path(const SysParamWorld&)> damage;
    // Loads as the program does and checks that the defaults were used.
    std::function<void(const SysParamWorld&)> loadAndCheck;
    const char* instead;  // words of the line's second half
};

void LoadConfigOnDefaults(const SysParamWorld& w) {
    auto p = w.Load();
    EXPECT_EQ(p->m_strServer, "127.0.0.1");
    EXPECT_EQ(p->m_nServerListenPort, 11016);
    EXPECT_EQ(p->m_nStartUI, 0);
}

void LoadProfileOnDefaults(const SysParamWorld& w) {
    UserProfile loaded;
    ASSERT_TRUE(loaded.LoadUserProfile(w.ConfigDir(), "anna", w.ProgramDir()));
    EXPECT_EQ(ClassValuesOf(loaded), ClassValuesOf(UserProfile()));
}

void LoadHistoryEmpty(const SysParamWorld&) {
    LoginHistory h;
    h.LoadLoginHistory(ClientConfig::WinIniPath());
    EXPECT_TRUE(h.m_UserHistory.empty());
    EXPECT_TRUE(h.m_ServerHistory.empty());
}

TEST(DamagedFiles, EachIsSaidOnceAndTheDefaultsAreUsed) {
    const Case cases[] = {
        {"KvClt.dat of binary garbage",
         [](const SysParamWorld& w) {
             WriteBytes(w.ConfigFile(), kBinary);
             return w.ConfigFile();
         },
         LoadConfigOnDefaults, "the default settings are used"},
        {"KvClt.dat of prose",
         [](const SysParamWorld& w) {
             WriteBytes(w.ConfigFile(), kProse);
             return w.ConfigFile();
         },
         LoadConfigOnDefaults, "the default settings are used"},
        {"CurSkin naming a missing skin",
         [](const SysParamWorld& w) {
             fs::create_directories(w.ProgramDir() / "Skin" / "Blue");
             w.WriteConfig("[Option]\nCurSkin=Gone\n");
             return w.ProgramDir() / "Skin" / "Gone";
         },
         [](const SysParamWorld& w) { EXPECT_EQ(w.Load()->m_szCurSkin, "Blue"); },
         "the skin \"Blue\" is used"},
        {"skin description of garbage",
         [](const SysParamWorld& w) {
             WriteBytes(w.ProgramDir() / "Skin" / "Normal" / "1024.ini", kBinary);
             w.WriteConfig("[Option]\nCurSkin=Normal\n");
             return w.ProgramDir() / "Skin" / "Normal" / "1024.ini";
         },
         [](const SysParamWorld& w) {
             const auto p = w.Load();
             EXPECT_EQ(p->m_szMain.cx, 800);
             EXPECT_EQ(p->m_szMain.cy, 600 - 28);
         },
         "the skin's defaults are used"},
        {"win.ini of garbage",
         [](const SysParamWorld&) {
             WriteBytes(ClientConfig::WinIniPath(), kBinary);
             return ClientConfig::WinIniPath();
         },
         LoadHistoryEmpty, "the login history starts empty"},
        {"profile of garbage",
         [](const SysParamWorld& w) {
             WriteBytes(w.ConfigDir() / "anna.dat", kBinary);
             return w.ConfigDir() / "anna.dat";
         },
         LoadProfileOnDefaults, "the default personal settings are used"},
        {"profile of prose",
         [](const SysParamWorld& w) {
             WriteBytes(w.ConfigDir() / "anna.dat", kProse);
             return w.ConfigDir() / "anna.dat";
         },
         LoadProfileOnDefaults, "the default personal settings are used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SysParamWorld world;
        FileNotice::ForgetForTesting();
        const fs::path file = c.damage(world);
        c.loadAndCheck(world);
        c.loadAndCheck(world);  // loaded again: nothing more is said
        const std::vector<std::string> said = FileNotice::Said();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find(file.string()), std::string::npos) << said[0];
        EXPECT_NE(said[0].find(c.instead), std::string::npos) << said[0];
    }
    FileNotice::ForgetForTesting();
}

// A damaged file is written anew on save, so the next start reads what was saved.
TEST(DamagedFiles, SavingOverADamagedFileWritesItAnew) {
    SysParamWorld world;
    FileNotice::ForgetForTesting();
    WriteBytes(world.ConfigFile(), kBinary);
    auto p = world.Load();
    p->m_strServer = "10.1.2.3";
    p->SaveConfig();
    EXPECT_EQ(world.Load()->m_strServer, "10.1.2.3");
    EXPECT_EQ(world.ReadConfig().find('\0'), std::string::npos);

    WriteBytes(world.ConfigDir() / "anna.dat", kBinary);
    UserProfile profile;
    profile.m_nKickoutScore = 7;
    ASSERT_TRUE(profile.SaveUserProfile(world.ConfigDir(), "anna", world.ProgramDir()));
    UserProfile again;
    ASSERT_TRUE(again.LoadUserProfile(world.ConfigDir(), "anna", world.ProgramDir()));
    EXPECT_EQ(again.m_nKickoutScore, 7);
    FileNotice::ForgetForTesting();
}

// A file that reads well says nothing, and neither does a missing one.
TEST(DamagedFiles, SoundAndMissingFilesAreQuiet) {
    SysParamWorld world;
    FileNotice::ForgetForTesting();
    world.Load();
    world.WriteConfig("[NETWORK]\nServerListenIP=10.0.0.1\n");
    EXPECT_EQ(world.Load()->m_strServer, "10.0.0.1");
    LoadHistoryEmpty(world);
    EXPECT_TRUE(FileNotice::Said().empty());
}

}  // namespace
