#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "config/CSysParam.h"
#include "protocol/MediaSettings.h"
#include "sysparam_fixture.h"

namespace {

using sysparamtest::SysParamWorld;

// ---- role tests ----

struct RoleCase {
    DWORD role;
    DWORD flags;
    DWORD teacherId;
    DWORD assistantId;
    BOOL teacherSide;
    int inCharge;
    BOOL hasTeacherOrAssistant;
};

TEST(SysParamRolesTest, RoleTestsFollowMyRecordAndTheKnownMembers) {
    const RoleCase cases[] = {
        {kRoleTeacher, 0, 0, 0, 1, 0, 0},
        {kRoleAssistant, kUserFlagInCharge, 0, 9, 1, 0x1000, 1},
        {kRoleStudent, 0, 5, 0, 0, 0, 1},
        {kRoleStudent, kUserFlagInCharge | kUserFlagHandUp, 5, 9, 0, 0x1000, 1},
        {0, 0xFFFFFFFF, 0, 0, 0, 0x1000, 0},
        {4, 0, 0, 0, 0, 0, 0},
        {kRoleTeacher, 0xFFFFEFFF, 1, 0, 1, 0, 1},
    };
    SysParamWorld world;
    for (const RoleCase& c : cases) {
        CSysParam p;
        p.m_Me.role = c.role;
        p.m_Me.flags = c.flags;
        p.m_Teacher.id = c.teacherId;
        p.m_Assistant.id = c.assistantId;
        EXPECT_EQ(p.IsTeacherSide(), c.teacherSide) << c.role;
        EXPECT_EQ(p.IsInCharge(), c.inCharge) << std::hex << c.flags;
        EXPECT_EQ(p.HasTeacherOrAssistant(), c.hasTeacherOrAssistant);
    }
}

TEST(SysParamTest, InitialValuesBeforeAnyFileIsRead) {
    SysParamWorld world;
    CSysParam p;
    EXPECT_EQ(p.m_nVideoLayout, -1);
    EXPECT_EQ(p.m_bQuorvin, 1);
    EXPECT_EQ(p.m_nPrintRate, 1);
    EXPECT_EQ(p.m_nMaxVocChannel, 8);
    EXPECT_EQ(p.m_szMulticastBindIP, "0.0.0.0");
    EXPECT_EQ(p.m_nUploadLimitMB, 20);
    EXPECT_EQ(p.m_nWaveFormat, 0x10000000);
    EXPECT_EQ(p.m_bSendScrBlockByBlock, 1);
    EXPECT_EQ(p.m_nShareUser, -1);
    EXPECT_EQ(p.m_nTutorUser, -1);
    EXPECT_EQ(p.m_bSpeakMode, 1);
    EXPECT_EQ(p.m_crMeterColor1, 51300u);
    EXPECT_EQ(p.m_crMeterColor2, 65280u);
    EXPECT_EQ(p.m_bFloatOtherVideo, 1);
    EXPECT_EQ(p.m_nEnterClassroom, -1);
    EXPECT_EQ(p.m_bShowInfo, 1);
    EXPECT_EQ(p.m_bRemPass, 1);
    EXPECT_EQ(p.m_Me.id, 0u);
    EXPECT_EQ(p.m_szProgramDir, world.ProgramDir().string() + "/");
    EXPECT_EQ(p.m_Presets[0].videoWidth, 0);  // zeroed until InitSpeedPresets
}

TEST(SysParamTest, MakeFullPathResolvesUnderTheProgramFolder) {
    SysParamWorld world;
    CSysParam p;
    const std::string prog = world.ProgramDir().string() + "/";
    const struct {
        std::string name;
        std::string full;
    } cases[] = {
        {"", ""},
        {"C:\\Sounds\\a.wav", "C:\\Sounds\\a.wav"},
        {"/abs/Path/", "/abs/Path/"},
        {"Sound\\", prog + "Sound"},
        {"Sound\\Hand Up.WAV", prog + "Sound/Hand Up.WAV"},
        {"Course", prog + "Course"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p.MakeFullPath(c.name), c.full) << c.name;
    }
}

// ---- event sounds ----

TEST(SysParamSoundTest, PlaysOnlyAnExistingFileWithItsFlagSet) {
    SysParamWorld world;
    CSysParam p;
    const std::filesystem::path wav = world.ProgramDir() / "Sound" / "msg.wav";
    testfs::WriteFile(wav, "RIFF");
    for (EVENT_SOUND& s : p.m_Sounds)
        s = {wav.string(), 1};
    p.m_Sounds[kSoundRequest].play = 0;
    p.m_Sounds[kSoundStartClass].path = (world.ProgramDir() / "Sound" / "none.wav").string();
    p.m_Sounds[kSoundHandUp].path = (world.ProgramDir() / "Sound").string();  // a folder

    // Without a player: whether it would play.
    EXPECT_TRUE(p.PlayEventSound(kSoundMessage, 0));
    EXPECT_FALSE(p.PlayEventSound(kSoundRequest, 1));
    EXPECT_FALSE(p.PlayEventSound(kSoundStartClass, 0));
    EXPECT_FALSE(p.PlayEventSound(kSoundHandUp, 0));
    EXPECT_FALSE(p.PlayEventSound(6, 0));
    EXPECT_FALSE(p.PlayEventSound(0xFFFFFFFF, 0));

    std::vector<std::pair<std::string, bool>> played;
    p.SetSoundPlayer(
        [&](const std::string& path, bool repeat) { played.emplace_back(path, repeat); });
    EXPECT_TRUE(p.PlayEventSound(kSoundAskForTalk, 1));
    EXPECT_TRUE(p.PlayEventSound(kSoundMessage, 0));
    EXPECT_FALSE(p.PlayEventSound(kSoundRequest, 1));
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0], std::make_pair(wav.string(), true));
    EXPECT_EQ(played[1], std::make_pair(wav.string(), false));
}

