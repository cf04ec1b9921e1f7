#include "app/CVolumeControlDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include <algorithm>

#include <climits>

#include "shell/LangString.h"

namespace {
constexpr int kSliderHeight = 120;
constexpr int kMaxWidth = 760;
constexpr int kScrollBarRoom = 24;
}  // namespace

CVolumeControlDlg::CVolumeControlDlg(std::unique_ptr<MixerBackend> mixer, bool recording,
                                     QWidget* parent)
    : QDialog(parent), mixer_(std::move(mixer)), recording_(recording) {
    setWindowTitle(recording ? "Recording Control" : "Volume Control");
    const auto side = recording ? MixerBackend::Side::Capture : MixerBackend::Side::Playback;
    // A card with many lines scrolls sideways rather than growing past the screen.
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* strip = new QWidget(scroll);
    auto* row = new QHBoxLayout(strip);
    auto* sources = new QButtonGroup(this);
    for (int i = 0; i < mixer_->LineCount(side); ++i) {
        const MixerLineInfo info = mixer_->Line(side, i);
        if (!info.hasVolume || !info.volumeActive) continue;
        Line line;
        line.index = i;
        auto* column = new QVBoxLayout;
        auto* name = new QLabel(QString::fromStdString(info.name), strip);
        name->setProperty(kLangKeepItemsProperty, true);
        column->addWidget(name, 0, Qt::AlignHCenter);
        line.slider = new QSlider(Qt::Vertical, strip);
        line.slider->setRange(static_cast<int>(std::max<long>(info.minimum, INT_MIN)),
                              static_cast<int>(std::min<long>(info.maximum, INT_MAX)));
        line.slider->setMinimumHeight(kSliderHeight);
        line.slider->setAccessibleName(QString::fromStdString(info.name));
        name->setBuddy(line.slider);
        column->addWidget(line.slider, 1, Qt::AlignHCenter);
        connect(line.slider, &QSlider::valueChanged, this,
                [this, side, i](int value) { mixer_->SetVolume(side, i, value); });
        if (recording) {
            line.source = new QRadioButton("Select", strip);
            sources->addButton(line.source, i);
            column->addWidget(line.source);
            connect(line.source, &QRadioButton::toggled, this, [this, i](bool on) {
                if (on) mixer_->SelectCaptureSource(i);
            });
        } else {
            line.mute = new QCheckBox("Mute", strip);
            column->addWidget(line.mute);
            connect(line.mute, &QCheckBox::toggled, this,
                    [this, i](bool on) { mixer_->SetPlaybackSwitch(i, !on); });
        }
        row->addLayout(column);
        lines_.push_back(line);
        Refresh(i);
    }
    if (lines_.empty()) row->addWidget(new QLabel("The sound card has no volume to set.", strip));
    scroll->setWidget(strip);
    outer->addWidget(scroll);
    scroll->setMinimumSize(std::min(strip->sizeHint().width(), kMaxWidth),
                           strip->sizeHint().height() + kScrollBarRoom);
    mixer_->SetChangeHandler([this, side](MixerBackend::Side changed, int index) {
        if (changed == side) Refresh(index);
    });
    for (int fd : mixer_->PollDescriptors()) {
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(notifier.get(), &QSocketNotifier::activated, this,
                [this] { mixer_->HandleEvents(); });
        notifiers_.push_back(std::move(notifier));
    }
    LangTranslateOnOpen(this);
}

CVolumeControlDlg::~CVolumeControlDlg() {
    notifiers_.clear();
    mixer_->SetChangeHandler(nullptr);
}

void CVolumeControlDlg::Refresh(int index) {
    const auto side = recording_ ? MixerBackend::Side::Capture : MixerBackend::Side::Playback;
    for (Line& line : lines_) {
        if (line.index != index) continue;
        long value = 0;
        if (!mixer_->GetVolume(side, index, &value)) return;
        const QSignalBlocker quiet(line.slider);
        line.slider->setValue(static_cast<int>(value));
    }
}
