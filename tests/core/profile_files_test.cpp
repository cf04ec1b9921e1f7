// The per-user profile file and the login history in win.ini.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/LoginHistory.h"
#include "config/UserProfile.h"
#include "platform/IniFile.h"
#include "platform/PasswordVault.h"
#include "sysparam_fixture.h"
#include "temp_dir_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace testfs;
using sysparamtest::ClassValues;
using sysparamtest::ClassValuesOf;
using sysparamtest::SetClassValues;

class UserProfileTest : public ::testing::Test {
  protected:
    TempDir dir_;
    fs::path Config() const { return dir_.Path() / "config"; }
    fs::path Program() const { return dir_.Path() / "Prog"; }
};

TEST_F(UserProfileTest, SafeLoginRoundTripsEveryField) {
    const ClassValues values{12, 0, 1, 0, 0x00FF00, 0x0000FF, {1024, 768}, 3};
    UserProfile a;
    SetClassValues(a, values);
    a.m_nTVoiceStopS = 30;
    a.m_bAutoAuthorizeCastVideo = 1;
    a.m_bAutoAuthorizeCastVoice = 1;
    a.m_bAutoAuthorizeCastScr = 0;
    a.m_bAutoAuthorizeRunCourse = 1;
    a.m_bAutoAuthorizeControlStu = 1;
    a.m_strCourseName = (Program() / "Courses" / "Math.CWF").string();
    a.m_RemoteCmds.Add(CRemoteCommand{"Browser", "/usr/bin/firefox", "a,b", "/home/T", 3, 1});
    ASSERT_TRUE(a.SaveUserProfile(Config(), "Teacher One", Program()));

    const fs::path file = Config() / "Teacher One.dat";
    ASSERT_TRUE(fs::exists(file));
    IniFile ini(file);
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.GetString("Format", "CourseName"), "#Courses/Math.CWF");
    EXPECT_EQ(ini.GetString("Format", "SizePasteBmp"), "1024 768");
    EXPECT_EQ(ini.GetInt("SCORE", "Kickout", 0), 3);
    EXPECT_EQ(ini.GetInt("REMOTECMD", "COUNT", 0), 1);

    UserProfile b;
    ASSERT_TRUE(b.LoadUserProfile(Config(), "Teacher One", Program()));
    EXPECT_EQ(ClassValuesOf(b), values);
    EXPECT_EQ(b.m_nTVoiceStopS, 30);
    EXPECT_EQ(b.m_bAutoAuthorizeCastVideo, 1);
    EXPECT_EQ(b.m_bAutoAuthorizeCastVoice, 1);
    EXPECT_EQ(b.m_bAutoAuthorizeCastScr, 0);
    EXPECT_EQ(b.m_bAutoAuthorizeRunCourse, 1);
    EXPECT_EQ(b.m_bAutoAuthorizeControlStu, 1);
    EXPECT_EQ(b.m_strCourseName, a.m_strCourseName);  // case kept
    ASSERT_EQ(b.m_RemoteCmds.size(), 1u);
    EXPECT_EQ(b.m_RemoteCmds[0],
              (CRemoteCommand{"Browser", "/usr/bin/firefox", "a,b", "/home/T", 3, 0}));
}

TEST_F(UserProfileTest, UnsafeLoginNamesNameNoFile) {
    for (const char* login : {"a/b", "a\\b", "c:d", ".", "..", "", "KvClt", "tab\tname"}) {
        SCOPED_TRACE(login);
        EXPECT_FALSE(UserProfile::ProfilePath(Config(), login));
        UserProfile p;
        p.m_nKickoutTime = 77;
        EXPECT_FALSE(p.SaveUserProfile(Config(), login, Program()));
        EXPECT_FALSE(fs::exists(Config()));
        WriteFile(Config() / "x.dat", "[Format]\nKickoutTime=1\n");
        EXPECT_FALSE(p.LoadUserProfile(Config(), login, Program()));
        EXPECT_EQ(p.m_nKickoutTime, 77);
        fs::remove_all(Config());
    }
    EXPECT_TRUE(UserProfile::IsProfileLoginName("..."));
    EXPECT_TRUE(UserProfile::IsProfileLoginName("Zhang San"));
}

