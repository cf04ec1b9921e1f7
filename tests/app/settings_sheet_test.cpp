// The system setting sheet: every control of its pages reaches its key in the configuration
// file or the member's profile, the pages' conversions and refusals, what a cancelled sheet
// leaves, the pages each role sees, and the password change with its 161-byte message.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/CDlgPPClass.h"
#include "app/CPAssiManager.h"
#include "app/CPPAttrib.h"
#include "app/CPPDevice.h"
#include "app/CPPFormat.h"
#include "app/CPPSound.h"
#include "app/CPSConfig.h"
#include "base/FixedText.h"
#include "config/BandwidthPresets.h"
#include "config/CSysParam.h"
#include "config/ClientConfig.h"
#include "config/SystemSettings.h"
#include "platform/DialogService.h"
#include "platform/IniFile.h"
#include "platform/ScriptedDialogService.h"
#include "protocol/PasswordChange.h"
#include "protocol/UserRecord.h"

namespace {

SheetOptions Options(DWORD role, std::vector<std::string> cameras = {"cam0"}) {
    SheetOptions o;
    o.role = role;
    o.teacherSide = role == kRoleTeacher || role == kRoleAssistant;
    o.devices.captureDrivers = std::move(cameras);
    o.devices.playDevices = {"Speakers", "Headset"};
    o.devices.recordDevices = {"Microphone"};
    return o;
}

// A data object with the defaults of the file and a known member.
struct Settings {
    Settings() {
        IniFile empty;
        ClientConfig::LoadFrom(param, empty);
        param.m_Me.role = kRoleTeacher;
        SetFixedText(param.m_Me.loginName, "Teacher");
    }
    CSysParam param;
};

// The file and the profile as they are written after the sheet.
struct Written {
    IniFile config;
    IniFile profile;
};

Written Save(CSysParam& p) {
    Written w;
    ClientConfig::SaveTo(p, w.config);
    p.UserProfile::SaveTo(w.profile, p.m_szProgramDir);
    return w;
}

void Show(CPSConfig& sheet, const char* caption) {
    for (int i = 0; i < sheet.Tabs()->count(); ++i)
        if (sheet.Tabs()->tabText(i) == caption) sheet.Tabs()->setCurrentIndex(i);
}

class SettingsSheetTest : public ::testing::Test {
  protected:
    ScriptedDialogService dialogs;
    ScopedDialogService use{&dialogs};
};

// One control: how the page is set, the file (config or profile), section, key and value.
struct ControlCase {
    const char* name;
    const char* page;
    std::function<void(CPSConfig&)> set;
    bool profile;
    const char* section;
    const char* key;
    std::string value;
};

TEST_F(SettingsSheetTest, EveryControlReachesItsKey) {
    const std::vector<ControlCase> cases = {
        {"video size", "Compress",
         [](CPSConfig& s) { s.FormatPage()->VideoSize()->setCurrentIndex(4); }, false, "Format",
         "VideoWidth", "640"},
        {"video quality", "Compress",
         [](CPSConfig& s) { s.FormatPage()->VideoQuality()->setValue(77); }, false, "Format",
         "VideoQuality", "77"},
        {"video fps", "Compress", [](CPSConfig& s) { s.FormatPage()->VideoFps()->setValue(12); },
         false, "Format", "VideoFPS", "12"},
        {"video bandwidth", "Compress",
         [](CPSConfig& s) { s.FormatPage()->VideoBandwidth()->setCurrentIndex(5); }, false,
         "Format", "VideoBandWidth", "512"},
        {"key frame + 1", "Compress",
         [](CPSConfig& s) { s.FormatPage()->KeyFrame()->setValue(99); }, false, "Format",
         "KeyFrameNum", "100"},
        {"screen coder", "Compress",
         [](CPSConfig& s) { s.FormatPage()->ScreenCompressor()->setCurrentIndex(0); }, false,
         "Format", "ImageCompressionStyle", "0"},
        {"screen bandwidth", "Compress",
         [](CPSConfig& s) { s.FormatPage()->ScreenBandwidth()->setCurrentIndex(8); }, false,
         "Format", "ScrBandWidth", "2048"},
        {"screen quality", "Compress",
         [](CPSConfig& s) { s.FormatPage()->ScreenQuality()->setValue(33); }, false, "Format",
         "ImageQuality", "33"},
        {"screen fps", "Compress", [](CPSConfig& s) { s.FormatPage()->ScreenFps()->setValue(25); },
         false, "Format", "ImageFPS", "25"},
        {"block by block", "Compress",
         [](CPSConfig& s) { s.FormatPage()->BlockByBlock()->setChecked(false); }, false, "Option",
         "SendScrBlockByBlock", "0"},
        {"speed first", "Compress",
         [](CPSConfig& s) { s.FormatPage()->SpeedFirst()->setChecked(false); }, false, "Option",
         "FastCapScr", "0"},
        {"voice coder", "Compress",
         [](CPSConfig& s) { s.FormatPage()->VoiceCompressor()->setCurrentIndex(3); }, false,
         "Format", "VoiceCompressStyle", "3"},
        {"delay / 30", "Compress", [](CPSConfig& s) { s.FormatPage()->Delay()->setValue(250); },
         false, "Format", "VocPlayTempPack", "8"},
        {"compress buffer (hidden)", "Compress",
         [](CPSConfig& s) { s.FormatPage()->CompressBuffer()->setValue(9); }, false, "Format",
         "CompressBufSize", "9"},
        {"print rate (hidden)", "Compress",
         [](CPSConfig& s) { s.FormatPage()->PrintRate()->setCurrentIndex(2); }, false, "Format",
         "PrintRate", "2"},
        {"camera", "Multimedia device",
         [](CPSConfig& s) { s.DevicePage()->Driver()->setCurrentIndex(1); }, false, "Format",
         "VideoDriver", "1"},
        {"play device", "Multimedia device",
         [](CPSConfig& s) { s.DevicePage()->PlayDevice()->setCurrentIndex(2); }, false, "Format",
         "WavePlayDevice", "2"},
        {"record device", "Multimedia device",
         [](CPSConfig& s) { s.DevicePage()->RecordDevice()->setCurrentIndex(1); }, false, "Format",
         "WaveRecordDevice", "1"},
        {"image limited", "Classroom setting",
         [](CPSConfig& s) { s.ClassPage()->ImageLimited()->setChecked(false); }, true, "Format",
         "PasteBmpLimit", "0"},
        {"paste size", "Classroom setting",
         [](CPSConfig& s) {
             s.ClassPage()->PasteWidth()->setText("400");
             s.ClassPage()->PasteHeight()->setText("300");
         },
         true, "Format", "SizePasteBmp", "400 300"},
        {"proportional", "Classroom setting",
         [](CPSConfig& s) { s.ClassPage()->Proportional()->setChecked(true); }, true, "Format",
         "PasteBmpScale", "1"},
        {"kick-out time", "Classroom setting",
         [](CPSConfig& s) { s.ClassPage()->KickoutTime()->setText("45"); }, true, "Format",
         "KickoutTime", "45"},
        {"kick-out score (hidden)", "Classroom setting",
         [](CPSConfig& s) { s.ClassPage()->KickoutScore()->setText("7"); }, true, "Score",
         "Kickout", "7"},
        {"send speed × 1024", "Classroom setting",
         [](CPSConfig& s) { s.ClassPage()->SendSpeed()->setText("64"); }, false, "Network",
         "FileSendSpeed", "65536"},
        {"multicast", "Classroom setting",
         [](CPSConfig& s) { s.ClassPage()->Multicast()->setChecked(true); }, false, "Network",
         "DistributeByMulti", "1"},
        {"show info", "Classroom setting",
         [](CPSConfig& s) { s.ClassPage()->ShowInfo()->setChecked(true); }, false, "Option",
         "ShowInfo", "1"},
        {"loop", "Classroom setting",
         [](CPSConfig& s) { s.ClassPage()->PlayLoop()->setChecked(true); }, false, "Option",
         "PlayLoop", "1"},
        {"show volume", "Classroom setting",
         [](CPSConfig& s) { s.ClassPage()->ShowVolume()->setChecked(false); }, false, "Format",
         "ShowVolumn", "0"},
        {"float video", "Classroom setting",
         [](CPSConfig& s) { s.ClassPage()->FloatVideo()->setChecked(false); }, false, "Option",
         "FloatOtherVideo", "0"},
        {"second monitor", "Classroom setting",
         [](CPSConfig& s) { s.ClassPage()->SecondMonitor()->setChecked(true); }, false, "Display",
         "MonitorIndex", "2"},
        {"cycling", "Classroom setting",
         [](CPSConfig& s) { s.ClassPage()->CycleTime()->setText("60"); }, false, "Option",
         "AutoRoundMonTime", "60"},
        {"stop video ticked is kept", "Classroom setting",
         [](CPSConfig& s) { s.ClassPage()->StopVideo()->setChecked(true); }, true, "Format",
         "ScreenNOVideo", "1"},
        {"stop video cleared is kept", "Classroom setting",
         [](CPSConfig& s) { s.ClassPage()->StopVideo()->setChecked(false); }, true, "Format",
         "ScreenNOVideo", "0"},
        {"sound path", "Sound",
         [](CPSConfig& s) { s.SoundPage()->Path(4)->setText("/snd/start.wav"); }, false, "Sound",
         "StartClass", "/snd/start.wav"},
        {"sound play", "Sound", [](CPSConfig& s) { s.SoundPage()->Play(0)->setChecked(false); },
         false, "Sound", "PlayRcvHandup", "0"},
        {"auto power", "Assistant mangager",
         [](CPSConfig& s) { s.AssistantPage()->Power(3)->setChecked(true); }, true, "Format",
         "AutoAuthoizeRunCourse", "1"},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        SystemSettings values = SystemSettings::From(s.param);
        CPSConfig sheet(values, Options(kRoleTeacher, {"cam0", "cam1"}));
        Show(sheet, c.page);
        c.set(sheet);
        sheet.OnOK();
        ASSERT_EQ(sheet.result(), QDialog::Accepted);
        values.ApplyTo(s.param);
        const Written w = Save(s.param);
        const IniFile& file = c.profile ? w.profile : w.config;
        EXPECT_EQ(file.GetString(c.section, c.key, "?"), c.value);
    }
}

TEST_F(SettingsSheetTest, BandwidthChoicesAndPresets) {
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(BandwidthToIndex(IndexToBandwidth(i)), i);
    EXPECT_EQ(IndexToBandwidth(3), 256);
    EXPECT_EQ(BandwidthToIndex(1536), 0);
    EXPECT_EQ(IndexToBandwidth(9), 0);
    EXPECT_EQ(IndexToBandwidth(-1), 0);
}

TEST_F(SettingsSheetTest, A256KbpsChoiceFillsTheVideoValuesWhenVideoConfigIsSet) {
    Settings s;
    s.param.m_bVideoConfig = 1;
    s.param.m_nVideoQuality = 80;
    s.param.m_nKeyFrameNum = 50;
    SystemSettings values = SystemSettings::From(s.param);
    CPSConfig sheet(values, Options(kRoleTeacher));
    CPPFormat* page = sheet.FormatPage();
    page->VideoBandwidth()->setCurrentIndex(3);
    emit page->VideoBandwidth()->activated(3);
    EXPECT_EQ(page->VideoQuality()->value(), 10);
    EXPECT_EQ(page->VideoFps()->value(), 15);
    EXPECT_EQ(page->VideoSize()->currentIndex(), 1);
    EXPECT_EQ(page->KeyFrame()->value(), 0);
    EXPECT_EQ(page->KeyFrameLabel()->text(), "0Pack");
    sheet.OnOK();
    EXPECT_EQ(values.keyFrameNum, 1);
    EXPECT_EQ(values.videoBandWidth, 256);
    EXPECT_EQ(values.videoSize, (SizeValue{176, 144}));
}

TEST_F(SettingsSheetTest, NoLimitKeepsTheVideoValuesAndStoresZero) {
    Settings s;
    s.param.m_bVideoConfig = 1;
    s.param.m_nVideoQuality = 80;
    s.param.m_nVideoBandWidth = 512;
    SystemSettings values = SystemSettings::From(s.param);
    CPSConfig sheet(values, Options(kRoleTeacher));
    CPPFormat* page = sheet.FormatPage();
    EXPECT_EQ(page->VideoBandwidth()->currentIndex(), 5);
    page->VideoBandwidth()->setCurrentIndex(0);
    emit page->VideoBandwidth()->activated(0);
    EXPECT_EQ(page->VideoQuality()->value(), 80);
    sheet.OnOK();
    EXPECT_EQ(values.videoBandWidth, 0);
    EXPECT_EQ(values.videoQuality, 80);
}

TEST_F(SettingsSheetTest, AnUnknownWidthShowsQcifAndOkStoresIt) {
    Settings s;
    s.param.m_szVideo = {200, 150};
    SystemSettings values = SystemSettings::From(s.param);
    CPSConfig sheet(values, Options(kRoleTeacher));
    EXPECT_EQ(sheet.FormatPage()->VideoSize()->currentText(), "176 x 144");
    sheet.OnOK();
    EXPECT_EQ(values.videoSize, (SizeValue{176, 144}));
}

TEST_F(SettingsSheetTest, ValuesFromTheFileOutsideTheRangesAreBroughtIn) {
    Settings s;
    s.param.m_nVideoQuality = 500;
    s.param.m_nImageFPS = -3;
    s.param.m_nCompressBufSize = 99;
    s.param.m_nVoiceCompressStyle = 17;
    s.param.m_nPrintRate = 8;
    s.param.m_nFileSendSpeed = 5;
    s.param.m_nAutoRoundMonTime = 0;
    s.param.m_nVideoDriver = 9;
    s.param.m_nWavePlayDevice = 40;
    SystemSettings values = SystemSettings::From(s.param);
    CPSConfig sheet(values, Options(kRoleTeacher));
    Show(sheet, "Multimedia device");
    Show(sheet, "Classroom setting");
    sheet.OnOK();
    ASSERT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(values.videoQuality, 100);
    EXPECT_EQ(values.imageFPS, 1);
    EXPECT_EQ(values.compressBufSize, 10);
    EXPECT_EQ(values.voiceCompressStyle, 0);
    EXPECT_EQ(values.printRate, 0);
    EXPECT_EQ(values.fileSendSpeed, 20 * 1024);
    EXPECT_EQ(values.autoRoundMonTime, 1);
    EXPECT_EQ(values.videoDriver, 0);
    EXPECT_EQ(values.wavePlayDevice, 0);
}

TEST_F(SettingsSheetTest, OutOfRangeFieldsKeepTheSheetOpenWithTheFieldFocused) {
    struct Case {
        const char* value;
        bool speed;
    };
    for (const Case& c : {Case{"10", true}, Case{"100001", true}, Case{"0", false},
                          Case{"61", false}, Case{"abc", false}}) {
        SCOPED_TRACE(c.value);
        dialogs.Clear();
        Settings s;
        SystemSettings values = SystemSettings::From(s.param);
        const SystemSettings before = values;
        CPSConfig sheet(values, Options(kRoleTeacher));
        sheet.show();
        Show(sheet, "Classroom setting");
        QLineEdit* field =
            c.speed ? sheet.ClassPage()->SendSpeed() : sheet.ClassPage()->CycleTime();
        field->setText(c.value);
        sheet.ClassPage()->PlayLoop()->setChecked(true);
        // Leaving the page is refused as well.
        Show(sheet, "Sound");
        EXPECT_EQ(sheet.Tabs()->currentWidget(), sheet.ClassPage());
        sheet.OnOK();
        EXPECT_NE(sheet.result(), QDialog::Accepted);
        EXPECT_EQ(sheet.focusWidget(), field);
        ASSERT_EQ(dialogs.MessageBoxes().size(), 2u);
        EXPECT_EQ(values.fileSendSpeed, before.fileSendSpeed);
        EXPECT_EQ(values.playLoop, before.playLoop);
        // Mended, it goes through.
        field->setText(c.speed ? "64" : "7");
        sheet.OnOK();
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
    }
}

TEST_F(SettingsSheetTest, BandwidthText) {
    EXPECT_EQ(CDlgPPClass::BandwidthText(1536), "1.50Mbps");
    EXPECT_EQ(CDlgPPClass::BandwidthText(512), "512Kbps");
    EXPECT_EQ(CDlgPPClass::BandwidthText(0), "No limited");
    Settings s;
    s.param.m_nServerBandwidth = 1536;
    SystemSettings values = SystemSettings::From(s.param);
    CPSConfig sheet(values, Options(kRoleStudent));
    Show(sheet, "Classroom setting");
    EXPECT_EQ(sheet.ClassPage()->Bandwidth()->text(), "1.50Mbps");
}

TEST_F(SettingsSheetTest, AStudentSeesKickOutSpeedAndMulticastGreyed) {
    for (DWORD role : {kRoleStudent, kRoleTeacher, kRoleAssistant}) {
        Settings s;
        SystemSettings values = SystemSettings::From(s.param);
        CPSConfig sheet(values, Options(role));
        CDlgPPClass* page = sheet.ClassPage();
        const bool on = role != kRoleStudent;
        EXPECT_EQ(page->KickoutTime()->isEnabled(), on);
        EXPECT_EQ(page->KickoutGroup()->isEnabled(), on);
        EXPECT_EQ(page->SendSpeed()->isEnabled(), on);
        EXPECT_EQ(page->Multicast()->isEnabled(), on);
        EXPECT_TRUE(page->ShowInfo()->isEnabled());
    }
}

TEST_F(SettingsSheetTest, TheAssistantPageIsTheTeachersOnly) {
    for (const auto& [role, pages] : std::vector<std::pair<DWORD, int>>{
             {kRoleTeacher, 6}, {kRoleStudent, 5}, {kRoleAssistant, 5}}) {
        SystemSettings values;
        CPSConfig sheet(values, Options(role));
        EXPECT_EQ(sheet.PageCount(), pages);
        EXPECT_EQ(sheet.AssistantPage() != nullptr, role == kRoleTeacher);
        EXPECT_EQ(sheet.Tabs()->tabText(0), "Compress");
        EXPECT_EQ(sheet.Tabs()->tabText(pages - 1), "Personal attribute");
    }
}

TEST_F(SettingsSheetTest, UncheckingImageLimitedGreysTheSizeAtOnce) {
    Settings s;
    SystemSettings values = SystemSettings::From(s.param);
    CPSConfig sheet(values, Options(kRoleTeacher));
    Show(sheet, "Classroom setting");
    sheet.ClassPage()->ImageLimited()->setChecked(false);
    EXPECT_FALSE(sheet.ClassPage()->PasteWidth()->isEnabled());
    EXPECT_FALSE(sheet.ClassPage()->Proportional()->isEnabled());
}

TEST_F(SettingsSheetTest, CancelChangesNothingEvenAfterPagesWereLeft) {
    Settings s;
    s.param.m_crWBColor = 0x00FFFFFF;
    const Written before = Save(s.param);
    SystemSettings values = SystemSettings::From(s.param);
    {
        CPSConfig sheet(values, Options(kRoleTeacher));
        sheet.FormatPage()->VideoFps()->setValue(3);
        Show(sheet, "Classroom setting");
        dialogs.QueueColour(0x000000FF);
        sheet.ClassPage()->SelectColour()->click();
        sheet.ClassPage()->ShowInfo()->setChecked(!s.param.m_bShowInfo);
        Show(sheet, "Sound");
        sheet.SoundPage()->Path(0)->setText("/elsewhere.wav");
        Show(sheet, "Compress");
        sheet.reject();
    }
    // The opener applies the copy only on OK: nothing of it reached the object.
    const Written after = Save(s.param);
    EXPECT_EQ(after.config.GetString("Format", "VideoFPS", "?"),
              before.config.GetString("Format", "VideoFPS", "?"));
    EXPECT_EQ(after.profile.GetString("Format", "WBColor", "?"), "16777215");
    EXPECT_EQ(after.config.GetString("Sound", "RcvHandup", "?"),
              before.config.GetString("Sound", "RcvHandup", "?"));
}

TEST_F(SettingsSheetTest, SoundPathsLongerThanTheBufferAreRefusedNotCut) {
    Settings s;
    SystemSettings values = SystemSettings::From(s.param);
    const std::string old = values.sounds[1].path;
    CPSConfig sheet(values, Options(kRoleTeacher));
    sheet.show();
    Show(sheet, "Sound");
    const QString tooLong = "/" + QString(259, QChar('a'));
    dialogs.QueueFiles({tooLong});
    sheet.SoundPage()->BrowseButton(1)->click();
    EXPECT_EQ(QString::fromStdString(old), sheet.SoundPage()->Path(1)->text());
    ASSERT_EQ(dialogs.FileDialogs().size(), 1u);
    const QString fits = "/" + QString(258, QChar('b'));
    dialogs.QueueFiles({fits});
    sheet.SoundPage()->BrowseButton(1)->click();
    EXPECT_EQ(sheet.SoundPage()->Path(1)->text(), fits);
    sheet.SoundPage()->Path(4)->setText(tooLong);
    sheet.OnOK();
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(sheet.focusWidget(), sheet.SoundPage()->Path(4));
    sheet.SoundPage()->Path(4)->setText("/ok.wav");
    sheet.OnOK();
    ASSERT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(values.sounds[1].path, fits.toStdString());
}

TEST_F(SettingsSheetTest, NoCameraDisablesTheVideoDeviceControls) {
    SystemSettings values;
    values.videoDriver = -2;
    CPSConfig sheet(values, Options(kRoleStudent, {}));
    Show(sheet, "Multimedia device");
    EXPECT_FALSE(sheet.DevicePage()->Driver()->isEnabled());
    EXPECT_FALSE(sheet.DevicePage()->SourceButton()->isEnabled());
    EXPECT_FALSE(sheet.DevicePage()->FormatButton()->isEnabled());
    EXPECT_EQ(sheet.DevicePage()->PlayDevice()->itemText(0), "Default device");
    EXPECT_EQ(sheet.DevicePage()->PlayDevice()->itemText(2), "Headset");
    sheet.OnOK();
    EXPECT_EQ(values.videoDriver, 0);
}

// ---- password ----

USER_RECORD Me() {
    USER_RECORD me;
    me.id = 0x11223344;
    SetFixedText(me.loginName, "s1");
    SetFixedText(me.displayName, "Stu One");
    SetFixedText(me.password, "Secret");
    SetFixedText(me.extraText, "x");
    me.role = kRoleStudent;
    me.serverByte = 7;
    return me;
}

TEST(PasswordChangeMessage, Golden161Bytes) {
    const std::vector<BYTE> m = BuildPasswordChange(Me(), "n3w");
    ASSERT_EQ(m.size(), 161u);
    const std::vector<BYTE> head = {0x00, 0x15, 0x21, 0x01, 0x02, 0x01, 0x00, 0x00, 0x00};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), m.begin()));
    std::vector<BYTE> expected(161, 0);
    std::copy(head.begin(), head.end(), expected.begin());
    const BYTE id[] = {0x44, 0x33, 0x22, 0x11};
    std::copy(std::begin(id), std::end(id), expected.begin() + 9);
    auto put = [&](std::size_t at, const char* text) {
        for (std::size_t i = 0; text[i]; ++i)
            expected[at + i] = static_cast<BYTE>(text[i]);
    };
    put(13, "s1");
    put(45, "Stu One");
    put(77, "n3w");
    put(109, "x");
    expected[159] = 2;
    expected[160] = 1;
    EXPECT_EQ(m, expected);
    // A password as long as the field allows is cut, the field stays terminated.
    const std::vector<BYTE> longer = BuildPasswordChange(Me(), std::string(40, 'p'));
    EXPECT_EQ(longer[77 + 30], 'p');
    EXPECT_EQ(longer[77 + 31], 0);
}

