#include "app/FrameSettingsPart.h"

#include <QApplication>
#include <QCursor>
#include <thread>

#include "app/CMainFrame.h"
#include "app/CPSConfig.h"
#include "app/CVolumeControlDlg.h"
#include "app/FrameDiscussionPart.h"
#include "app/FrameVideoPart.h"
#include "app/FrameVoicePart.h"
#include "app/FrameWhiteboardPart.h"
#include "base/FixedText.h"
#include "config/CSysParam.h"
#include "config/SystemSettings.h"
#include "discussion/CStudentBarDlg.h"
#include "media/SoundDevice.h"
#include "net/CNetHub.h"
#include "panes/CBottomView.h"
#include "panes/CKelvandriumView.h"
#include "panes/PaneMixer.h"
#include "platform/DialogService.h"
#include "protocol/PasswordChange.h"
#include "shell/CommandStates.h"
#include "shell/LangString.h"
#include "video/CVideoCapture.h"
#include "video/CVideoCaptureWnd.h"
#include "whiteboard/CWhiteBoardWnd.h"

namespace {

// What the frame must act on when the sheet closes.
struct Watched {
    DWORD wbColor;
    BOOL showInfo;
    BOOL showVolumn;
    int videoQuality;
    int videoFps;
    int videoWidth;
    int keyFrame;

    static Watched Of(const CSysParam& p) {
        return {p.m_crWBColor, p.m_bShowInfo,  p.m_bShowVolumn, p.m_nVideoQuality,
                p.m_nVideoFPS, p.m_szVideo.cx, p.m_nKeyFrameNum};
    }
    bool VideoChanged(const Watched& o) const {
        return videoQuality != o.videoQuality || videoFps != o.videoFps ||
               videoWidth != o.videoWidth || keyFrame != o.keyFrame;
    }
};

// Clears a copy of a secret before its memory is given back.
void Wipe(std::vector<BYTE>& bytes) {
    volatile BYTE* b = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        b[i] = 0;
}

}  // namespace

FrameSettingsPart::FrameSettingsPart(CMainFrame& frame) : frame_(frame) {}

FrameSettingsPart::~FrameSettingsPart() {
    delete playback_.data();
    delete recording_.data();
}

bool FrameSettingsPart::OnCommand(int id) {
    switch (id) {
        case kCmdSystemSetting:
            OnSystemSetting();
            return true;
        case kCmdVolume:
            OnVolumeControl(false);
            return true;
        case kCmdRecordVolume:
        case kCmdRecordVolumeMenu:
            OnVolumeControl(true);
            return true;
        case kCmdToggleMicLine:
            OnToggleMicLine();
            return true;
        default:
            return false;
    }
}

bool FrameSettingsPart::OnMessage(UINT message, WPARAM, LPARAM) {
    if (message != CMainFrame::kPagePackageMessage) return false;
    frame_.OnPagePackageReceived();
    return true;
}

void FrameSettingsPart::OnClose() {
    delete playback_.data();
    delete recording_.data();
}

DeviceLists FrameSettingsPart::Devices() const {
    DeviceLists d;
    if (CVideoCapture::PatternCameraWanted()) d.captureDrivers.push_back("Pattern camera");
    for (const std::string& path : ListCaptureDevices())
        d.captureDrivers.push_back(path);
    d.playDevices = AlsaDeviceNames(false);
    d.recordDevices = AlsaDeviceNames(true);
    return d;
}

MixerFactory FrameSettingsPart::Mixer() const {
    if (const FrameVoicePart* voice = frame_.FindPart<FrameVoicePart>())
        if (voice->MixerSource()) return voice->MixerSource();
    return AlsaMixerFactory();
}