TEST_F(UserProfileTest, ReadingRulesAndDefaults) {
    WriteFile(Config() / "t.dat",
              "[Format]\nKickoutTime=0\nSeatColor=0\nWBColor=0\nSizePasteBmp=0 0\n"
              "CourseName=#Sub\\List.cwf\n[SCORE]\nKickout=0\n[Mine]\nKeep=me\n");
    UserProfile p;
    ASSERT_TRUE(p.LoadUserProfile(Config(), "t", Program()));
    EXPECT_EQ(p.m_nKickoutTime, 5);
    EXPECT_EQ(p.m_crSeatColor, 0xFF8000u);
    EXPECT_EQ(p.m_crWBColor, 0xFFFFFFu);
    EXPECT_EQ(p.m_szPasteBmp, (PasteSize{320, 240}));
    EXPECT_EQ(p.m_nKickoutScore, 5);
    EXPECT_EQ(p.m_strCourseName, (Program() / "Sub" / "List.cwf").string());
    ASSERT_TRUE(p.SaveUserProfile(Config(), "t", Program()));
    EXPECT_NE(ReadFile(Config() / "t.dat").find("Keep=me"), std::string::npos);

    UserProfile missing;
    missing.m_nKickoutTime = 99;
    ASSERT_TRUE(missing.LoadUserProfile(Config(), "nobody", Program()));
    EXPECT_EQ(missing.m_nKickoutTime, 20);
    EXPECT_EQ(missing.m_bScreenNoVideo, 1);
    EXPECT_EQ(missing.m_bPasteBmpLimit, 1);
    EXPECT_EQ(missing.m_szPasteBmp, (PasteSize{320, 240}));
    EXPECT_TRUE(missing.m_strCourseName.empty());
}

TEST_F(UserProfileTest, OnlyCourseListsInsideTheProgramFolderAreRemembered) {
    const fs::path prog = "/opt/Prog";
    struct Case {
        std::string course;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"/opt/Prog/Courses/A.cwf", "#Courses/A.cwf"},
        {"/opt/Prog/./x/../B.CWF", "#B.CWF"},
        {"/opt/prog/Courses/A.cwf", ""},  // another folder: case counts
        {"/opt/Prog2/A.cwf", ""},
        {"/opt/Prog", ""},
        {"/home/t/A.cwf", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserProfile::StoredCourseName(c.course, prog), c.stored) << c.course;
    }
}

class LoginHistoryTest : public ::testing::Test {
  protected:
    void SetUp() override { PasswordVault::SetDefaultForTesting(MakeMemoryKeyStore()); }
    void TearDown() override { PasswordVault::SetDefaultForTesting(MakeMemoryKeyStore()); }
    TempDir dir_;
    fs::path File() const { return dir_.Path() / "cfg" / "win.ini"; }
};

TEST_F(LoginHistoryTest, RoundTripKeepsOrderAndNeverWritesPasswordsInClear) {
    WriteFile(File(), "[SysParam]\nOtherKey=kept\n[Other]\nx=1\n");
    LoginHistory a;
    a.m_ServerHistory = {"srv-new", "srv-old"};
    a.m_UserHistory = {"alice", "bob", "carol"};
    a.m_PassHistory = {"s3cret-Alice", "", "hunter2-carol"};
    ASSERT_TRUE(a.SaveLoginHistory(File()));

    const std::string text = ReadFile(File());
    EXPECT_EQ(text.find("s3cret-Alice"), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_NE(text.find("OtherKey=kept"), std::string::npos);
    EXPECT_NE(text.find("x=1"), std::string::npos);
    IniFile ini(File());
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.GetString("SysParam", "server0"), "srv-new");
    EXPECT_EQ(ini.GetString("SysParam", "User2"), "carol");
    EXPECT_TRUE(PasswordVault::IsProtected(ini.GetString("SysParam", "Pass0")));
    EXPECT_EQ(ini.GetString("SysParam", "Pass1"), "");

    LoginHistory b;
    b.LoadLoginHistory(File());
    EXPECT_EQ(b.m_bRemPass, 1);
    EXPECT_EQ(b.m_ServerHistory, a.m_ServerHistory);
    EXPECT_EQ(b.m_UserHistory, a.m_UserHistory);
    EXPECT_EQ(b.m_PassHistory, a.m_PassHistory);
}

TEST_F(LoginHistoryTest, AtMostFiveEntriesAreWrittenAndRead) {
    LoginHistory a;
    for (int i = 0; i < 7; ++i) {
        a.m_ServerHistory.push_back("s" + std::to_string(i));
        a.m_UserHistory.push_back("u" + std::to_string(i));
        a.m_PassHistory.push_back("p" + std::to_string(i));
    }
    ASSERT_TRUE(a.SaveLoginHistory(File()));
    IniFile ini(File());
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.GetInt("SysParam", "UserCount", 0), 7);
    EXPECT_EQ(ini.GetInt("SysParam", "ServerCount", 0), 7);
    EXPECT_TRUE(ini.HasKey("SysParam", "User4"));
    EXPECT_FALSE(ini.HasKey("SysParam", "User5"));
    EXPECT_FALSE(ini.HasKey("SysParam", "Pass5"));
    EXPECT_FALSE(ini.HasKey("SysParam", "server5"));

    LoginHistory b;
    b.LoadLoginHistory(File());
    EXPECT_EQ(b.m_UserHistory, (std::vector<std::string>{"u0", "u1", "u2", "u3", "u4"}));
    EXPECT_EQ(b.m_PassHistory, (std::vector<std::string>{"p0", "p1", "p2", "p3", "p4"}));
    EXPECT_EQ(b.m_ServerHistory.size(), 5u);

    // A shorter list later removes the entries of the longer one.
    b.m_UserHistory.resize(2);
    b.m_PassHistory.resize(2);
    ASSERT_TRUE(b.SaveLoginHistory(File()));
    ASSERT_TRUE(ini.Load());
    EXPECT_FALSE(ini.HasKey("SysParam", "User2"));
    EXPECT_FALSE(ini.HasKey("SysParam", "Pass4"));
}

