// The settings part of the main frame: the sheet's changes reach the data object and the
// windows only on OK, the password change goes to the server on the main link (and is kept
// only when it went), the volume controls on the mixer, the microphone button, and the sound
// devices the machine's ALSA configuration describes.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <fstream>

#include "app/CDlgPPClass.h"
#include "app/CMainFrame.h"
#include "app/CPPDevice.h"
#include "app/CPPFormat.h"
#include "app/CPSConfig.h"
#include "app/CVolumeControlDlg.h"
#include "app/FrameSettingsPart.h"
#include "app/FrameVideoPart.h"
#include "app/FrameVoicePart.h"
#include "app/FrameWhiteboardPart.h"
#include "base/ByteWriter.h"
#include "base/FixedText.h"
#include "config/CSysParam.h"
#include "full_frame_fixture.h"
#include "media/CVoiceTalkWnd.h"
#include "net/CNetHub.h"
#include "panes/CBottomView.h"
#include "protocol/PasswordChange.h"
#include "qt_spin.h"
#include "qt_ui.h"
#include "shell/CommandStates.h"
#include "temp_dir_fixture.h"
#include "video/CVideoCaptureWnd.h"
#include "whiteboard/CWhiteBoardWnd.h"

#include <QCheckBox>

namespace {

using namespace fullframe;

FrameSettingsPart* Part(FullFrame& f) {
    return f.frame->FindPart<FrameSettingsPart>();
}

// Runs the sheet with what the test does to it once it shows, then OK or Cancel.
bool RunSheet(FullFrame& f, const std::function<void(CPSConfig&)>& edit, bool ok) {
    qttest::WhenModal<CPSConfig>([&edit, ok](CPSConfig* sheet) {
        edit(*sheet);
        if (ok)
            sheet->OnOK();
        else
            sheet->reject();
    });
    return Part(f)->OnSystemSetting();
}

TEST(FrameSettings, OkAppliesTheSheetAndCancelLeavesEverything) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    CSysParam& p = SysParam();
    p.m_crWBColor = 0xFFFFFF;
    const BOOL loop = p.m_bPlayLoop;
    auto edit = [](CPSConfig& sheet) {
        sheet.Tabs()->setCurrentIndex(2);
        sheet.ClassPage()->PlayLoop()->toggle();
        sheet.ClassPage()->SelectColour()->click();
    };
    f.dialogs.QueueColour(0x00C0FFEE);
    EXPECT_FALSE(RunSheet(f, edit, false));
    EXPECT_EQ(p.m_bPlayLoop, loop);
    EXPECT_EQ(p.m_crWBColor, 0xFFFFFFu);

    f.dialogs.QueueColour(0x00C0FFEE);
    EXPECT_TRUE(RunSheet(f, edit, true));
    EXPECT_NE(p.m_bPlayLoop, loop);
    EXPECT_EQ(p.m_crWBColor, 0x00C0FFEEu);
    // The board takes the new colour at once.
    CWhiteBoardWnd* board = f.frame->FindPart<FrameWhiteboardPart>()->Window();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->Model().Settings().wbColor, 0x00C0FFEEu);
}

// "Show volume" ticked or not in the sheet: a member's voice moves the listening meter only
// while it is ticked. The voice is played on the receiving thread, which reads the voice
// part's own copy of the setting, never the data object; the sheet's OK hands the copy on.
TEST(FrameSettings, TheListeningMeterFollowsShowVolumeAsTheSheetSetsIt) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    CSysParam& p = SysParam();
    CVoiceTalkWnd* meter = f.voice->ListeningMeter();
    ASSERT_NE(meter, nullptr);
    // One loud block of plain samples (codec 4).
    ByteWriter loud;
    loud.WriteU8(4);
    loud.WriteU8(1);
    loud.WriteU16(480);
    for (int i = 0; i < 240; ++i)
        loud.WriteU16(i % 2 ? 0x3000 : 0xD000);
    const BOOL shipped = p.m_bShowVolumn;
    for (int round = 0; round < 2; ++round) {
        auto toggle = [](CPSConfig& sheet) {
            sheet.Tabs()->setCurrentIndex(2);
            sheet.ClassPage()->ShowVolume()->toggle();
        };
        ASSERT_TRUE(RunSheet(f, toggle, true));
        const bool shown = p.m_bShowVolumn != 0;
        EXPECT_EQ(shown, round == 0 ? shipped == 0 : shipped != 0) << "the sheet toggled it";
        meter->ResetLevel();
        f.Dispatch(FrameVoicePart::kPeerVoice, 0, kStudentId, loud.Bytes());
        qttest::Settle();
        if (shown)
            EXPECT_GT(meter->Level(), 0) << "round " << round;
        else
            EXPECT_EQ(meter->Level(), 0) << "round " << round;
    }
}

