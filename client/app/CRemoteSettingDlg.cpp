#include "app/CRemoteSettingDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

#include "config/BandwidthPresets.h"
#include "config/CSysParam.h"
#include "shell/LangString.h"

namespace {

struct SizeRow {
    int width;
    int height;
};
constexpr SizeRow kSizes[] = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}};
constexpr int kDefaultSizeRow = 1;
constexpr const char* kSizeNames[] = {"160 x 120", "176 x 144", "320 x 240", "352 x 288",
                                      "640 x 480"};
constexpr const char* kVideoCodecs[] = {"H263 QCIF", "MPEG4"};
constexpr const char* kVoiceCodecs[] = {"G723.1 6.4kbps", "G723 24kbps", "G721 32kbps",
                                        "G723 40kbps", "PCM  176kbps"};
constexpr const char* kScreenCodecs[] = {"Color dither", "Definition dither"};
constexpr const char* kBandwidths[] = {"No limited", "64 Kbps",   "128 Kbps",
                                       "256 Kbps",   "384 Kbps",  "512 Kbps",
                                       "768 Kbps",   "1024 Kbps", "2048 Kbps"};

int SizeRowOf(int width) {
    for (int i = 0; i < static_cast<int>(std::size(kSizes)); ++i)
        if (kSizes[i].width == width) return i;
    return kDefaultSizeRow;
}

QComboBox* Combo(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    return c;
}

QSlider* Slider(QWidget* parent, const char* name, int lo, int hi, int value) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setValue(std::clamp(value, lo, hi));
    return s;
}

QWidget* WithLabel(QSlider* slider, QLabel* label) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(slider, 1);
    label->setMinimumWidth(50);
    row->addWidget(label);
    return box;
}

}  // namespace

