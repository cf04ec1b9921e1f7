// The class-parameter field and the remote-command lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "config/CRemoteCommand.h"
#include "config/ClassParameters.h"
#include "config/RemoteCommandList.h"
#include "platform/IniFile.h"
#include "sysparam_fixture.h"

namespace {

using sysparamtest::ClassValues;
using sysparamtest::ClassValuesOf;
using sysparamtest::SetClassValues;
using Field = std::array<char, ClassParameters::kFieldSize>;

Field FieldOf(std::string_view text) {
    Field field{};
    std::memcpy(field.data(), text.data(), std::min(text.size(), field.size()));
    return field;
}

TEST(ClassParametersTest, FieldRoundTripsEveryValue) {
    const ClassValues values{33, 0, 1, 0, 0x123456, 0xABCDEF, {640, 480}, 9};
    ClassParameters a;
    SetClassValues(a, values);

    Field field;
    field.fill('\x7F');
    EXPECT_EQ(a.FormatClassParams(field.data()), 250);
    const std::string text = "33 1 1 1 1193046 11259375 640 480 9";
    EXPECT_EQ(std::string(field.data()), text);
    for (std::size_t i = text.size(); i < field.size(); ++i)
        ASSERT_EQ(field[i], 0) << i;

    ClassParameters b;
    b.ParseClassParams(field.data());
    EXPECT_EQ(ClassValuesOf(b), values);

    ClassParameters defaults;
    defaults.FormatClassParams(field.data());
    EXPECT_EQ(std::string(field.data()), "20 0 0 0 16744448 16777215 320 240 5");
}

TEST(ClassParametersTest, EmptyFieldChangesNothing) {
    ClassParameters p;
    p.m_nKickoutTime = 7;
    p.m_crWBColor = 0x010203;
    p.ParseClassParams(FieldOf("").data());
    EXPECT_EQ(p.m_nKickoutTime, 7);
    EXPECT_EQ(p.m_crWBColor, 0x010203u);
}

TEST(ClassParametersTest, ZerosAndMissingNumbersTakeTheirRules) {
    for (const char* text : {"0 0 0 0 0 0 0 0 0", "0", "   ", "junk", "0 0 0 x 7 7 7 7 7"}) {
        SCOPED_TRACE(text);
        ClassParameters p;
        p.m_bScreenNoVideo = 0;
        p.m_bPasteBmpScale = 1;
        p.m_bPasteBmpLimit = 0;
        p.ParseClassParams(FieldOf(text).data());
        EXPECT_EQ(ClassValuesOf(p), (ClassValues{5, 1, 0, 1, 0xFF8000, 0xFFFFFF, {320, 240}, 5}));
    }
}

TEST(ClassParametersTest, UnterminatedAndOverlongFieldsStayInBounds) {
    // 250 digits and no terminator: one huge number, clamped; nothing past the field is read.
    std::vector<char> buffer(400, '7');
    std::memset(buffer.data() + 250, '1', 150);
    ClassParameters p;
    p.ParseClassParams(std::span<const char>(buffer.data(), 250));
    EXPECT_EQ(p.m_nKickoutTime, INT_MAX);
    EXPECT_EQ(p.m_nKickoutScore, 5);

    // A longer buffer counts only its first 250 bytes.
    std::string text = "11 0 0 0 1 2 100 200 3";
    text.resize(250, ' ');
    text += " 99 99 99";
    ClassParameters q;
    q.ParseClassParams(std::span<const char>(text.data(), text.size()));
    EXPECT_EQ(q.m_nKickoutTime, 11);
    EXPECT_EQ(q.m_szPasteBmp, (PasteSize{100, 200}));
    EXPECT_EQ(q.m_nKickoutScore, 3);

    // A short one reads as if zero-padded.
    ClassParameters r;
    r.ParseClassParams(std::span<const char>("12 1", 4));
    EXPECT_EQ(r.m_nKickoutTime, 12);
    EXPECT_EQ(r.m_bScreenNoVideo, 0);
    EXPECT_EQ(r.m_nKickoutScore, 5);
}

TEST(ClassParametersTest, PasteSizeFromOutsideIsKeptSane) {
    ClassParameters p;
    p.ParseClassParams(FieldOf("1 0 0 0 1 1 -5 2000000000 1").data());
    EXPECT_EQ(p.m_szPasteBmp, (PasteSize{320, ClassParameters::kMaxPasteDimension}));
    EXPECT_EQ(ClassParameters::SanePasteSize(800, 600), (PasteSize{800, 600}));
}

TEST(RemoteCommandTest, LinesSplitAtTheFirstFourCommas) {
    struct Case {
        const char* line;
        CRemoteCommand expected;
    };
    const std::vector<Case> cases = {
        {"Editor,/usr/bin/gedit,notes.txt,/home/t,3",
         {"Editor", "/usr/bin/gedit", "notes.txt", "/home/t", 3, 0}},
        {"", {}},
        {"OnlyName", {"OnlyName", "", "", "", 0, 0}},
        {"N,F", {"N", "F", "", "", 0, 0}},
        {"N,F,P,D", {"N", "F", "P", "D", 0, 0}},
        {"N,F,P,D,", {"N", "F", "P", "D", 0, 0}},
        // A comma in the parameters of an old line moves the rest one part to the right.
        {"N,F,a,b,D,5", {"N", "F", "a", "b", 0, 0}},
        {"N,F,P,D,70000", {"N", "F", "P", "D", 0, 0}},
        {"N,F,P,D,-1", {"N", "F", "P", "D", 0, 0}},
        // Stored paths from Windows read with "/".
        {"Calc,C:\\Windows\\calc.exe,/s\\x,C:\\Temp,1",
         {"Calc", "C:/Windows/calc.exe", "/s\\x", "C:/Temp", 1, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CRemoteCommand::Parse(c.line), c.expected) << c.line;
    }
}

TEST(RemoteCommandTest, TextsAreCutTo259Bytes) {
    const std::string longName(400, 'n');
    const CRemoteCommand c = CRemoteCommand::Parse(longName + ",f,p,d,2");
    EXPECT_EQ(c.name, std::string(259, 'n'));
    EXPECT_EQ(c.runMode, 2);
    // A cut never splits a character: 258 bytes and a two-byte character.
    const std::string utf8 = std::string(258, 'a') + "\xC3\xA9" + "tail";
    EXPECT_EQ(CRemoteCommand::Parse(utf8).name, std::string(258, 'a'));
    // What is written is what reads back.
    CRemoteCommand longOne{longName, "f", "p", "d", 1, 0};
    EXPECT_EQ(CRemoteCommand::Parse(longOne.Format()).name, std::string(259, 'n'));
}

TEST(RemoteCommandTest, BufferFormFillsTerminatedBuffers) {
    using Buffer = std::array<char, CRemoteCommand::kTextBufferSize + 1>;
    Buffer name, file, parameters, folder;
    for (Buffer* b : {&name, &file, &parameters, &folder})
        b->fill('#');
    int runMode = -1;
    CRemoteCommand::ParseInto(std::string(300, 'n') + ",f%2Cg,,d,4", name.data(), file.data(),
                              parameters.data(), folder.data(), runMode);
    EXPECT_EQ(std::string(name.data()), std::string(259, 'n'));
    EXPECT_EQ(std::string(file.data()), "f,g");
    EXPECT_EQ(std::string(parameters.data()), "");
    EXPECT_EQ(std::string(folder.data()), "d");
    EXPECT_EQ(runMode, 4);
    EXPECT_EQ(name.back(), '#');  // nothing written past the buffer
}

TEST(RemoteCommandTest, CommasAndPercentsSurviveARoundTrip) {
    const std::vector<CRemoteCommand> commands = {
        {"a,b", "/bin/x", "-o a,b,c", "/tmp", 2, 0},
        {",", ",,", "%2C", "%25", 0, 0},
        {"100%", "%", "%2c %%2C %,", "d%2", 65535, 0},
        {"plain", "/usr/bin/prog", "", "", 1, 0},
    };
    for (const auto& c : commands) {
        const std::string line = c.Format();
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 4) << line;
        EXPECT_EQ(CRemoteCommand::Parse(line), c) << line;
    }
    const CRemoteCommand simple{"plain", "/usr/bin/prog", "-a", "/w", 1, 0};
    EXPECT_EQ(simple.Format(), "plain,/usr/bin/prog,-a,/w,1");
    EXPECT_EQ(CRemoteCommand::EscapeText("x,%2C%y"), "x%2C%252C%y");
}

TEST(RemoteCommandListTest, LoadsAtMostTwentyAndSavesWhatItHolds) {
    IniFile ini;
    std::string text = "[REMOTECMD]\nCOUNT=25\n";
    for (int i = 0; i < 25; ++i)
        text += "CMD" + std::to_string(i) + "=c" + std::to_string(i) + ",f,p,d,1\n";
    ini.Parse(text);

    RemoteCommandList list;
    list.Load(ini);
    list.Load(ini);  // a second login leaves each command once
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list[19].name, "c19");
    list.Save(ini);
    EXPECT_EQ(ini.GetInt("REMOTECMD", "COUNT", 0), 20);
    EXPECT_FALSE(ini.HasKey("REMOTECMD", "CMD20"));
    EXPECT_FALSE(ini.HasKey("REMOTECMD", "CMD24"));

    list.RemoveAt(0);
    list.Add(CRemoteCommand{"new,one", "/bin/true", "a,b", "/", 0, 1});
    list.Save(ini);
    RemoteCommandList again;
    again.Load(ini);
    ASSERT_EQ(again.size(), 20u);
    EXPECT_EQ(again[0].name, "c1");
    EXPECT_EQ(again[19], (CRemoteCommand{"new,one", "/bin/true", "a,b", "/", 0, 0}));
}

TEST(RemoteCommandListTest, CountBeyondTheLinesGivesEmptyCommands) {
    IniFile ini;
    ini.Parse("[REMOTECMD]\nCOUNT=2\nCMD0=a,b,c,d,1\n");
    RemoteCommandList list;
    list.Load(ini);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], CRemoteCommand{});
    ini.Parse("[REMOTECMD]\nCOUNT=-4\n");
    list.Load(ini);
    EXPECT_TRUE(list.empty());
}

}  // namespace