TEST(FrameSettings, ThePasswordChangeGoesOutAndReplacesTheRememberedOne) {
    FullFrame f(kStudentId, kRoleStudent);
    ASSERT_TRUE(f.created);
    CSysParam& p = SysParam();
    SetFixedText(p.m_Me.password, "old");
    p.m_UserHistory = {"Other", "Stu"};
    p.m_PassHistory = {"theirs", "old"};
    f.Drain(50);
    ASSERT_TRUE(Part(f)->ChangePassword("n3w"));
    const std::vector<Bytes> sent = f.Drain(500);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], BuildPasswordChange(p.m_Me, "n3w"));
    EXPECT_EQ(sent[0].size(), 161u);
    EXPECT_EQ(FixedTextView(p.m_Me.password), "n3w");
    EXPECT_EQ(p.m_PassHistory, (std::vector<std::string>{"theirs", "n3w"}));

    // With the link down nothing is changed.
    f.context.hub.MainLink().Close();
    EXPECT_FALSE(Part(f)->ChangePassword("later"));
    EXPECT_EQ(FixedTextView(p.m_Me.password), "n3w");
    EXPECT_EQ(p.m_PassHistory[1], "n3w");
}

TEST(FrameSettings, VolumeControlsShowTheMixersLines) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    f.frame->OnCommand(FrameSettingsPart::kCmdRecordVolume);
    CVolumeControlDlg* recording = Part(f)->VolumeControl(true);
    ASSERT_NE(recording, nullptr);
    EXPECT_TRUE(recording->isVisible());
    ASSERT_EQ(recording->LineCount(), 30);
    recording->Source(4)->setChecked(true);
    EXPECT_EQ(f.micLine->load(), 4);
    // The menu's entry opens the same window again.
    f.frame->OnCommand(FrameSettingsPart::kCmdRecordVolumeMenu);
    EXPECT_EQ(Part(f)->VolumeControl(true), recording);

    f.frame->OnCommand(FrameSettingsPart::kCmdVolume);
    CVolumeControlDlg* playback = Part(f)->VolumeControl(false);
    ASSERT_NE(playback, nullptr);
    EXPECT_EQ(playback->LineCount(), 1);
    EXPECT_NE(playback->Mute(0), nullptr);
    recording->close();
    playback->close();
}

// The speaker icon of the bottom pane is the button that opens the playback volume controls,
// for both roles; the recording button beside it still opens the recording ones.
TEST(FrameSettings, TheSpeakerButtonOfTheBottomPaneOpensThePlaybackVolume) {
    for (const DWORD role : {kRoleTeacher, kRoleStudent}) {
        FullFrame f(role == kRoleTeacher ? kTeacherId : kStudentId, role);
        ASSERT_TRUE(f.created);
        CBottomView* bottom = f.frame->BottomView();
        const SKIN_BUTTON* speaker = bottom->FindButton(FrameSettingsPart::kCmdVolume);
        ASSERT_NE(speaker, nullptr) << role;
        ASSERT_FALSE(speaker->rect.isEmpty());
        if (bottom->WaveSlider()) {
            EXPECT_FALSE(speaker->rect.intersects(bottom->WaveSlider()->geometry()));
        }
        qttest::MoveTo(bottom, speaker->rect.center());
        qttest::ClickAt(bottom, speaker->rect.center());
        qttest::Settle();
        CVolumeControlDlg* playback = Part(f)->VolumeControl(false);
        ASSERT_NE(playback, nullptr) << role;
        EXPECT_TRUE(playback->isVisible());
        EXPECT_EQ(Part(f)->VolumeControl(true), nullptr);
        const QPoint recording =
            bottom->FindButton(FrameSettingsPart::kCmdRecordVolume)->rect.center();
        qttest::MoveTo(bottom, recording);
        qttest::ClickAt(bottom, recording);
        qttest::Settle();
        ASSERT_NE(Part(f)->VolumeControl(true), nullptr);
        Part(f)->VolumeControl(true)->close();
        playback->close();
    }
}

TEST(FrameSettings, WithoutAMixerTheVolumeCommandSaysSo) {
    FullFrame f(kStudentId, kRoleStudent);
    ASSERT_TRUE(f.created);
    *f.hasMixer = false;
    f.dialogs.Clear();
    f.frame->OnCommand(FrameSettingsPart::kCmdVolume);
    EXPECT_EQ(Part(f)->VolumeControl(false), nullptr);
    ASSERT_EQ(f.dialogs.MessageBoxes().size(), 1u);
    EXPECT_EQ(f.dialogs.MessageBoxes()[0].text, "There is no sound mixer on this computer!");
}

