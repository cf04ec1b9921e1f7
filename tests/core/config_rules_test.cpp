#include <gtest/gtest.h>

#include <string>

#include "base/FixedText.h"
#include "config/ClientConfig.h"
#include "platform/PasswordVault.h"
#include "sysparam_fixture.h"

namespace {

using sysparamtest::SysParamWorld;

constexpr char kSecret[] = "Pr0xy-Secret";

// ---- the proxy password ----

TEST(ConfigPasswordTest, OlderPlainPasswordIsReadAndRewrittenProtected) {
    SysParamWorld world;
    world.WriteConfig(std::string("[NETWORK]\r\nProxyServerUSERNAME=me\r\nProxyServerPASSWORD=") +
                      kSecret + "\r\n");
    std::unique_ptr<CSysParam> param = world.Load();
    EXPECT_EQ(param->m_strProxyPassword, kSecret);
    param->SaveConfig();

    const std::string text = world.ReadConfig();
    EXPECT_EQ(text.find(kSecret), std::string::npos) << text;
    const std::string stored = world.ReadConfigIni().GetString("NETWORK", "ProxyServerPASSWORD");
    EXPECT_TRUE(PasswordVault::IsProtected(stored));
    EXPECT_FALSE(param->ProxyPasswordNotRemembered());
    // The next run reads the protected value back.
    EXPECT_EQ(world.Load()->m_strProxyPassword, kSecret);
}

TEST(ConfigPasswordTest, WithoutASecretStoreThePasswordIsNotWrittenAndTheUserToldOnce) {
    SysParamWorld world(/*keyStoreReachable=*/false);
    world.WriteConfig(std::string("[NETWORK]\nProxyServerPASSWORD=") + kSecret + "\n");
    std::unique_ptr<CSysParam> param = world.Load();
    EXPECT_EQ(param->m_strProxyPassword, kSecret);  // usable for this run
    int told = 0;
    param->SetPasswordNotRememberedCallback([&told] { ++told; });
    param->SaveConfig();
    param->SaveConfig();
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(param->ProxyPasswordNotRemembered());
    EXPECT_EQ(world.ReadConfig().find(kSecret), std::string::npos);
    EXPECT_EQ(world.ReadConfigIni().GetString("NETWORK", "ProxyServerPASSWORD", "absent"), "");
}

TEST(ConfigPasswordTest, ARememberedLoginPasswordWithoutASecretStoreIsToldOnceToo) {
    // (password remembered, times told)
    for (const auto& [password, expected] : {std::pair{"secret", 1}, std::pair{"", 0}}) {
        SCOPED_TRACE(password);
        SysParamWorld world(/*keyStoreReachable=*/false);
        std::unique_ptr<CSysParam> param = world.Load();
        int told = 0;
        param->SetPasswordNotRememberedCallback([&told] { ++told; });
        param->m_bRemPass = 1;
        param->m_UserHistory = {"ann"};
        param->m_PassHistory = {password};
        EXPECT_TRUE(param->SaveLoginHistory(world.ConfigDir() / "win.ini"));
        EXPECT_TRUE(param->SaveLoginHistory(world.ConfigDir() / "win.ini"));
        EXPECT_EQ(told, expected);
    }
}

TEST(ConfigPasswordTest, EmptyPasswordNeedsNoSecretStore) {
    SysParamWorld world(/*keyStoreReachable=*/false);
    std::unique_ptr<CSysParam> param = world.Load();
    int told = 0;
    param->SetPasswordNotRememberedCallback([&told] { ++told; });
    param->SaveConfig();
    EXPECT_EQ(told, 0);
    EXPECT_FALSE(param->ProxyPasswordNotRemembered());
}

TEST(ConfigPasswordTest, AProtectedValueThatCannotBeReadIsKeptUntilChanged) {
    SysParamWorld world;
    // Protected under another key (the user's key is gone).
    PasswordVault other(MakeMemoryKeyStore());
    const std::string foreign = *other.Protect(kSecret);
    world.WriteConfig("[NETWORK]\nProxyServerPASSWORD=" + foreign + "\n");
    std::unique_ptr<CSysParam> param = world.Load();
    EXPECT_EQ(param->m_strProxyPassword, "");  // never taken as a plain password
    param->SaveConfig();
    EXPECT_EQ(world.ReadConfigIni().GetString("NETWORK", "ProxyServerPASSWORD"), foreign);

    param->m_strProxyPassword = "fresh";
    param->SaveConfig();
    const std::string stored = world.ReadConfigIni().GetString("NETWORK", "ProxyServerPASSWORD");
    EXPECT_NE(stored, foreign);
    EXPECT_EQ(PasswordVault::Default().Reveal(stored), "fresh");
}

// ---- received-files folder ----

TEST(ConfigTempDirTest, ValuesGiveTheFolderUnderTheUsersDataFolder) {
    SysParamWorld world;
    const std::string data = world.DataDir().string();
    struct Case {
        std::string value;
        std::string folder;
    } cases[] = {
        {"Temp", data + "/Temp"},
        {"", data + "/temp"},
        {"\\Temp\\", data + "/Temp"},
        {"Recv\\Class", data + "/Recv/Class"},
        {"/srv/recv/", "/srv/recv"},
        {"D:\\Received", data + "/Temp"},  // a drive of another system
        {"Mixed Case\\Folder", data + "/Mixed Case/Folder"},
    };
    for (const Case& c : cases) {
        world.WriteConfig("[Option]\nTempDir=" + c.value + "\n");
        EXPECT_EQ(world.Load()->m_szReceiveDir, c.folder) << c.value;
        EXPECT_EQ(ClientConfig::ReceiveDirFromTempDir(c.value, data), c.folder) << c.value;
    }
}

TEST(ConfigTempDirTest, PerUserFolderIsNotWrittenBackAndCaseIsKept) {
    SysParamWorld world;
    world.WriteConfig("[Option]\nTempDir=Temp\n[NETWORK]\nUsername=Wang Li\n");
    std::unique_ptr<CSysParam> param = world.Load();
    // What the connection handling adds after a login.
    param->m_szReceiveDir += "/WanghLi";
    param->SaveConfig();
    EXPECT_EQ(world.ReadConfigIni().GetString("Option", "TempDir"), "Temp");
    EXPECT_EQ(world.Load()->m_szReceiveDir, world.DataDir().string() + "/Temp");

    const std::string data = world.DataDir().string();
    EXPECT_EQ(ClientConfig::TempDirFromReceiveDir("/srv/Recv/Bob", data, "Bob"), "/srv/Recv");
    EXPECT_EQ(ClientConfig::TempDirFromReceiveDir(data + "/Bob/Files", data, "Bob"), "Bob/Files");
    EXPECT_EQ(ClientConfig::TempDirFromReceiveDir(data + "/Upper/Case", data, ""), "Upper/Case");
}

// ---- other derived values ----

TEST(ConfigRulesTest, HomePagePutsTheProgramFolderInPlaceOfTheFirstMarkOnly) {
    SysParamWorld world;
    world.WriteConfig("[INTERFACE]\nHomePage=%sweb\\%s.htm?x=%d\n");
    EXPECT_EQ(world.Load()->m_strHomePage, world.ProgramDir().string() + "/web/%s.htm?x=%d");
    world.WriteConfig("[INTERFACE]\nHomePage=http://server/home.htm\n");
    EXPECT_EQ(world.Load()->m_strHomePage, "http://server/home.htm");
}

TEST(ConfigRulesTest, SeatSelectionColourTakesTheLowByteOfEachNumber) {
    struct Case {
        const char* value;
        COLORREF colour;
    } cases[] = {
        {"238 194 81", 0x51C2EE}, {"1 2 3", 0x030201},   {"1 2", 0x510201},
        {"", 0x51C2EE},           {"300 0 0", 0x00002C}, {"x 1 2", 0x51C2EE},
    };
    SysParamWorld world;
    for (const Case& c : cases) {
        world.WriteConfig(std::string("[Format]\nSeatSelColor=") + c.value + "\n");
        EXPECT_EQ(world.Load()->m_crSeatSelColor, c.colour) << c.value;
    }
}

TEST(ConfigRulesTest, MissingSkinIsReplacedByTheFirstOneFound) {
    SysParamWorld world;
    world.WriteConfig("[Option]\nCurSkin=Gone\n");
    EXPECT_EQ(world.Load()->m_szCurSkin, "Gone");  // no skin folder at all: unchanged

    std::filesystem::create_directories(world.ProgramDir() / "Skin" / "Ocean");
    std::filesystem::create_directories(world.ProgramDir() / "Skin" / "Autumn");
    testfs::WriteFile(world.ProgramDir() / "Skin" / "Autumn" / "1024.ini",
                      "[Main]\nsize=1024 768\n");
    testfs::WriteFile(world.ProgramDir() / "Skin" / "Autumn" / "800.ini", "[Main]\nsize=800\n");
    testfs::WriteFile(world.ProgramDir() / "Skin" / "NotAFolder", "x");
    std::unique_ptr<CSysParam> param = world.Load();
    EXPECT_EQ(param->m_SkinNames, (std::vector<std::string>{"Autumn", "Ocean"}));
    EXPECT_EQ(param->m_szCurSkin, "Autumn");
    EXPECT_EQ(param->m_szSkinIni, (world.ProgramDir() / "Skin" / "Autumn" / "1024.ini").string());
    EXPECT_EQ(param->m_szMain, (SizeValue{1024, 740}));
    param->SaveConfig();
    EXPECT_EQ(world.ReadConfigIni().GetString("Option", "CurSkin"), "Autumn");

    // A small screen takes the 800 layout; a missing height keeps its default.
    auto small = std::make_unique<CSysParam>();
    small->SetScreenWidthForSkin(800);
    small->LoadConfig();
    EXPECT_EQ(small->m_szSkinIni, (world.ProgramDir() / "Skin" / "Autumn" / "800.ini").string());
    EXPECT_EQ(small->m_szMain, (SizeValue{800, 572}));

    // Names compare without regard to case.
    world.WriteConfig("[Option]\nCurSkin=ocean\n");
    EXPECT_EQ(world.Load()->m_szCurSkin, "ocean");
}

TEST(ConfigRulesTest, SoundsAreFullPathsWrittenBackWithTheirFlags) {
    SysParamWorld world;
    world.WriteConfig(
        "[Sound]\nRcvHandup=My Sounds\\Hand.wav\nPlayRcvHandup=0\n"
        "RcvMsg=/usr/share/sounds/msg.wav\n");
    std::unique_ptr<CSysParam> param = world.Load();
    const std::string prog = world.ProgramDir().string() + "/";
    EXPECT_EQ(param->m_Sounds[kSoundHandUp].path, prog + "My Sounds/Hand.wav");
    EXPECT_EQ(param->m_Sounds[kSoundHandUp].play, 0);
    EXPECT_EQ(param->m_Sounds[kSoundStartVoiceCast].path, prog + "Sound/StartVoice.wav");
    EXPECT_EQ(param->m_Sounds[kSoundStartVoiceCast].play, 1);
    EXPECT_EQ(param->m_Sounds[kSoundMessage].path, "/usr/share/sounds/msg.wav");
    param->SaveConfig();
    const IniFile saved = world.ReadConfigIni();
    EXPECT_EQ(saved.GetString("Sound", "RcvHandup"), prog + "My Sounds/Hand.wav");
    EXPECT_EQ(saved.GetInt("Sound", "PlayRcvHandup", -1), 0);
    EXPECT_EQ(saved.GetString("Sound", "AskForTalk"), prog + "Sound/AskForTalk.wav");
    EXPECT_EQ(saved.GetInt("Sound", "PlayStartClass", -1), 1);
}

TEST(ConfigRulesTest, OverlongSoundPathIsCut) {
    SysParamWorld world;
    world.WriteConfig("[Sound]\nRcvMsg=/" + std::string(400, 'a') + "\n");
    EXPECT_EQ(world.Load()->m_Sounds[kSoundMessage].path.size(), 259u);
}

TEST(ConfigRulesTest, LoginHistoryLivesInTheUsersWinIni) {
    SysParamWorld world;
    EXPECT_EQ(ClientConfig::WinIniPath(), world.ConfigDir() / "win.ini");
}

}  // namespace
