#include "app/CPPFormat.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "app/SettingsWidgets.h"
#include "config/BandwidthPresets.h"
#include "config/SystemSettings.h"
#include "shell/LangString.h"

using namespace settingsui;

namespace {

struct SizeChoice {
    int cx;
    int cy;
};
constexpr SizeChoice kVideoSizes[] = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}};
constexpr int kQcifIndex = 1;

constexpr int kQualityMin = 1, kQualityMax = 100;
constexpr int kVideoFpsMax = 30;
constexpr int kScreenFpsMax = 25;
constexpr int kKeyFrameMax = 300;
constexpr int kDelayMaxMs = 3000;
// The delay is kept in voice packets of this many milliseconds.
constexpr int kDelayStepMs = 30;
constexpr int kCompressBufMax = 10, kDecompressBufMax = 20, kReceiveBufMax = 30;

QStringList BandwidthItems() {
    return {"No limited", "64 Kbps",  "128 Kbps",  "256 Kbps", "384 Kbps",
            "512 Kbps",   "768 Kbps", "1024 Kbps", "2048 Kbps"};
}

QLabel* ValueLabel(QGridLayout* grid, int row) {
    auto* l = new QLabel(grid->parentWidget());
    l->setMinimumWidth(56);
    grid->addWidget(l, row, 2);
    return l;
}

}  // namespace

int CPPFormat::SizeIndexOfWidth(int width) {
    for (int i = 0; i < static_cast<int>(std::size(kVideoSizes)); ++i)
        if (kVideoSizes[i].cx == width) return i;
    return kQcifIndex;
}

CPPFormat::CPPFormat(QWidget* parent) : SettingsPage(parent) {
    auto* page = new QVBoxLayout(this);

    auto* video = new QGroupBox("Video", this);
    auto* vg = new QGridLayout(video);
    videoCodec_ = Combo({"H263 QCIF", "MPEG4"}, video);
    // The coder is fixed by the class; it is shown, not chosen.
    videoCodec_->setEnabled(false);
    Row(vg, 0, "Compressor:", videoCodec_);
    QStringList sizes;
    for (const SizeChoice& s : kVideoSizes)
        sizes << QString("%1 x %2").arg(s.cx).arg(s.cy);
    videoSize_ = Combo(sizes, video);
    videoSize_->setProperty(kLangKeepItemsProperty, true);
    Row(vg, 1, "Video size:", videoSize_);
    videoBandwidth_ = Combo(BandwidthItems(), video);
    Row(vg, 2, "Bandwidth:", videoBandwidth_);
    videoQuality_ = Slider(kQualityMin, kQualityMax, video);
    Row(vg, 3, "Quality:", videoQuality_);
    videoQualityText_ = ValueLabel(vg, 3);
    videoFps_ = Slider(1, kVideoFpsMax, video);
    Row(vg, 4, "Frame rate:", videoFps_);
    videoFpsText_ = ValueLabel(vg, 4);
    keyFrame_ = Slider(0, kKeyFrameMax, video);
    Row(vg, 5, "Keyframe interval:", keyFrame_);
    keyFrameText_ = ValueLabel(vg, 5);
    page->addWidget(video);

    auto* screen = new QGroupBox("Screen", this);
    auto* sg = new QGridLayout(screen);
    screenCodec_ = Combo({"Color dither", "Definition dither"}, screen);
    Row(sg, 0, "Compressor:", screenCodec_);
    screenBandwidth_ = Combo(BandwidthItems(), screen);
    Row(sg, 1, "Bandwidth:", screenBandwidth_);
    screenQuality_ = Slider(kQualityMin, kQualityMax, screen);
    Row(sg, 2, "Quality:", screenQuality_);
    screenQualityText_ = ValueLabel(sg, 2);
    screenFps_ = Slider(1, kScreenFpsMax, screen);
    Row(sg, 3, "Frame rate:", screenFps_);
    screenFpsText_ = ValueLabel(sg, 3);
    blockByBlock_ = new QCheckBox("Send block by block", screen);
    speedFirst_ = new QCheckBox("Capture Speed first", screen);
    sg->addWidget(blockByBlock_, 4, 0, 1, 2);
    sg->addWidget(speedFirst_, 4, 2);
    page->addWidget(screen);

    auto* voice = new QGroupBox("Voice", this);
    auto* og = new QGridLayout(voice);
    voiceCodec_ = Combo(
        {"G723.1 6.4kbps", "G723 24kbps", "G721 32kbps", "G723 40kbps", "PCM  176kbps"}, voice);
    voiceCodec_->setProperty(kLangKeepItemsProperty, true);
    Row(og, 0, "Compressor:", voiceCodec_);
    delay_ = Slider(0, kDelayMaxMs, voice);
    Row(og, 1, "Delay time:", delay_);
    delayText_ = ValueLabel(og, 1);
    page->addWidget(voice);
    page->addStretch(1);

    // Kept without a place on the page: the buffers, the print rate and the talk style.
    compressBuf_ = Slider(1, kCompressBufMax, this);
    decompressBuf_ = Slider(1, kDecompressBufMax, this);
    receiveBuf_ = Slider(1, kReceiveBufMax, this);
    compressBufText_ = new QLabel(this);
    decompressBufText_ = new QLabel(this);
    receiveBufText_ = new QLabel(this);
    printRate_ = Combo({"100%", "70%", "50%"}, this);
    talkStyle_ = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton(this);
        talkStyle_->addButton(radio, i);
        radio->hide();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{compressBuf_, decompressBuf_, receiveBuf_,
                                                      compressBufText_, decompressBufText_,
                                                      receiveBufText_, printRate_})
        w->hide();

    for (QSlider* s : {videoQuality_, videoFps_, keyFrame_, screenQuality_, screenFps_, delay_,
                       compressBuf_, decompressBuf_, receiveBuf_})
        connect(s, &QSlider::valueChanged, this, [this] { ShowLabels(); });
    connect(videoCodec_, &QComboBox::activated, this, [this] { OnVideoCompressorChosen(); });
    connect(videoBandwidth_, &QComboBox::activated, this,
            [this](int index) { OnVideoBandwidthChosen(index); });
}

