// "Compress": video, screen and voice coding of the system setting sheet. The buffer sizes,
// the print rate and the voice talk style have no place on the page but keep their values.
#pragma once

#include "app/SettingsPage.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

class CPPFormat : public SettingsPage {
  public:
    explicit CPPFormat(QWidget* parent = nullptr);

    void Load(const SystemSettings& values) override;
    bool Exchange(SystemSettings& values, QWidget** badField, QString* message) override;
    void OnOK(SystemSettings& values) override;

    // Video size choice for a picture width: 160, 176, 320, 352, 640; anything else 176.
    static int SizeIndexOfWidth(int width);

    QComboBox* VideoCompressor() const { return videoCodec_; }
    QComboBox* VideoSize() const { return videoSize_; }
    QComboBox* VideoBandwidth() const { return videoBandwidth_; }
    QSlider* VideoQuality() const { return videoQuality_; }
    QSlider* VideoFps() const { return videoFps_; }
    QSlider* KeyFrame() const { return keyFrame_; }
    QComboBox* ScreenCompressor() const { return screenCodec_; }
    QComboBox* ScreenBandwidth() const { return screenBandwidth_; }
    QSlider* ScreenQuality() const { return screenQuality_; }
    QSlider* ScreenFps() const { return screenFps_; }
    QCheckBox* BlockByBlock() const { return blockByBlock_; }
    QCheckBox* SpeedFirst() const { return speedFirst_; }
    QComboBox* VoiceCompressor() const { return voiceCodec_; }
    QSlider* Delay() const { return delay_; }
    QSlider* CompressBuffer() const { return compressBuf_; }
    QSlider* DecompressBuffer() const { return decompressBuf_; }
    QSlider* ReceiveBuffer() const { return receiveBuf_; }
    QComboBox* PrintRate() const { return printRate_; }
    QLabel* VideoQualityLabel() const { return videoQualityText_; }
    QLabel* VideoFpsLabel() const { return videoFpsText_; }
    QLabel* KeyFrameLabel() const { return keyFrameText_; }
    QLabel* DelayLabel() const { return delayText_; }

  private:
    void OnVideoCompressorChosen();
    void OnVideoBandwidthChosen(int index);
    void ShowLabels();

    bool videoConfig_ = false;
    QComboBox* videoCodec_ = nullptr;
    QComboBox* videoSize_ = nullptr;
    QComboBox* videoBandwidth_ = nullptr;
    QSlider* videoQuality_ = nullptr;
    QSlider* videoFps_ = nullptr;
    QSlider* keyFrame_ = nullptr;
    QComboBox* screenCodec_ = nullptr;
    QComboBox* screenBandwidth_ = nullptr;
    QSlider* screenQuality_ = nullptr;
    QSlider* screenFps_ = nullptr;
    QCheckBox* blockByBlock_ = nullptr;
    QCheckBox* speedFirst_ = nullptr;
    QComboBox* voiceCodec_ = nullptr;
    QSlider* delay_ = nullptr;
    QSlider* compressBuf_ = nullptr;
    QSlider* decompressBuf_ = nullptr;
    QSlider* receiveBuf_ = nullptr;
    QComboBox* printRate_ = nullptr;
    QButtonGroup* talkStyle_ = nullptr;
    QLabel* videoQualityText_ = nullptr;
    QLabel* videoFpsText_ = nullptr;
    QLabel* keyFrameText_ = nullptr;
    QLabel* screenQualityText_ = nullptr;
    QLabel* screenFpsText_ = nullptr;
    QLabel* delayText_ = nullptr;
    QLabel* compressBufText_ = nullptr;
    QLabel* decompressBufText_ = nullptr;
    QLabel* receiveBufText_ = nullptr;
};
