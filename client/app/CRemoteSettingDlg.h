// The remote setting dialog (254 "Remote setting"): the teacher picks the media values a
// student's computer is to use, starting from his own; the caller reads them back after "Send
// setting" and sends them. The dialog itself sends nothing.
#pragma once

#include <QDialog>

#include "base/BaseTypes.h"
#include "protocol/MediaSettings.h"

class CSysParam;
class QComboBox;
class QLabel;
class QSlider;

class CRemoteSettingDlg : public QDialog {
  public:
    static constexpr int kDialogId = 254;

    explicit CRemoteSettingDlg(const CSysParam& param, QWidget* parent = nullptr);

    // The values after "Send setting" (the size from the size row, bandwidths in kbit/s).
    MEDIA_SETTINGS Result() const { return result_; }

    // The controls, for tests.
    QSlider* VideoQuality() const { return videoQuality_; }
    QSlider* VideoFps() const { return videoFps_; }
    QComboBox* VideoCodec() const { return videoCodec_; }
    QComboBox* VideoSize() const { return videoSize_; }
    QComboBox* VideoBandwidth() const { return videoBandwidth_; }
    QComboBox* VoiceCodec() const { return voiceCodec_; }
    QComboBox* ScreenCodec() const { return screenCodec_; }
    QSlider* ScreenQuality() const { return screenQuality_; }
    QSlider* ScreenFps() const { return screenFps_; }
    QComboBox* ScreenBandwidth() const { return screenBandwidth_; }
    QLabel* VideoQualityLabel() const { return videoQualityLabel_; }

    void accept() override;

  private:
    void UpdateLabels();

    MEDIA_SETTINGS result_;
    QSlider* videoQuality_ = nullptr;
    QLabel* videoQualityLabel_ = nullptr;
    QSlider* videoFps_ = nullptr;
    QLabel* videoFpsLabel_ = nullptr;
    QComboBox* videoCodec_ = nullptr;
    QComboBox* videoSize_ = nullptr;
    QComboBox* videoBandwidth_ = nullptr;
    QComboBox* voiceCodec_ = nullptr;
    QComboBox* screenCodec_ = nullptr;
    QSlider* screenQuality_ = nullptr;
    QLabel* screenQualityLabel_ = nullptr;
    QSlider* screenFps_ = nullptr;
    QLabel* screenFpsLabel_ = nullptr;
    QComboBox* screenBandwidth_ = nullptr;
};