TEST(FrameSettings, TheMicrophoneButtonSwitchesTheRecordingLine) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    ASSERT_NE(f.frame->BottomView()->MicControl(), nullptr);
    EXPECT_TRUE(Part(f)->MicLineEnabled());
    f.frame->OnCommand(FrameSettingsPart::kCmdToggleMicLine);
    EXPECT_FALSE(Part(f)->MicLineEnabled());
    EXPECT_TRUE(f.frame->Commands().IsPressed(FrameSettingsPart::kCmdToggleMicLine));
    f.micLine->store(-1);
    f.frame->OnCommand(FrameSettingsPart::kCmdToggleMicLine);
    EXPECT_TRUE(Part(f)->MicLineEnabled());
    // Enabling the line makes it the recording source again.
    EXPECT_EQ(f.micLine->load(), 29);
}

TEST(FrameSettings, TheDevicePageListsTheSoundDevicesOfTheAlsaConfiguration) {
    testfs::TempDir alsaHome;
    std::ofstream(alsaHome.Path() / ".asoundrc")
        << "pcm.qv_speakers {\n  type null\n  hint { show on description \"Test speakers\" }\n}\n"
           "pcm.qv_mic {\n  type null\n  hint { show on description \"Test microphone\" }\n}\n";
    testfs::ScopedEnv home("HOME", alsaHome.Path().string());
    FullFrame f(kStudentId, kRoleStudent);
    ASSERT_TRUE(f.created);
    QStringList play, record;
    auto look = [&](CPSConfig& sheet) {
        sheet.Tabs()->setCurrentIndex(1);
        for (int i = 0; i < sheet.DevicePage()->PlayDevice()->count(); ++i)
            play << sheet.DevicePage()->PlayDevice()->itemText(i);
        for (int i = 0; i < sheet.DevicePage()->RecordDevice()->count(); ++i)
            record << sheet.DevicePage()->RecordDevice()->itemText(i);
    };
    RunSheet(f, look, false);
    ASSERT_FALSE(play.isEmpty());
    EXPECT_EQ(play.front(), "Default device");
    EXPECT_TRUE(play.contains("qv_speakers"));
    EXPECT_TRUE(record.contains("qv_mic"));
}

}  // namespace

namespace {

TEST(FrameSettings, ADownloadedPagePackageGoesToItsUnpacker) {
    FullFrame f(kStudentId, kRoleStudent);
    ASSERT_TRUE(f.created);
    std::vector<std::string> unpacked;
    f.frame->OnWindowMessage(CMainFrame::kPagePackageMessage, 0, 0);
    f.frame->SetPagePackageUnpacker([&](const std::string& path) { unpacked.push_back(path); });
    f.frame->SetPagePackagePath("/tmp/pages.zip");
    f.frame->OnWindowMessage(CMainFrame::kPagePackageMessage, 0, 0);
    EXPECT_EQ(unpacked, (std::vector<std::string>{"/tmp/pages.zip"}));
}

}  // namespace

namespace {

// A changed video setting with the camera open is offered as a camera restart on OK only.
TEST(FrameSettings, ChangedVideoValuesOfferTheCameraRestartOnOkOnly) {
    testfs::ScopedEnv camera("QV_CAMERA", "pattern");
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    CVideoCaptureWnd* wnd = f.video->Camera();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(wnd->OpenDevice(TRUE));
    const int fps = SysParam().m_nVideoFPS;
    auto edit = [](CPSConfig& sheet) {
        QSlider* s = sheet.FormatPage()->VideoFps();
        s->setValue(s->value() == 5 ? 6 : 5);
    };
    f.dialogs.Clear();
    RunSheet(f, edit, false);
    EXPECT_TRUE(f.dialogs.MessageBoxes().empty());
    EXPECT_EQ(SysParam().m_nVideoFPS, fps);

    f.dialogs.QueueAnswer(IDYES);
    RunSheet(f, edit, true);
    ASSERT_EQ(f.dialogs.MessageBoxes().size(), 1u);
    EXPECT_EQ(f.dialogs.MessageBoxes()[0].text, "Video set changed, is reset video not?");
    EXPECT_NE(SysParam().m_nVideoFPS, fps);
    EXPECT_TRUE(wnd->IsDeviceOpen());
    wnd->CloseDevice(TRUE);
}

}  // namespace