TEST_F(LoginHistoryTest, WithoutRemPassPasswordsAreWrittenEmpty) {
    LoginHistory a;
    a.m_bRemPass = 0;
    a.m_UserHistory = {"alice"};
    a.m_PassHistory = {"secret"};
    ASSERT_TRUE(a.SaveLoginHistory(File()));
    IniFile ini(File());
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.GetString("SysParam", "User0"), "alice");
    EXPECT_TRUE(ini.HasKey("SysParam", "Pass0"));
    EXPECT_EQ(ini.GetString("SysParam", "Pass0"), "");
    EXPECT_EQ(ini.GetInt("SysParam", "RemPass", 1), 0);
}

TEST_F(LoginHistoryTest, WithoutASecretStorePasswordsAreNotStored) {
    PasswordVault::SetDefaultForTesting(MakeMemoryKeyStore(false));
    LoginHistory a;
    a.m_UserHistory = {"alice"};
    a.m_PassHistory = {"secret"};
    IniFile ini(File());
    EXPECT_FALSE(a.SaveTo(ini));
    EXPECT_EQ(ini.GetString("SysParam", "Pass0"), "");
    EXPECT_EQ(ini.ToString().find("secret"), std::string::npos);
}

TEST_F(LoginHistoryTest, OlderScrambledPasswordsAreReadAndRewrittenProtected) {
    // Entry i has the byte at position i flipped once per character.
    EXPECT_EQ(LoginHistory::LegacyScramble("abc", 1),
              std::string("a") + static_cast<char>('b' ^ 0x1F) + "c");
    EXPECT_EQ(LoginHistory::LegacyScramble("abcd", 1), "abcd");  // even length: unchanged
    EXPECT_EQ(LoginHistory::LegacyScramble(LoginHistory::LegacyScramble("secret1", 2), 2),
              "secret1");
    EXPECT_EQ(LoginHistory::LegacyScramble("ab", 200), "ab");

    const std::string old0 = LoginHistory::LegacyScramble("pw-zero", 0);
    WriteFile(File(), "[SysParam]\nRemPass=1\nUserCount=3\nUser0=a\nPass0=" + old0 +
                          "\nUser1=\nPass1=dropped\nUser2=c\nPass2=" +
                          LoginHistory::LegacyScramble("pw-two", 2) + "\n");
    LoginHistory h;
    h.LoadLoginHistory(File());
    EXPECT_EQ(h.m_UserHistory, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(h.m_PassHistory, (std::vector<std::string>{"pw-zero", "pw-two"}));

    const std::string text = ReadFile(File());
    EXPECT_EQ(text.find("pw-"), std::string::npos);
    EXPECT_EQ(text.find(old0), std::string::npos);
    IniFile ini(File());
    ASSERT_TRUE(ini.Load());
    EXPECT_TRUE(PasswordVault::IsProtected(ini.GetString("SysParam", "Pass0")));
    LoginHistory again;
    again.LoadLoginHistory(File());
    EXPECT_EQ(again.m_PassHistory, h.m_PassHistory);
}

TEST_F(LoginHistoryTest, ProtectedPasswordWithALostKeyIsForgotten) {
    LoginHistory a;
    a.m_UserHistory = {"alice"};
    a.m_PassHistory = {"secret"};
    ASSERT_TRUE(a.SaveLoginHistory(File()));
    PasswordVault::SetDefaultForTesting(MakeMemoryKeyStore());  // a new, different key
    LoginHistory b;
    b.LoadLoginHistory(File());
    EXPECT_EQ(b.m_UserHistory, a.m_UserHistory);
    EXPECT_EQ(b.m_PassHistory, (std::vector<std::string>{""}));
}

TEST_F(LoginHistoryTest, HostileCountsAreBoundedAndEmptyNamesSkipped) {
    WriteFile(File(),
              "[SysParam]\nServerCount=2000000000\nserver0=\nserver1=s1\n"
              "UserCount=-3\nUser0=x\n");
    LoginHistory h;
    h.m_UserHistory = {"stale"};
    h.m_PassHistory = {"stale"};
    h.LoadLoginHistory(File());
    EXPECT_EQ(h.m_ServerHistory, (std::vector<std::string>{"s1"}));
    EXPECT_TRUE(h.m_UserHistory.empty());
    EXPECT_TRUE(h.m_PassHistory.empty());
    EXPECT_EQ(h.m_bRemPass, 1);
}

}  // namespace
