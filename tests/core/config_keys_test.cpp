#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "base/FixedText.h"
#include "config/ClientConfig.h"
#include "sysparam_fixture.h"

namespace {

using sysparamtest::SysParamWorld;

struct IntKeyCase {
    const char* section;
    const char* key;
    int def;
    bool written;
    std::function<int(const CSysParam&)> field;
    // A value from the file and what the field holds after reading it.
    int fileValue;
    int expected;
};

#define F(expr) [](const CSysParam& p) { return static_cast<int>(p.expr); }

const IntKeyCase kIntCases[] = {
    {"NETWORK", "ServerListenPort", 11016, true, F(m_nServerListenPort), 7000, 7000},
    {"NETWORK", "NetworkSpeed", 3, true, F(m_Me.networkSpeed), 5, 5},
    {"NETWORK", "SendProtocol", 1, true, F(m_Me.sendProtocol), 0, 0},
    {"NETWORK", "ReceiveProtocol", 1, true, F(m_Me.receiveProtocol), 2, 2},
    {"NETWORK", "Connect", 0, true, F(m_Me.connectionType), 2, 2},
    {"NETWORK", "AssisSearchPort", 7891, false, F(m_nAssisSearchPort), 7000, 7000},
    {"NETWORK", "ProxyServerPort", 1080, true, F(m_nProxyServerPort), 3128, 3128},
    {"NETWORK", "ListenPort", 15600, false, F(m_nListenPort), 16000, 16000},
    {"NETWORK", "PollingLink", 30000, false, F(m_nPollingLink), 5000, 5000},
    {"NETWORK", "NetSendSpeed", 2, true, F(m_nNetSendSpeed), 4, 4},
    {"NETWORK", "RelayMultiData", 0, true, F(m_bRelayMultiData), 1, 1},
    {"NETWORK", "DistributeByMulti", 0, true, F(m_bDistributeByMulti), 1, 1},
    {"NETWORK", "FileSendSpeed", 512000, true, F(m_nFileSendSpeed), 65536, 65536},
    {"INTERFACE", "Quorvin", 0, false, F(m_bQuorvin), 1, 1},
    {"INTERFACE", "StartUI", 0, false, F(m_nStartUI), 4, 4},
    {"Option", "VoiceTalkStyle", 0, true, F(m_nVoiceTalkStyle), 1, 1},
    {"Option", "ScreenCastStyle", 0, true, F(m_nScreenCastStyle), 2, 2},
    {"Option", "SendScrBlockByBlock", 1, true, F(m_bSendScrBlockByBlock), 0, 0},
    {"Option", "FastCapScr", 1, true, F(m_bFastCapScr), 0, 0},
    {"Option", "VideoConfig", 1, false, F(m_bVideoConfig), 0, 0},
    {"Option", "FollowUI", 0, false, F(m_bFollowUI), 1, 1},
    {"Option", "EnableSeat", 1, true, F(m_bEnableSeat), 0, 0},
    {"Option", "AutoHideTools", 0, true, F(m_bAutoHideTools), 1, 1},
    {"Option", "FloatOtherVideo", 1, true, F(m_bFloatOtherVideo), 0, 0},
    {"Option", "PlayLoop", 0, true, F(m_bPlayLoop), 1, 1},
    {"Option", "ShowInfo", 0, true, F(m_bShowInfo), 1, 1},
    {"Option", "DockSeatLeft", 0, false, F(m_bDockSeatLeft), 1, 1},
    {"Option", "ShowWebFirst", 0, false, F(m_bShowWebFirst), 1, 1},
    {"Option", "AutoRoundMonTime", 5, true, F(m_nAutoRoundMonTime), 9, 9},
    {"Option", "VideoTooltip", 1, true, F(m_bVideoTooltip), 0, 0},
    {"Option", "CastWhileShow", 0, true, F(m_bCastWhileShow), 1, 1},
    {"Option", "MaxVocChannel", 8, false, F(m_nMaxVocChannel), 12, 12},
    {"Option", "MaxVidChannel", 8, false, F(m_nMaxVidChannel), 12, 8},
    {"Option", "HaveRenewix", 1, false, F(m_bHaveRenewix), 0, 0},
    {"Option", "CanRunAsOnePC", 0, false, F(m_bCanRunAsOnePC), 1, 1},
    {"Format", "DSV", 1, false, F(m_bDSV), 0, 0},
    {"Format", "VoiceCompressStyle", 0, true, F(m_nVoiceCompressStyle), 3, 3},
    {"Format", "WavePlayDevice", 0, true, F(m_nWavePlayDevice), 1, 1},
    {"Format", "WaveRecordDevice", 0, true, F(m_nWaveRecordDevice), 1, 1},
    {"Format", "MixByHardwave", 1, true, F(m_bMixByHardwave), 0, 1},
    {"Format", "ImageCompressionStyle", 1, true, F(m_nImageCompressionStyle), 0, 0},
    {"Format", "VocPack", 5, true, F(m_nVocPack), 11, 10},
    {"Format", "VocPlayTempPack", 0, true, F(m_nVocPlayTempPack), 250, 100},
    {"Format", "VocPlayBuf", 40, true, F(m_nVocPlayBuf), 20, 20},
    {"Format", "ImageFormat", 3, true, F(m_nImageFormat), 1, 1},
    {"Format", "ImageQuality", 50, true, F(m_nImageQuality), 70, 70},
    {"Format", "ImageFPS", 10, true, F(m_nImageFPS), 4, 4},
    {"Format", "VideoWidth", 176, true, F(m_szVideo.cx), 320, 320},
    {"Format", "VideoHeight", 144, true, F(m_szVideo.cy), 240, 240},
    {"Format", "VideoQuality", 50, true, F(m_nVideoQuality), 80, 80},
    {"Format", "VideoCompressionStyle", 1, true, F(m_nVideoCompressionStyle), 0, 0},
    {"Format", "VideoDriver", 0, true, F(m_nVideoDriver), 2, 2},
    {"Format", "VideoFPS", 10, true, F(m_nVideoFPS), 25, 25},
    {"Format", "FrameBeforeShow", 20, true, F(m_nFrameBeforeShow), 5, 5},
    {"Format", "SendMpg4Head", 0, true, F(m_bSendMpg4Head), 1, 1},
    {"Format", "KeyFrameNum", 200, true, F(m_nKeyFrameNum), 100, 100},
    {"Format", "RcvBufSize", 12, true, F(m_nRcvBufSize), 30, 30},
    {"Format", "DecompressBufSize", 8, true, F(m_nDecompressBufSize), 3, 3},
    {"Format", "CompressBufSize", 5, true, F(m_nCompressBufSize), 2, 2},
    {"Format", "DelayTime", 100, true, F(m_nDelayTime), 300, 300},
    {"Format", "PrintRate", 1, true, F(m_nPrintRate), 2, 2},
    {"Format", "ShowVolumn", 1, true, F(m_bShowVolumn), 0, 0},
    {"Format", "ReelcastPackSize", 2048, true, F(m_nReelcastPackSize), 1024, 1024},
    {"Format", "ReelcastSendSpeed", 3, true, F(m_nReelcastSendSpeed), 5, 5},
    {"Format", "ScrBandWidth", 0, true, F(m_nScrBandWidth), 256, 256},
    {"Format", "VideoBandWidth", 0, true, F(m_nVideoBandWidth), 128, 128},
    {"Format", "AudioBandWidth", 0, true, F(m_nAudioBandWidth), 64, 64},
    {"Display", "MonitorIndex", 1, true, F(m_nMonitorIndex), 2, 2},
    {"VersionInfo", "VersionID", 1, false, F(m_nVersionID), 42, 42},
};

#undef F

struct TextKeyCase {
    const char* section;
    const char* key;
    bool written;
    std::function<std::string(const CSysParam&)> field;
    std::string def;  // field value with the key absent
    std::string fileValue;
    std::string expected;  // field value after reading fileValue
};

std::vector<TextKeyCase> TextCases(const SysParamWorld& world) {
    const std::string prog = world.ProgramDir().string() + "/";
    return {
        {"NETWORK", "MulticastBindIP", true,
         [](const CSysParam& p) { return p.m_szMulticastBindIP; }, "0.0.0.0", "127.0.0.1",
         "127.0.0.1"},
        {"NETWORK", "ServerListenIP", true, [](const CSysParam& p) { return p.m_strServer; },
         "127.0.0.1", "class.example.org", "class.example.org"},
        {"NETWORK", "Username", true,
         [](const CSysParam& p) { return std::string(FixedTextView(p.m_Me.loginName)); }, "Teacher",
         "Zhang", "Zhang"},
        {"NETWORK", "ProxyServerIP", true, [](const CSysParam& p) { return p.m_strProxyServerIP; },
         "192.168.0.1", "10.1.1.1", "10.1.1.1"},
        {"NETWORK", "ProxyServerUSERNAME", true,
         [](const CSysParam& p) { return p.m_strProxyUser; }, "", "proxyuser", "proxyuser"},
        {"INTERFACE", "HomePage", false, [](const CSysParam& p) { return p.m_strHomePage; }, "",
         "%sHome\\index.htm", prog + "Home/index.htm"},
        {"INTERFACE", "StartPage", false, [](const CSysParam& p) { return p.m_strStartPage; }, "",
         "Web\\Start.htm", prog + "Web/Start.htm"},
        {"Option", "CurSkin", true, [](const CSysParam& p) { return p.m_szCurSkin; }, "Normal",
         "Blue", "Blue"},
        {"Option", "CurLanguage", false, [](const CSysParam& p) { return p.m_szLanguageFile; },
         prog + "Language/ChineseGB.ini", "Language\\English.ini", prog + "Language/English.ini"},
        {"Option", "TempDir", true, [](const CSysParam& p) { return p.m_szReceiveDir; },
         world.DataDir().string() + "/Temp", "Recv\\Files\\",
         world.DataDir().string() + "/Recv/Files"},
        {"Option", "Title", false, [](const CSysParam& p) { return p.m_szTitle; }, "", "My Class",
         "My Class"},
        {"VersionInfo", "VersionStr", false, [](const CSysParam& p) { return p.m_szVersionStr; },
         "", "Quorvel 2.1", "Quorvel 2.1"},
    };
}

TEST(ConfigKeysTest, EveryIntegerKeyDefaultsClampsAndIsWrittenBackAsDue) {
    SysParamWorld world;
    // Absent: the defaults.
    world.WriteConfig("");
    std::unique_ptr<CSysParam> param = world.Load();
    for (const IntKeyCase& c : kIntCases) {
        EXPECT_EQ(c.field(*param), c.def) << c.key << " default";
    }

    // Present: read, with the clamps.
    std::string text;
    std::string section;
    for (const IntKeyCase& c : kIntCases) {  // the table is grouped by section
        if (section != c.section) text += "[" + (section = c.section) + "]\n";
        text += std::string(c.key) + "=" + std::to_string(c.fileValue) + "\n";
    }
    world.WriteConfig(text);
    param = world.Load();
    for (const IntKeyCase& c : kIntCases) {
        EXPECT_EQ(c.field(*param), c.expected) << c.key << " read";
    }

    // Saved: the kept keys carry the field's value; the others keep what the file holds,
    // whatever the field says now.
    param->m_nAssisSearchPort = 1;
    param->m_nListenPort = 1;
    param->m_nVersionID = 1;
    param->m_nMaxVidChannel = 1;
    param->m_bDSV = 1;
    param->SaveConfig();
    const IniFile saved = world.ReadConfigIni();
    for (const IntKeyCase& c : kIntCases) {
        const int want = c.written ? c.expected : c.fileValue;
        EXPECT_EQ(saved.GetInt(c.section, c.key, -999), want) << c.key << " saved";
    }
}

TEST(ConfigKeysTest, FirstSaveOfAnEmptyFileWritesExactlyTheKeptKeys) {
    SysParamWorld world;
    world.WriteConfig("");
    std::unique_ptr<CSysParam> param = world.Load();
    param->SaveConfig();
    const IniFile saved = world.ReadConfigIni();
    for (const IntKeyCase& c : kIntCases) {
        EXPECT_EQ(saved.HasKey(c.section, c.key), c.written) << c.key;
        if (c.written) {
            EXPECT_EQ(saved.GetInt(c.section, c.key, -999), c.def) << c.key;
        }
    }
    for (const TextKeyCase& c : TextCases(world)) {
        EXPECT_EQ(saved.HasKey(c.section, c.key), c.written) << c.key;
    }
    EXPECT_EQ(saved.GetString("Format", "WaveFormat"), "268435456");
    EXPECT_EQ(saved.GetString("NETWORK", "ProxyServerPASSWORD", "absent"), "");
    EXPECT_FALSE(saved.HasKey("Format", "SeatSelColor"));
}

TEST(ConfigKeysTest, EveryTextKeyDefaultsAndIsWrittenBackAsDue) {
    SysParamWorld world;
    world.WriteConfig("");
    std::unique_ptr<CSysParam> param = world.Load();
    for (const TextKeyCase& c : TextCases(world)) {
        EXPECT_EQ(c.field(*param), c.def) << c.key << " default";
    }

    std::string text;
    std::string section;
    for (const TextKeyCase& c : TextCases(world)) {
        if (section != c.section) text += "[" + (section = c.section) + "]\n";
        text += std::string(c.key) + "=" + c.fileValue + "\n";
    }
    world.WriteConfig(text);
    param = world.Load();
    for (const TextKeyCase& c : TextCases(world)) {
        EXPECT_EQ(c.field(*param), c.expected) << c.key << " read";
    }
    param->m_strHomePage = "changed";
    param->m_szTitle = "changed";
    param->SaveConfig();
    const IniFile saved = world.ReadConfigIni();
    for (const TextKeyCase& c : TextCases(world)) {
        std::string want = c.fileValue;
        if (std::string(c.key) == "TempDir") want = "Recv/Files";  // stored with "/"
        EXPECT_EQ(saved.GetString(c.section, c.key), want) << c.key << " saved";
    }
}

TEST(ConfigKeysTest, LongTextsAreCutToTheirBuffers) {
    SysParamWorld world;
    world.WriteConfig("[NETWORK]\nUsername=" + std::string(40, 'u') +
                      "\n[Option]\nCurSkin=" + std::string(200, 's') + "\n");
    std::unique_ptr<CSysParam> param = world.Load();
    EXPECT_EQ(FixedTextView(param->m_Me.loginName), std::string(31, 'u'));
    EXPECT_EQ(FixedTextView(param->m_Me.displayName), std::string(31, 'u'));
    EXPECT_EQ(param->m_szCurSkin, std::string(127, 's'));
}

TEST(ConfigKeysTest, NoFileAnywhereGivesTheDefaultsAndTheFirstSaveCreatesIt) {
    SysParamWorld world;  // the program data folder holds no KvClt.dat either
    std::unique_ptr<CSysParam> param = world.Load();
    EXPECT_EQ(param->m_strServer, "127.0.0.1");
    EXPECT_EQ(param->m_nServerListenPort, 11016);
    EXPECT_EQ(FixedTextView(param->m_Me.loginName), "Teacher");
    EXPECT_EQ(param->m_szCurSkin, "Normal");
    EXPECT_EQ(param->m_Me.id, 0u);
    EXPECT_FALSE(std::filesystem::exists(world.ConfigFile()));
    param->SaveConfig();
    const IniFile saved = world.ReadConfigIni();
    EXPECT_EQ(saved.GetString("NETWORK", "ServerListenIP"), "127.0.0.1");
    EXPECT_EQ(saved.GetString("Option", "TempDir"), "Temp");
    EXPECT_EQ(saved.GetString("Option", "CurSkin"), "Normal");
}

TEST(ConfigKeysTest, TheUsersFileIsSeededFromTheProgramsCopy) {
    SysParamWorld world;
    testfs::WriteFile(world.ProgramDir() / "KvClt.dat", "[NETWORK]\nServerListenIP=10.9.8.7\n");
    std::unique_ptr<CSysParam> param = world.Load();
    EXPECT_EQ(param->m_strServer, "10.9.8.7");
    EXPECT_TRUE(std::filesystem::exists(world.ConfigFile()));
    param->m_strServer = "10.0.0.1";
    param->SaveConfig();
    EXPECT_EQ(world.ReadConfigIni().GetString("NETWORK", "ServerListenIP"), "10.0.0.1");
    // The program's copy is never written.
    EXPECT_EQ(testfs::ReadFile(world.ProgramDir() / "KvClt.dat"),
              "[NETWORK]\nServerListenIP=10.9.8.7\n");
}

TEST(ConfigKeysTest, TheShippedDefaultCopyHoldsEveryKeyWithItsDefault) {
    // The checkout's resources folder: CTest names the checkout; run by hand, this file's own
    // path (tests/core/<this file>) leads there, when the compiler recorded it in full.
    const char* source = std::getenv("QV_SOURCE_DIR");
    const std::filesystem::path root =
        source != nullptr
            ? std::filesystem::path(source)
            : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    const std::filesystem::path shippedFile = root / "resources" / "KvClt.dat";
    IniFile shipped(shippedFile);
    ASSERT_TRUE(shipped.Load()) << shippedFile;
    for (const IntKeyCase& c : kIntCases) {
        EXPECT_EQ(shipped.GetInt(c.section, c.key, -999), c.def) << c.key;
    }
    SysParamWorld world;
    testfs::WriteFile(world.ProgramDir() / "KvClt.dat", testfs::ReadFile(shippedFile));
    std::unique_ptr<CSysParam> param = world.Load();
    for (const TextKeyCase& c : TextCases(world)) {
        EXPECT_EQ(c.field(*param), c.def) << c.key;
    }
}

TEST(ConfigKeysTest, UnknownKeysAndCommentsSurviveASave) {
    SysParamWorld world;
    world.WriteConfig("; by the installer\r\n[NETWORK]\r\nVendor=1\r\n[Extra]\r\nX=y\r\n");
    std::unique_ptr<CSysParam> param = world.Load();
    param->SaveConfig();
    const std::string text = world.ReadConfig();
    EXPECT_NE(text.find("; by the installer\r\n"), std::string::npos);
    EXPECT_NE(text.find("Vendor=1\r\n"), std::string::npos);
    EXPECT_NE(text.find("[Extra]\r\nX=y\r\n"), std::string::npos);
}

TEST(ConfigKeysTest, UsernameIsWrittenBackFromTheLoginName) {
    SysParamWorld world;
    world.WriteConfig("[NETWORK]\nUsername=Old\n");
    std::unique_ptr<CSysParam> param = world.Load();
    SetFixedText(param->m_Me.loginName, "NewName");
    SetFixedText(param->m_Me.displayName, "Shown");
    param->SaveConfig();
    EXPECT_EQ(world.ReadConfigIni().GetString("NETWORK", "Username"), "NewName");
}

TEST(ConfigKeysTest, RelayActiveStartsAsRelayMultiData) {
    SysParamWorld world;
    world.WriteConfig("[NETWORK]\nRelayMultiData=1\n");
    EXPECT_EQ(world.Load()->m_bRelayActive.load(), 1);
    world.WriteConfig("[NETWORK]\nRelayMultiData=0\n");
    EXPECT_EQ(world.Load()->m_bRelayActive.load(), 0);
}

TEST(ConfigKeysTest, NumbersThatAreNotNumbersReadAsZero) {
    SysParamWorld world;
    world.WriteConfig("[Format]\nVocPack=abc\nImageQuality=x\n[NETWORK]\nServerListenPort=12ab\n");
    std::unique_ptr<CSysParam> param = world.Load();
    EXPECT_EQ(param->m_nVocPack, 1);  // 0, then clamped
    EXPECT_EQ(param->m_nImageQuality, 0);
    EXPECT_EQ(param->m_nServerListenPort, 12);
}

struct ClampCase {
    const char* key;
    int fileValue;
    int expected;
};

TEST(ConfigKeysTest, VoicePacketValuesAreClamped) {
    const ClampCase cases[] = {
        {"VocPack", 0, 1},
        {"VocPack", -3, 1},
        {"VocPack", 1, 1},
        {"VocPack", 10, 10},
        {"VocPack", 11, 10},
        {"VocPlayTempPack", -5, 0},
        {"VocPlayTempPack", 0, 0},
        {"VocPlayTempPack", 100, 100},
        {"VocPlayTempPack", 250, 100},
    };
    SysParamWorld world;
    for (const ClampCase& c : cases) {
        world.WriteConfig("[Format]\n" + std::string(c.key) + "=" + std::to_string(c.fileValue) +
                          "\n");
        std::unique_ptr<CSysParam> param = world.Load();
        const int got =
            std::string(c.key) == "VocPack" ? param->m_nVocPack : param->m_nVocPlayTempPack;
        EXPECT_EQ(got, c.expected) << c.key << "=" << c.fileValue;
        param->SaveConfig();
        EXPECT_EQ(world.ReadConfigIni().GetInt("Format", c.key, -999), c.expected);
    }
}

}  // namespace
