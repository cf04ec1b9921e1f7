#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <string>

#include "platform/IniFile.h"
#include "temp_dir_fixture.h"

namespace {

using namespace testfs;

// A settings file as the old program wrote it: CRLF line ends, comments, odd spacing, a
// duplicate key, a section repeated in another case and a section the program does not know.
const std::string kProfile =
    "; client settings\r\n"
    "[Network]\r\n"
    "ServerListenIP = 10.0.0.5 \r\n"
    "ServerListenPort=7890\r\n"
    "PollingLink=30000ms\r\n"
    "Negative= -12\r\n"
    "Plus=+7\r\n"
    "Letters=abc\r\n"
    "Huge=99999999999\r\n"
    "Blank=\r\n"
    "List=a, b; \"c\"\r\n"
    "Dup=first\r\n"
    "DUP=second\r\n"
    "; Hidden=comment, not a key\r\n"
    "no equals sign here\r\n"
    "\r\n"
    "[network]\r\n"
    "Later=1\r\n"
    "\r\n"
    "[Vendor Extras]\r\n"
    "Unknown=kept\r\n";

struct StringCase {
    const char* section;
    const char* key;
    const char* def;
    const char* expected;
};

TEST(IniFileTest, ReadsStringsLikeTheProfileFunctions) {
    IniFile ini;
    ini.Parse(kProfile);
    const StringCase cases[] = {
        {"Network", "ServerListenIP", "x", "10.0.0.5"},  // blanks around the value trimmed
        {"NETWORK", "serverlistenip", "x", "10.0.0.5"},  // names ignore case
        {" Network ", " ServerListenPort ", "x", "7890"},
        {"Network", "Missing", "fallback", "fallback"},  // missing key: the default
        {"Nowhere", "ServerListenIP", "fallback", "fallback"},
        {"Network", "Blank", "fallback", ""},    // present but empty: not the default
        {"Network", "List", "", "a, b; \"c\""},  // verbatim: no splitting, no quoting
        {"Network", "Dup", "", "first"},         // duplicate keys: the first counts
        {"Network", "Hidden", "none", "none"},   // comments are not keys
        {"Network", "no equals sign here", "none", "none"},
        {"Network", "Later", "none", "none"},  // a repeated section is not merged
        {"Vendor Extras", "Unknown", "", "kept"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.GetString(c.section, c.key, c.def), c.expected);
    }
}

struct IntCase {
    const char* key;
    int def;
    int expected;
};

TEST(IniFileTest, ReadsIntegersFromLeadingDigits) {
    IniFile ini;
    ini.Parse(kProfile);
    const IntCase cases[] = {
        {"ServerListenPort", 0, 7890},
        {"PollingLink", 0, 30000},
        {"Negative", 0, -12},
        {"Plus", 0, 7},
        {"Letters", 5, 0},
        {"Huge", 0, INT_MAX},
        {"Blank", 42, 42},
        {"Missing", 42, 42},
        {"ServerListenIP", 0, 10},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.GetInt("network", c.key, c.def), c.expected);
    }
    EXPECT_EQ(IniFile::ParseInt("-99999999999"), INT_MIN);
    EXPECT_EQ(IniFile::ParseInt("  +"), 0);
}

TEST(IniFileTest, WritingKeepsEverythingItDoesNotChange) {
    IniFile ini;
    ini.Parse(kProfile);
    ASSERT_TRUE(ini.SetString("network", "serverlistenport", "8000"));  // existing: in place
    ASSERT_TRUE(ini.SetString("Network", "NewKey", " spaced "));        // new: end of section
    ASSERT_TRUE(ini.SetInt("Sounds", "Volume", -3));                    // new section at the end

    std::string expected = kProfile;
    expected.replace(expected.find("ServerListenPort=7890"), 21, "ServerListenPort=8000");
    expected.replace(expected.find("no equals sign here\r\n") + 21, 0, "NewKey=spaced\r\n");
    expected += "\r\n[Sounds]\r\nVolume=-3\r\n";
    EXPECT_EQ(ini.ToString(), expected);

    IniFile reread;
    reread.Parse(ini.ToString());
    EXPECT_EQ(reread.GetString("NETWORK", "newkey"), "spaced");
    EXPECT_EQ(reread.GetInt("sounds", "VOLUME", 0), -3);
    EXPECT_EQ(reread.GetString("Vendor Extras", "Unknown"), "kept");
}

TEST(IniFileTest, ANewFileUsesPlainLineEnds) {
    IniFile ini;
    ASSERT_TRUE(ini.SetString("A", "k", "v"));
    ASSERT_TRUE(ini.SetString("B", "k", "w"));
    EXPECT_EQ(ini.ToString(), "[A]\nk=v\n\n[B]\nk=w\n");
}