void CPPFormat::Load(const SystemSettings& v) {
    videoConfig_ = v.videoConfig != 0;
    // Sliders keep their positions within their ranges: a value from the file outside them
    // is brought in.
    videoQuality_->setValue(v.videoQuality);
    videoFps_->setValue(v.videoFPS);
    keyFrame_->setValue(v.keyFrameNum - 1);
    screenQuality_->setValue(v.imageQuality);
    screenFps_->setValue(v.imageFPS);
    // Rounded to whole packets, as the setting is kept.
    delay_->setValue(v.vocPlayTempPack > kDelayMaxMs / kDelayStepMs
                         ? kDelayMaxMs
                         : std::max(0, v.vocPlayTempPack) * kDelayStepMs);
    compressBuf_->setValue(v.compressBufSize);
    decompressBuf_->setValue(v.decompressBufSize);
    receiveBuf_->setValue(v.rcvBufSize);
    SelectIndex(videoCodec_, v.videoCompressionStyle);
    SelectIndex(voiceCodec_, v.voiceCompressStyle);
    SelectIndex(screenCodec_, v.imageCompressionStyle);
    videoSize_->setCurrentIndex(SizeIndexOfWidth(v.videoSize.cx));
    videoSize_->setEnabled(videoCodec_->currentIndex() != 0);
    SelectIndex(printRate_, v.printRate);
    SelectIndex(videoBandwidth_, BandwidthToIndex(v.videoBandWidth));
    SelectIndex(screenBandwidth_, BandwidthToIndex(v.scrBandWidth));
    blockByBlock_->setChecked(v.sendScrBlockByBlock != 0);
    speedFirst_->setChecked(v.fastCapScr != 0);
    talkStyle_->button(v.voiceTalkStyle == 1 ? 1 : 0)->setChecked(true);
    ShowLabels();
}

bool CPPFormat::Exchange(SystemSettings& v, QWidget**, QString*) {
    v.videoCompressionStyle = videoCodec_->currentIndex();
    v.videoQuality = videoQuality_->value();
    v.videoFPS = videoFps_->value();
    v.imageCompressionStyle = screenCodec_->currentIndex();
    v.imageQuality = screenQuality_->value();
    v.imageFPS = screenFps_->value();
    v.sendScrBlockByBlock = blockByBlock_->isChecked() ? 1 : 0;
    v.fastCapScr = speedFirst_->isChecked() ? 1 : 0;
    v.voiceCompressStyle = voiceCodec_->currentIndex();
    v.compressBufSize = compressBuf_->value();
    v.decompressBufSize = decompressBuf_->value();
    v.rcvBufSize = receiveBuf_->value();
    v.printRate = printRate_->currentIndex();
    v.voiceTalkStyle = talkStyle_->checkedId() == 1 ? 1 : 0;
    return true;
}

void CPPFormat::OnOK(SystemSettings& v) {
    const int size = videoSize_->currentIndex();
    if (size >= 0 && size < static_cast<int>(std::size(kVideoSizes)))
        v.videoSize = {kVideoSizes[size].cx, kVideoSizes[size].cy};
    v.videoBandWidth = IndexToBandwidth(videoBandwidth_->currentIndex());
    v.scrBandWidth = IndexToBandwidth(screenBandwidth_->currentIndex());
    v.keyFrameNum = keyFrame_->value() + 1;
    v.vocPlayTempPack = delay_->value() / kDelayStepMs;
}

void CPPFormat::OnVideoCompressorChosen() {
    if (videoCodec_->currentIndex() == 0) videoSize_->setCurrentIndex(kQcifIndex);
    videoSize_->setEnabled(videoCodec_->currentIndex() != 0);
}

void CPPFormat::OnVideoBandwidthChosen(int index) {
    const BandwidthPreset* preset = BandwidthPresetAt(index);
    if (!videoConfig_ || !preset) return;
    videoQuality_->setValue(preset->quality);
    videoFps_->setValue(preset->fps);
    videoSize_->setCurrentIndex(SizeIndexOfWidth(preset->width));
    keyFrame_->setValue(0);
    ShowLabels();
}

void CPPFormat::ShowLabels() {
    videoQualityText_->setText(QString::fromStdString(LangSprintf("%d%%", videoQuality_->value())));
    videoFpsText_->setText(QString::fromStdString(LangSprintf("%dfps", videoFps_->value())));
    screenQualityText_->setText(
        QString::fromStdString(LangSprintf("%d%%", screenQuality_->value())));
    screenFpsText_->setText(QString::fromStdString(LangSprintf("%dfps", screenFps_->value())));
    keyFrameText_->setText(QString::fromStdString(LangSprintf("%dPack", keyFrame_->value())));
    delayText_->setText(QString::fromStdString(LangSprintf("%dms", delay_->value())));
    compressBufText_->setText(QString::fromStdString(LangSprintf("%dPack", compressBuf_->value())));
    decompressBufText_->setText(
        QString::fromStdString(LangSprintf("%dPack", decompressBuf_->value())));
    receiveBufText_->setText(QString::fromStdString(LangSprintf("%dPack", receiveBuf_->value())));
}
