// The player's settings file: defaults, what is written back at exit, ranges held on load;
// and the command line rule of the player's start-up.
#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "player/CKvPlayerApp.h"
#include "player/CPlayerConfig.h"
#include "temp_dir_fixture.h"

namespace {

TEST(PlayerConfig, MissingFileGivesDefaultsAndExitWritesThem) {
    testfs::TempDir dir;
    const auto ini = dir.Path() / "cfg" / "Player.ini";
    CPlayerConfig config(dir.Path());
    config.Load(ini);
    EXPECT_EQ(config.mtpIp, "238.221.204.8");
    EXPECT_EQ(config.mtpPort, 13112);
    EXPECT_EQ(config.bindIp, "0.0.0.0");
    EXPECT_EQ(config.mtpIpLogin, "238.221.204.8");
    EXPECT_EQ(config.mtpPortLogin, 13116);
    EXPECT_EQ(config.seekTemp, 5);
    EXPECT_EQ(config.monitorIndex, 1);
    EXPECT_EQ(config.sendMpg4Head, 0);
    EXPECT_TRUE(config.userName.empty());
    EXPECT_TRUE(config.serverIp.empty());
    EXPECT_EQ(config.registerAsp,
              "http://%s/Kelvan/SRUser/RegisterSUser.asp?UName=%s&UPass=%s&UID=%s");

    ASSERT_TRUE(config.Save(ini));
    IniFile written(ini);
    ASSERT_TRUE(written.Load());
    EXPECT_EQ(written.GetString("NetWork", "MTPIP"), "238.221.204.8");
    EXPECT_EQ(written.GetString("NetWork", "MTPPort"), "13112");
    EXPECT_EQ(written.GetString("NetWork", "BindIP"), "0.0.0.0");
    EXPECT_EQ(written.GetString("NetWork", "MTPPortLogin"), "13116");
    EXPECT_EQ(written.GetString("Display", "MonitorIndex"), "1");
    EXPECT_EQ(written.GetString("Format", "SeekTemp"), "5");
    EXPECT_EQ(written.GetString("Format", "SendMpg4Head"), "0");
    // Read-only keys are not written back.
    EXPECT_FALSE(written.HasSection("Language"));
    EXPECT_FALSE(written.HasSection("VideoBmp"));
}

TEST(PlayerConfig, ValuesOutOfRangeAreHeldOnLoad) {
    testfs::TempDir dir;
    const auto ini = dir.Path() / "Player.ini";
    testfs::WriteFile(
        ini, "[Format]\nSeekTemp=4000\n[NetWork]\nMTPPort=99999\n[Display]\nMonitorIndex=7\n");
    CPlayerConfig config(dir.Path());
    config.Load(ini);
    EXPECT_EQ(config.seekTemp, 10);
    EXPECT_EQ(config.mtpPort, 65535);
    EXPECT_EQ(config.monitorIndex, 1);
    testfs::WriteFile(ini, "[Format]\nSeekTemp=-3\n");
    config.Load(ini);
    EXPECT_EQ(config.seekTemp, 0);
}

TEST(PlayerConfig, SaveKeepsOtherLinesAndRecentUrls) {
    testfs::TempDir dir;
    const auto ini = dir.Path() / "Player.ini";
    testfs::WriteFile(ini, "; mine\n[Language]\nCurLanguage=Language\\KvPlayerGerman.ini\n");
    ASSERT_TRUE(CPlayerConfig::SaveRecentUrls(ini, {"http://a/B.kvc", "http://c/d.kvc"}));
    CPlayerConfig config(dir.Path());
    config.Load(ini);
    config.userName = "Anna";
    ASSERT_TRUE(config.Save(ini));
    const auto urls = CPlayerConfig::LoadRecentUrls(ini);
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0], "http://a/B.kvc");
    IniFile written(ini);
    ASSERT_TRUE(written.Load());
    EXPECT_EQ(written.GetString("Language", "CurLanguage"), "Language\\KvPlayerGerman.ini");
    EXPECT_EQ(written.GetString("NetWork", "UserName"), "Anna");
    EXPECT_NE(written.ToString().find("; mine"), std::string::npos);
}

TEST(PlayerConfig, LanguagePathRelativeOrAbsolute) {
    CPlayerConfig config("/opt/qv/share");
    config.curLanguage = "Language\\KvPlayerGerman.ini";
    EXPECT_EQ(config.LanguagePath(),
              std::filesystem::path("/opt/qv/share/Language/KvPlayerGerman.ini"));
    config.curLanguage = "D:\\Lang\\X.ini";
    EXPECT_EQ(config.LanguagePath().generic_string(), "D:/Lang/X.ini");
    config.curLanguage = "/home/u/My Lang.ini";
    EXPECT_EQ(config.LanguagePath(), std::filesystem::path("/home/u/My Lang.ini"));
}

TEST(PlayerConfig, LanguageChoiceStoredRelativeToProgramFolder) {
    testfs::TempDir dir;
    const auto ini = dir.Path() / "cfg" / "Player.ini";
    CPlayerConfig config(dir.Path() / "prog");
    ASSERT_TRUE(config.SaveLanguage(ini, dir.Path() / "prog" / "Language" / "KvPlayerGerman.ini"));
    IniFile written(ini);
    ASSERT_TRUE(written.Load());
    EXPECT_EQ(written.GetString("Language", "CurLanguage"), "Language/KvPlayerGerman.ini");
}

TEST(PlayerCommandLine, Table) {
    struct Case {
        QStringList args;
        bool live;
        QString group;
        int port;
        QString open;
    };
    const Case cases[] = {
        {{}, false, {}, 0, {}},
        {{"xxxxx;239.1.2.3;13116"}, true, "239.1.2.3", 13116, {}},
        {{"XXXXX;239.1.2.3;5000"}, true, "239.1.2.3", 5000, {}},
        // A live command line that does not make a group opens nothing either.
        {{"xxxxx;239.1.2.3;0"}, false, {}, 0, {}},
        {{"xxxxx;239.1.2.3;70000"}, false, {}, 0, {}},
        {{"xxxxx;nogroup"}, false, {}, 0, {}},
        {{"/home/Anna/Lessons/Lesson One.kvc"}, false, {}, 0, "/home/Anna/Lessons/Lesson One.kvc"},
        {{"http://Server/Courses/A.kvc"}, false, {}, 0, "http://Server/Courses/A.kvc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const PlayerCommandLine line = CKvPlayerApp::ParseCommandLine(c.args);
        EXPECT_EQ(line.live, c.live);
        EXPECT_EQ(line.group, c.group);
        EXPECT_EQ(line.port, c.port);
        EXPECT_EQ(line.open, c.open);
    }
}

}  // namespace