bool FrameSettingsPart::OnSystemSetting() {
    CSysParam& p = frame_.Context().param;
    const Watched before = Watched::Of(p);
    SystemSettings values = SystemSettings::From(p);
    SheetOptions options;
    options.role = p.m_Me.role;
    options.teacherSide = p.IsTeacherSide() != 0;
    options.devices = Devices();
    FrameVideoPart* video = frame_.FindPart<FrameVideoPart>();
    if (video) {
        options.devices.videoSettings = [video](int, bool format, bool source) {
            video->RunVideoSettings(format, source);
        };
    }
    options.password.current = [&p] { return std::string(FixedTextView(p.m_Me.password)); };
    options.password.change = [this](const std::string& password) {
        return ChangePassword(password);
    };

    bool ok = false;
    {
        CPSConfig sheet(values, options, &frame_);
        ok = sheet.exec() == QDialog::Accepted;
    }
    if (ok) values.ApplyTo(p);

    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const Watched after = Watched::Of(p);
    if (auto* board = frame_.FindPart<FrameWhiteboardPart>(); board && board->Window() && ok) {
        CWhiteBoardWnd* window = board->Window();
        window->SetPasteSettings(p.m_bPasteBmpLimit != 0, p.m_bPasteBmpScale != 0,
                                 QSize(p.m_szPasteBmp.cx, p.m_szPasteBmp.cy));
        window->SetPrintRate(static_cast<DWORD>(std::max(p.m_nPrintRate, 0)));
        if (after.wbColor != before.wbColor) {
            window->SetBoardColour(p.m_crWBColor);
            window->RedrawAll();
        }
    }
    if (after.wbColor != before.wbColor && frame_.MainView()) frame_.MainView()->update();
    frame_.Context().hub.Udp().SetSendSpeed(p.m_nNetSendSpeed);
    if (after.showInfo != before.showInfo) {
        if (auto* discussion = frame_.FindPart<FrameDiscussionPart>();
            discussion && discussion->StudentBar()) {
            CStudentBarDlg* bar = discussion->StudentBar();
            bar->AutoHide(true);
            bar->setVisible(p.m_bShowInfo != 0);
        }
    }
    if (after.showVolumn != before.showVolumn) {
        if (auto* voice = frame_.FindPart<FrameVoicePart>()) voice->SetShowVolume(p.m_bShowVolumn);
        if (auto* voice = frame_.FindPart<FrameVoicePart>(); voice && voice->OwnVideoPane()) {
            voice->OwnVideoPane()->updateGeometry();
            voice->OwnVideoPane()->update();
        }
    }
    QApplication::restoreOverrideCursor();

    CVideoCaptureWnd* camera = video ? video->Camera() : nullptr;
    if (ok && after.VideoChanged(before) && camera && camera->IsDeviceOpen()) {
        if (LangMessageBox(nullptr, "Video set changed, is reset video not?", "Information",
                           MB_YESNO | MB_ICONQUESTION) == IDYES) {
            camera->CloseDevice(FALSE);
            std::this_thread::sleep_for(std::chrono::milliseconds(kCameraReopenPauseMs));
            video->ApplyCameraSettings();
            camera->OpenDevice(TRUE);
        }
    }
    return ok;
}

bool FrameSettingsPart::ChangePassword(const std::string& newPassword) {
    CSysParam& p = frame_.Context().param;
    std::vector<BYTE> message = BuildPasswordChange(p.m_Me, newPassword);
    const int sent = frame_.Context().hub.SendServerMessage(message);
    const bool wentOut = sent == static_cast<int>(message.size());
    Wipe(message);
    if (!wentOut) return false;
    SetFixedText(p.m_Me.password, newPassword);
    // A remembered password of this account is the new one from now on, so that the next
    // automatic login works; it is stored sealed like any remembered password.
    const std::string login(FixedTextView(p.m_Me.loginName));
    for (std::size_t i = 0; i < p.m_UserHistory.size() && i < p.m_PassHistory.size(); ++i) {
        if (p.m_UserHistory[i] == login && !p.m_PassHistory[i].empty()) {
            p.m_PassHistory[i] = newPassword;
            p.SaveLoginHistory();
        }
    }
    return true;
}

void FrameSettingsPart::OnVolumeControl(bool recording) {
    QPointer<CVolumeControlDlg>& open = recording ? recording_ : playback_;
    if (open) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    const MixerFactory factory = Mixer();
    std::unique_ptr<MixerBackend> mixer = factory ? factory() : nullptr;
    if (!mixer) {
        LangMessageBox(&frame_, "There is no sound mixer on this computer!", "Information",
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    open = new CVolumeControlDlg(std::move(mixer), recording, &frame_);
    open->setAttribute(Qt::WA_DeleteOnClose);
    open->show();
}

CVolumeControlDlg* FrameSettingsPart::VolumeControl(bool recording) const {
    return recording ? recording_.data() : playback_.data();
}

void FrameSettingsPart::OnToggleMicLine() {
    CBottomView* bottom = frame_.BottomView();
    PaneVolumeLine* line = bottom ? bottom->MicControl() : nullptr;
    if (!line) return;
    micLineEnabled_ = !micLineEnabled_;
    if (micLineEnabled_)
        line->EnableLine();
    else
        line->DisableLine();
    // The button stays pressed while the line is off.
    frame_.Commands().SetPressed(kCmdToggleMicLine, !micLineEnabled_);
}