// ---- presets and media settings ----

// The data object's media values, to compare and print whole.
struct MediaValues {
    int videoStyle;
    SizeValue video;
    int videoQuality;
    int videoFps;
    int videoBandwidth;
    int voiceStyle;
    int imageStyle;
    int imageQuality;
    int imageFps;
    int screenBandwidth;
    bool operator==(const MediaValues&) const = default;
};

MediaValues MediaValuesOf(const CSysParam& p) {
    return MediaValues{p.m_nVideoCompressionStyle,
                       p.m_szVideo,
                       p.m_nVideoQuality,
                       p.m_nVideoFPS,
                       p.m_nVideoBandWidth,
                       p.m_nVoiceCompressStyle,
                       p.m_nImageCompressionStyle,
                       p.m_nImageQuality,
                       p.m_nImageFPS,
                       p.m_nScrBandWidth};
}

void PrintTo(const MediaValues& v, std::ostream* os) {
    *os << "{video style " << v.videoStyle << " " << v.video.cx << "x" << v.video.cy << " quality "
        << v.videoQuality << " fps " << v.videoFps << " bandwidth " << v.videoBandwidth
        << ", voice style " << v.voiceStyle << ", image style " << v.imageStyle << " quality "
        << v.imageQuality << " fps " << v.imageFps << ", screen bandwidth " << v.screenBandwidth
        << "}";
}

TEST(SysParamMediaTest, PresetsCopyTheirElevenValues) {
    SysParamWorld world;
    CSysParam p;
    p.InitSpeedPresets();
    EXPECT_STREQ(p.m_Presets[0].name, "<56K");
    ASSERT_TRUE(p.SetVideoParams(3));
    EXPECT_EQ(MediaValuesOf(p), (MediaValues{1, {176, 144}, 70, 15, 256, 1, 0, 45, 4, 256}));
    ASSERT_TRUE(p.SetVideoParams(6));
    EXPECT_EQ(p.m_nVideoQuality, 100);
    EXPECT_EQ(p.m_nScrBandWidth, 768);

    const MEDIA_SETTINGS before = p.CurrentMediaSettings();
    EXPECT_FALSE(p.SetVideoParams(7));
    EXPECT_FALSE(p.SetVideoParams(-1));
    EXPECT_EQ(p.CurrentMediaSettings(), before);
}

TEST(SysParamMediaTest, EveryPresetIsWithinTheSettingsRanges) {
    for (const NET_SPEED_PRESET& preset : MakeNetSpeedPresets()) {
        MEDIA_SETTINGS s;
        s.videoCompressionStyle = static_cast<BYTE>(preset.videoCompressionStyle);
        s.videoWidth = static_cast<WORD>(preset.videoWidth);
        s.videoHeight = static_cast<WORD>(preset.videoHeight);
        s.videoQuality = static_cast<BYTE>(preset.videoQuality);
        s.videoFPS = static_cast<BYTE>(preset.videoFPS);
        s.videoBandWidth = static_cast<WORD>(preset.videoBandWidth);
        s.voiceCompressStyle = static_cast<BYTE>(preset.voiceCompressStyle);
        s.imageCompressionStyle = static_cast<BYTE>(preset.imageCompressionStyle);
        s.imageQuality = static_cast<BYTE>(preset.imageQuality);
        s.imageFPS = static_cast<BYTE>(preset.imageFPS);
        s.scrBandWidth = static_cast<WORD>(preset.scrBandWidth);
        EXPECT_EQ(ClampMediaSettings(s), s);
    }
}

