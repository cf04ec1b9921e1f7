// The system settings' share of the main frame: the "System setting" sheet (32799) and what
// the frame does at once with its changes, the sound card's volume controls (32769 playback;
// 32822 and 33350 recording) and the microphone button (32821), which switches the recording
// line on and off.
#pragma once

#include <QPointer>
#include <functional>

#include "app/CPPDevice.h"
#include "app/FramePart.h"
#include "media/MixerBackend.h"

class CMainFrame;
class CPSConfig;
class CVolumeControlDlg;

class FrameSettingsPart : public FramePart {
  public:
    static constexpr int kCmdSystemSetting = 32799;
    static constexpr int kCmdVolume = 32769;
    static constexpr int kCmdRecordVolume = 32822;
    static constexpr int kCmdRecordVolumeMenu = 33350;
    static constexpr int kCmdToggleMicLine = 32821;
    // The camera is closed and opened again after this pause when its settings changed.
    static constexpr int kCameraReopenPauseMs = 10;

    explicit FrameSettingsPart(CMainFrame& frame);
    ~FrameSettingsPart() override;
    FrameSettingsPart(const FrameSettingsPart&) = delete;
    FrameSettingsPart& operator=(const FrameSettingsPart&) = delete;

    bool OnCommand(int id) override;
    // WM_USER+500: a printed-page package was downloaded (CMainFrame::OnPagePackageReceived).
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;

    // The sheet, run modally; the changes applied on OK. True when it ended with OK.
    bool OnSystemSetting();
    // The volume control of playback or recording; without a mixer the user is told.
    void OnVolumeControl(bool recording);
    // Inverts the recording line's switch, only when the bottom pane has its line control.
    void OnToggleMicLine();
    // Sends the password change and keeps the new password once it went out.
    bool ChangePassword(const std::string& newPassword);

    CVolumeControlDlg* VolumeControl(bool recording) const;
    bool MicLineEnabled() const { return micLineEnabled_; }

  private:
    DeviceLists Devices() const;
    MixerFactory Mixer() const;

    CMainFrame& frame_;
    QPointer<CVolumeControlDlg> playback_;
    QPointer<CVolumeControlDlg> recording_;
    bool micLineEnabled_ = true;
};