TEST(IniFileTest, RefusesWhatCouldNotBeReadBack) {
    IniFile ini;
    ini.Parse(kProfile);
    const std::string before = ini.ToString();
    EXPECT_FALSE(ini.SetString("Network", "Key", "two\nlines"));
    EXPECT_FALSE(ini.SetString("Network", "Key", "cr\rinside"));
    EXPECT_FALSE(ini.SetString("Network", "a=b", "v"));
    EXPECT_FALSE(ini.SetString("Network", ";comment", "v"));
    EXPECT_FALSE(ini.SetString("Network", "[x", "v"));
    EXPECT_FALSE(ini.SetString("Network", "  ", "v"));
    EXPECT_FALSE(ini.SetString("Bad]Section", "k", "v"));
    EXPECT_FALSE(ini.SetString("Bad\nSection", "k", "v"));
    EXPECT_FALSE(ini.SetString("Network", "Key", std::string("nul\0inside", 10)));
    EXPECT_EQ(ini.ToString(), before);
}

TEST(IniFileTest, DeletingAKeyRemovesItsDuplicatesToo) {
    IniFile ini;
    ini.Parse(kProfile);
    EXPECT_TRUE(ini.DeleteKey("NETWORK", "dup"));
    EXPECT_EQ(ini.GetString("Network", "Dup", "gone"), "gone");
    EXPECT_FALSE(ini.DeleteKey("Network", "Dup"));
    EXPECT_TRUE(ini.DeleteSection("vendor extras"));
    EXPECT_FALSE(ini.HasSection("Vendor Extras"));
    EXPECT_EQ(ini.ToString().find("Unknown"), std::string::npos);
    EXPECT_NE(ini.ToString().find("; client settings"), std::string::npos);
}

TEST(IniFileTest, ListsSectionsAndKeysOnce) {
    IniFile ini;
    ini.Parse(kProfile);
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Network", "Vendor Extras"}));
    const std::vector<std::string> keys = ini.KeyNames("network");
    EXPECT_EQ(keys.front(), "ServerListenIP");
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Dup"), 1);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "DUP"), 0);
}

TEST(IniFileTest, SavesAtomicallyAndKeepsTheFileMode) {
    TempDir dir;
    const std::filesystem::path file = dir.Path() / "KvClt.dat";
    WriteFile(file, "\xEF\xBB\xBF[Options]\r\nA=1\r\n");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);

    IniFile ini(file);
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.GetInt("options", "a", 0), 1);
    ASSERT_TRUE(ini.SetInt("Options", "B", 2));
    ASSERT_TRUE(ini.Save());

    EXPECT_EQ(ReadFile(file), "\xEF\xBB\xBF[Options]\r\nA=1\r\nB=2\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Only the file itself is left: the temporary was renamed over it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// Saving what the file already holds writes nothing (the same file stays: a rewrite would
// rename a new one over it); a change of one byte, or of the length, is written.
TEST(IniFileTest, SavingUnchangedSettingsLeavesTheFileAlone) {
    TempDir dir;
    const std::filesystem::path file = dir.Path() / "win.ini";
    WriteFile(file, "[SysParam]\nRemPass=1\n");
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    IniFile ini(file);
    ASSERT_TRUE(ini.Load());
    ASSERT_TRUE(ini.Save());
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    struct Case {
        const char* value;
        const char* text;
    };
    for (const Case& c :
         {Case{"2", "[SysParam]\nRemPass=2\n"}, Case{"12", "[SysParam]\nRemPass=12\n"}}) {
        ASSERT_TRUE(ini.SetString("SysParam", "RemPass", c.value));
        ASSERT_TRUE(ini.Save());
        EXPECT_EQ(ReadFile(file), c.text);
    }
}

TEST(IniFileTest, AMissingFileGivesDefaultsAndCanBeCreated) {
    TempDir dir;
    IniFile ini(dir.Path() / "new.ini");
    EXPECT_FALSE(ini.Load());
    EXPECT_EQ(ini.GetString("S", "K", "def"), "def");
    ASSERT_TRUE(ini.SetString("S", "K", "v"));
    ASSERT_TRUE(ini.Save());
    IniFile again(dir.Path() / "new.ini");
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.GetString("s", "k"), "v");

    IniFile nowhere(dir.Path() / "no-such-folder" / "x.ini");
    EXPECT_FALSE(nowhere.Save());
}

TEST(IniFileTest, HostileTextIsParsedWithoutHarm) {
    IniFile ini;
    const char text[] = "[\0]\n=\n[]\nk=v\n[unterminated\n\xFF\xFE=\x80\n";
    ini.Parse(std::string(text, sizeof text - 1));
    EXPECT_EQ(ini.GetString("", "k"), "v");
    EXPECT_EQ(ini.GetString("", "\xFF\xFE"), "\x80");

    // Stray carriage returns at a line end go with it; what is written reads back the same.
    IniFile cr;
    cr.Parse("[S]\r\nk=v\r\r\n\r\r");
    EXPECT_EQ(cr.GetString("S", "k"), "v");
    EXPECT_EQ(cr.ToString(), "[S]\r\nk=v\r\n\r\n");
}

}  // namespace