TEST(SysParamMediaTest, RecordRoundTripsByteExact) {
    MEDIA_SETTINGS s;
    s.videoCompressionStyle = 1;
    s.videoWidth = 320;
    s.videoHeight = 240;
    s.videoQuality = 80;
    s.videoFPS = 25;
    s.videoBandWidth = 512;
    s.voiceCompressStyle = 2;
    s.imageCompressionStyle = 1;
    s.imageQuality = 45;
    s.imageFPS = 6;
    s.scrBandWidth = 0x0200;  // 512
    const std::array<BYTE, 15> bytes = MediaSettingsBytes(s);
    const std::array<BYTE, 15> expected = {1,    0x40, 0x01, 0xF0, 0x00, 80,   25,  0x00,
                                           0x02, 2,    1,    45,   6,    0x00, 0x02};
    EXPECT_EQ(bytes, expected);
    MEDIA_SETTINGS back;
    ASSERT_TRUE(ReadMediaSettings(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back, s);

    SysParamWorld world;
    CSysParam p;
    ASSERT_TRUE(p.ReadMediaParams(bytes.data(), bytes.size()));
    EXPECT_EQ(p.CurrentMediaSettings(), s);
}

TEST(SysParamMediaTest, ShortRecordIsRefusedAndChangesNothing) {
    SysParamWorld world;
    CSysParam p;
    p.InitSpeedPresets();
    p.SetVideoParams(2);
    const MEDIA_SETTINGS before = p.CurrentMediaSettings();
    const std::array<BYTE, 15> bytes{};
    EXPECT_FALSE(p.ReadMediaParams(bytes.data(), 14));
    EXPECT_FALSE(p.ReadMediaParams(nullptr, 15));
    EXPECT_EQ(p.CurrentMediaSettings(), before);

    ByteReader reader(bytes.data(), 10);
    MEDIA_SETTINGS out;
    out.videoQuality = 77;
    EXPECT_FALSE(ReadMediaSettings(reader, &out));
    EXPECT_FALSE(reader.Ok());
    EXPECT_EQ(out.videoQuality, 77);
}

TEST(SysParamMediaTest, ValuesFromTheNetworkAreBroughtIntoTheSettingsRanges) {
    MEDIA_SETTINGS hostile;
    hostile.videoCompressionStyle = 200;
    hostile.videoWidth = 65535;
    hostile.videoHeight = 65535;
    hostile.videoQuality = 0;
    hostile.videoFPS = 255;
    hostile.videoBandWidth = 1000;
    hostile.voiceCompressStyle = 5;
    hostile.imageCompressionStyle = 2;
    hostile.imageQuality = 255;
    hostile.imageFPS = 0;
    hostile.scrBandWidth = 2048;
    SysParamWorld world;
    CSysParam p;
    p.ReadMediaParams(hostile);
    EXPECT_EQ(MediaValuesOf(p), (MediaValues{0, {176, 144}, 1, 30, 0, 0, 0, 100, 1, 2048}));

    // Each offered size keeps its own height; a known width with a wrong height is mended.
    const struct {
        int width, height, outWidth, outHeight;
    } sizes[] = {{160, 120, 160, 120}, {176, 144, 176, 144}, {320, 999, 320, 240},
                 {352, 288, 352, 288}, {640, 480, 640, 480}, {200, 150, 176, 144}};
    for (const auto& c : sizes) {
        MEDIA_SETTINGS s;
        s.videoWidth = static_cast<WORD>(c.width);
        s.videoHeight = static_cast<WORD>(c.height);
        const MEDIA_SETTINGS clamped = ClampMediaSettings(s);
        EXPECT_EQ(clamped.videoWidth, c.outWidth);
        EXPECT_EQ(clamped.videoHeight, c.outHeight);
    }
}

TEST(SysParamMediaTest, RemoteSettingsAreSavedAtTheNextSave) {
    SysParamWorld world;
    world.WriteConfig("");
    std::unique_ptr<CSysParam> p = world.Load();
    p->InitSpeedPresets();
    p->SetVideoParams(5);
    p->SaveConfig();
    const IniFile saved = world.ReadConfigIni();
    EXPECT_EQ(saved.GetInt("Format", "VideoWidth", 0), 320);
    EXPECT_EQ(saved.GetInt("Format", "VideoFPS", 0), 25);
    EXPECT_EQ(saved.GetInt("Format", "ScrBandWidth", 0), 512);
}

// ---- the program's object ----

TEST(SysParamTest, GlobalObjectCanBeReplacedForTests) {
    SysParamWorld world;
    auto mine = std::make_unique<CSysParam>();
    CSysParam* raw = mine.get();
    ResetSysParamForTesting(std::move(mine));
    EXPECT_EQ(&SysParam(), raw);
    SysParam().m_nPrintRate = 3;
    ResetSysParamForTesting();  // a fresh object with the defaults
    EXPECT_EQ(SysParam().m_nPrintRate, 1);
    ResetSysParamForTesting();
}

TEST(SysParamTest, InitialiseReadsTheFileAndFillsThePresets) {
    SysParamWorld world;
    world.WriteConfig("[Format]\nVideoFPS=7\n");
    CSysParam p;
    p.SetScreenWidthForSkin(1024);
    p.Initialise();
    EXPECT_EQ(p.m_nVideoFPS, 7);
    EXPECT_EQ(p.m_Presets[6].videoBandWidth, 768);
}

}  // namespace