CRemoteSettingDlg::CRemoteSettingDlg(const CSysParam& p, QWidget* parent) : QDialog(parent) {
    setObjectName("RemoteSettingDialog");
    setWindowTitle(LangQString("Remote setting"));
    result_ = p.CurrentMediaSettings();

    auto* video = new QGroupBox(LangQString("Video"), this);
    auto* videoForm = new QFormLayout(video);
    videoQuality_ = Slider(video, "VideoQuality", 1, 100, p.m_nVideoQuality);  // 1036
    videoQualityLabel_ = new QLabel(video);                                    // 1062
    videoFps_ = Slider(video, "VideoFps", 1, 30, p.m_nVideoFPS);               // 1030
    videoFpsLabel_ = new QLabel(video);                                        // 1063
    videoCodec_ = Combo(video, "VideoCodec");                                  // 1037
    for (const char* n : kVideoCodecs)
        videoCodec_->addItem(QString::fromUtf8(n));
    videoCodec_->setCurrentIndex(std::clamp(p.m_nVideoCompressionStyle, 0, 1));
    videoSize_ = Combo(video, "VideoSize");  // 1159
    for (const char* n : kSizeNames)
        videoSize_->addItem(QString::fromUtf8(n));
    videoSize_->setCurrentIndex(SizeRowOf(p.m_szVideo.cx));
    videoSize_->setEnabled(videoCodec_->currentIndex() != 0);
    videoBandwidth_ = Combo(video, "VideoBandwidth");  // 1041
    videoForm->addRow(LangQString("Quality:"), WithLabel(videoQuality_, videoQualityLabel_));
    videoForm->addRow(LangQString("Frame rate:"), WithLabel(videoFps_, videoFpsLabel_));
    videoForm->addRow(LangQString("Compressor:"), videoCodec_);
    videoForm->addRow(LangQString("Video size:"), videoSize_);
    videoForm->addRow(LangQString("Bandwidth:"), videoBandwidth_);

    auto* voice = new QGroupBox(LangQString("Voice"), this);
    auto* voiceForm = new QFormLayout(voice);
    voiceCodec_ = Combo(voice, "VoiceCodec");  // 1038
    for (const char* n : kVoiceCodecs)
        voiceCodec_->addItem(QString::fromUtf8(n));
    voiceCodec_->setCurrentIndex(std::clamp(p.m_nVoiceCompressStyle, 0, 4));
    voiceForm->addRow(LangQString("Compressor:"), voiceCodec_);

    auto* screen = new QGroupBox(LangQString("Screen"), this);
    auto* screenForm = new QFormLayout(screen);
    screenCodec_ = Combo(screen, "ScreenCodec");  // 1039
    for (const char* n : kScreenCodecs)
        screenCodec_->addItem(LangQString(n));
    screenCodec_->setCurrentIndex(std::clamp(p.m_nImageCompressionStyle, 0, 1));
    screenQuality_ = Slider(screen, "ScreenQuality", 1, 100, p.m_nImageQuality);  // 1035
    screenQualityLabel_ = new QLabel(screen);                                     // 1064
    screenFps_ = Slider(screen, "ScreenFps", 1, 25, p.m_nImageFPS);               // 1029
    screenFpsLabel_ = new QLabel(screen);                                         // 1065
    screenBandwidth_ = Combo(screen, "ScreenBandwidth");                          // 1040
    screenForm->addRow(LangQString("Compressor:"), screenCodec_);
    screenForm->addRow(LangQString("Quality:"), WithLabel(screenQuality_, screenQualityLabel_));
    screenForm->addRow(LangQString("Frame rate:"), WithLabel(screenFps_, screenFpsLabel_));
    screenForm->addRow(LangQString("Bandwidth:"), screenBandwidth_);

    for (QComboBox* c : {videoBandwidth_, screenBandwidth_})
        for (const char* n : kBandwidths)
            c->addItem(LangQString(n));
    videoBandwidth_->setCurrentIndex(BandwidthToIndex(p.m_nVideoBandWidth));
    screenBandwidth_->setCurrentIndex(BandwidthToIndex(p.m_nScrBandWidth));

    connect(videoCodec_, &QComboBox::currentIndexChanged, this,
            [this](int index) { videoSize_->setEnabled(index != 0); });
    // The labels follow a slider when it is let go (and on keyboard steps).
    for (QSlider* s : {videoQuality_, videoFps_, screenQuality_, screenFps_}) {
        connect(s, &QSlider::sliderReleased, this, [this] { UpdateLabels(); });
        connect(s, &QSlider::actionTriggered, this, [this](int) { UpdateLabels(); });
    }
    UpdateLabels();

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* send =
        buttons->addButton(LangQString("Send setting"), QDialogButtonBox::AcceptRole);
    send->setObjectName("SendSetting");
    buttons->addButton(LangQString("Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName("Cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &CRemoteSettingDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CRemoteSettingDlg::reject);

    auto* columns = new QHBoxLayout;
    auto* leftColumn = new QVBoxLayout;
    leftColumn->addWidget(video);
    leftColumn->addWidget(voice);
    columns->addLayout(leftColumn);
    columns->addWidget(screen, 0, Qt::AlignTop);
    auto* whole = new QVBoxLayout(this);
    whole->addLayout(columns);
    whole->addWidget(buttons);
}

void CRemoteSettingDlg::UpdateLabels() {
    videoQualityLabel_->setText(QString("%1%").arg(videoQuality_->sliderPosition()));
    videoFpsLabel_->setText(QString("%1fps").arg(videoFps_->sliderPosition()));
    screenQualityLabel_->setText(QString("%1%").arg(screenQuality_->sliderPosition()));
    screenFpsLabel_->setText(QString("%1fps").arg(screenFps_->sliderPosition()));
}

void CRemoteSettingDlg::accept() {
    MEDIA_SETTINGS& r = result_;
    r.videoQuality = static_cast<BYTE>(videoQuality_->value());
    r.videoFPS = static_cast<BYTE>(videoFps_->value());
    r.videoCompressionStyle = static_cast<BYTE>(std::max(videoCodec_->currentIndex(), 0));
    const int row = videoSize_->currentIndex();
    if (row >= 0 && row < static_cast<int>(std::size(kSizes))) {
        r.videoWidth = static_cast<WORD>(kSizes[row].width);
        r.videoHeight = static_cast<WORD>(kSizes[row].height);
    }
    r.videoBandWidth = static_cast<WORD>(IndexToBandwidth(videoBandwidth_->currentIndex()));
    r.voiceCompressStyle = static_cast<BYTE>(std::max(voiceCodec_->currentIndex(), 0));
    r.imageCompressionStyle = static_cast<BYTE>(std::max(screenCodec_->currentIndex(), 0));
    r.imageQuality = static_cast<BYTE>(screenQuality_->value());
    r.imageFPS = static_cast<BYTE>(screenFps_->value());
    r.scrBandWidth = static_cast<WORD>(IndexToBandwidth(screenBandwidth_->currentIndex()));
    QDialog::accept();
}