class PasswordPageTest : public ::testing::Test {
  protected:
    PasswordPageTest()
        : page(PasswordChanger{[this] { return current; },
                               [this](const std::string& p) {
                                   sentTo.push_back(p);
                                   if (!linkUp) return false;
                                   current = p;
                                   return true;
                               }}) {}

    void Type(const char* old, const char* fresh, const char* confirm) {
        page.OldPassword()->setText(old);
        page.NewPassword()->setText(fresh);
        page.ConfirmPassword()->setText(confirm);
        page.ChangeButton()->click();
    }
    bool Empty() const {
        return page.OldPassword()->text().isEmpty() && page.NewPassword()->text().isEmpty() &&
               page.ConfirmPassword()->text().isEmpty();
    }
    QString LastBox() const { return dialogs.MessageBoxes().back().text; }

    ScriptedDialogService dialogs;
    ScopedDialogService use{&dialogs};
    std::string current = "Secret";
    bool linkUp = true;
    std::vector<std::string> sentTo;
    CPPAttrib page;
};

TEST_F(PasswordPageTest, WrongOldOrUnlikeConfirmSendNothingAndEmptyTheFields) {
    Type("secret", "a", "a");
    EXPECT_EQ(LastBox(), "The old password is not correct!");
    EXPECT_EQ(dialogs.MessageBoxes().back().caption, "Error");
    EXPECT_TRUE(Empty());
    Type("Secret", "abc", "abd");
    EXPECT_EQ(LastBox(), "The confirm password is not correct!");
    EXPECT_TRUE(Empty());
    EXPECT_TRUE(sentTo.empty());
    EXPECT_EQ(current, "Secret");
}

TEST_F(PasswordPageTest, ASecondChangeNeedsTheNewPassword) {
    Type("Secret", "one", "one");
    EXPECT_EQ(LastBox(), "The password has modified!");
    EXPECT_TRUE(Empty());
    Type("Secret", "two", "two");
    EXPECT_EQ(LastBox(), "The old password is not correct!");
    Type("one", "two", "two");
    EXPECT_EQ(LastBox(), "The password has modified!");
    EXPECT_EQ(sentTo, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(current, "two");
}

TEST_F(PasswordPageTest, AChangeThatCouldNotBeSentKeepsTheOldPasswordAndSaysSo) {
    linkUp = false;
    Type("Secret", "one", "one");
    EXPECT_EQ(LastBox(), "The password could not be sent to the server, it is not changed!");
    EXPECT_EQ(current, "Secret");
    EXPECT_TRUE(Empty());
}

TEST_F(PasswordPageTest, FieldsAreMaskedAndTakeAtMost31Characters) {
    for (QLineEdit* e : {page.OldPassword(), page.NewPassword(), page.ConfirmPassword()}) {
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);
        e->clear();
        e->insert(QString(32, QChar('k')));
        EXPECT_EQ(e->text().size(), 31);
    }
}

}  // namespace
