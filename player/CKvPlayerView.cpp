#include "player/CKvPlayerView.h"

#include <QMetaObject>
#include <QPointer>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QThread>

#include <chrono>
#include <cstring>
#include <thread>

#include "base/ByteOrder.h"
#include "courseware/CKvExplorer.h"
#include "media/CVocWnd.h"
#include "media/CWaveBase.h"
#include "player/CKvPlayerDoc.h"
#include "player/CTextBarDlg.h"
#include "player/PlayerRecordParse.h"
#include "player/PlayerVideoOutput.h"
#include "recording/CourseRecordFormat.h"
#include "screen/CScreenWnd.h"
#include "screen/ScreenPenLayer.h"
#include "whiteboard/CWhiteBoardWnd.h"

namespace {

constexpr BYTE kStudentRole = 2;

// A lesson's voice is heard on channels of its own; speakers beyond them are not mixed in.
VocWndSettings PlayerVoiceSettings() {
    VocWndSettings settings;
    settings.mixOverflowSpeakers = false;
    return settings;
}

// The position slider jumps to where its groove is clicked (and is dragged from there), so that
// a click anywhere on it seeks on release, as a drag of the handle does.
class PositionSliderStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

CKvPlayerView::CKvPlayerView(PlayerViewOptions options, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("KvPlayerView"));

    webPane_ = new QWidget(this);
    webPane_->setObjectName(QStringLiteral("WebPane"));
    ExplorerSeams seams;
    const std::string pages = options.pagesFolder.string();
    seams.state = [pages] {
        // The player follows page changes as a student does (the pending frame of a page change
        // is loaded once the page has loaded) and never sends one.
        ExplorerState state;
        state.role = kStudentRole;
        state.receiveDir = pages;
        return state;
    };
    explorer_ = new CKvExplorer(std::move(seams), std::move(options.browser), webPane_);
    explorer_->setObjectName(QStringLiteral("Explorer%1").arg(player::IDC_EXPLORER));
    webPane_->hide();

    whiteboard_ = new CWhiteBoardWnd(WhiteboardSettings{}, this);
    whiteboard_->CreateBoard(this, QRect(0, 0, 400, 300), true);
    whiteboard_->setObjectName(QStringLiteral("Whiteboard"));

    screen_ = new CScreenWnd(this, options.localScreen);
    screen_->setObjectName(QStringLiteral("ScreenWnd"));
    // The lesson's screen annotations are drawn over the picture, as a viewer in class sees
    // them.
    board_ = std::make_unique<ScreenPenLayer>();
    screen_->SetAnnotationLayer(board_.get());
    screen_->SetCommandSink([this](UINT id) {
        if (id == CScreenWnd::kCmdFullView && fullViewRequest_) fullViewRequest_();
    });
    // Fit-to-window starts on; the first screen frame turns it off (1:1 with scroll bars).
    if (!screen_->FitToWindow()) screen_->ToggleFitToWindow();
    screen_->hide();

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("Slider%1").arg(player::IDC_POSITION_SLIDER));
    auto* sliderStyle = new PositionSliderStyle;
    sliderStyle->setParent(slider_);
    slider_->setStyle(sliderStyle);
    slider_->setRange(0, 100);
    slider_->setValue(0);
    connect(slider_, &QSlider::sliderPressed, this, &CKvPlayerView::OnSliderMoved);
    connect(slider_, &QSlider::sliderMoved, this, &CKvPlayerView::OnSliderMoved);
    connect(slider_, &QSlider::sliderReleased, this, &CKvPlayerView::OnSliderReleased);
    clock_ = new QLabel(QStringLiteral("00:00/00:00"), this);
    clock_->setObjectName(QStringLiteral("Clock%1").arg(player::IDC_CLOCK));
    clock_->setAlignment(Qt::AlignCenter);

    if (options.voice) {
        voc_ = std::make_unique<CVocWnd>();
        voc_->Create(PlayerVoiceSettings());
    }

    clockTimer_.setInterval(kClockTimerMs);
    connect(&clockTimer_, &QTimer::timeout, this, &CKvPlayerView::OnClockTick);
    clockTimer_.start();
    LayoutChildren();
}

CKvPlayerView::~CKvPlayerView() {
    clockTimer_.stop();
    // The engine plays into this view: it stops before the windows go.
    if (doc_) doc_->Engine().Stop();
    if (voc_) voc_->Destroy();
    // The board goes before the screen window (a child): nothing draws on it after this.
    screen_->SetAnnotationLayer(nullptr);
    screen_->SetCommandSink({});
}

void CKvPlayerView::ListSeams(PlayerSeams& out) const {
    AddSeam(out, "CKvPlayerView", "channelBarRequest_", channelBarRequest_);
    AddSeam(out, "CKvPlayerView", "fullViewRequest_", fullViewRequest_);
}

bool CKvPlayerView::OnInterfaceThread() const {
    return QThread::currentThread() == thread();
}

void CKvPlayerView::OnInterface(std::function<void()> fn) {
    if (OnInterfaceThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void CKvPlayerView::PlayRecord(DWORD wParam, const RECORD_HOLDER& holder) {
    PlayRecord(wParam, holder.data, holder.time, holder.sourceUserId);
}

void CKvPlayerView::PlayRecord(DWORD wParam, std::span<const BYTE> data, DWORD time, DWORD sender) {
    if (wParam == player::kEndNotice) {
        OnInterface([this] { ShowEnded(); });
        return;
    }
    const int track = static_cast<int>(wParam & 0xFFFF);
    const int channel = static_cast<int>((wParam >> 16) & 0xFFFF) >> 4;
    switch (track) {
        case course::kTrackText: {
            if (OnInterfaceThread()) {
                AppendText(data);
            } else {
                RECORD_HOLDER copy(data, time, sender);
                QMetaObject::invokeMethod(
                    this, [this, copy = std::move(copy)] { AppendText(copy.data); },
                    Qt::QueuedConnection);
            }
            break;
        }
        case course::kTrackWhiteboard:
            whiteboard_->OnGraphData(data.data(), static_cast<int>(data.size()), sender);
            RequestPane(Pane::kWhiteboard);
            break;
        case course::kTrackVideo:
            PlayVideo(data, sender, channel);
            break;
        case course::kTrackVoice:
            PlayVoice(data, sender, channel);
            break;
        case course::kTrackScreen:
            if (firstScreenFrame_.exchange(false)) {
                QPointer<CScreenWnd> screen(screen_);
                OnInterface([screen] {
                    if (screen) screen->ToggleFitToWindow();
                });
            }
            RequestPane(Pane::kScreen);
            screen_->OnPlayerScreenData(data);
            break;
        case course::kTrackWebPage: {
            RECORD_HOLDER copy(data, time, sender);
            OnInterface([this, copy = std::move(copy)] {
                ShowPane(Pane::kWeb);
                explorer_->OnWebPageSync(copy.data);
            });
            break;
        }
        case course::kTrackCursor:
            screen_->OnCursorData(data);
            break;
        case course::kTrackAnnotation:
            screen_->OnBoardData(data);
            break;
        default:
            break;  // SCLK and anything unknown
    }
}

void CKvPlayerView::AppendText(std::span<const BYTE> data) {
    if (!textBar_) return;
    const auto* text = reinterpret_cast<const char*>(data.data());
    const std::size_t length =
        static_cast<std::size_t>(std::find(data.begin(), data.end(), BYTE{0}) - data.begin());
    textBar_->AppendLine(QString::fromUtf8(text, static_cast<qsizetype>(length)));
}

void CKvPlayerView::PlayVideo(std::span<const BYTE> data, DWORD sender, int channel) {
    if (channel < 0 || channel >= player::kVideoChannels) return;
    if (data.size() < kMinVideoFrameBytes) return;
    PlayerVideoOutput* video = video_.load();
    if (!video) return;
    if (!video->VideoFullScreen(channel)) {
        OnInterface([this, channel] {
            if (channelBarRequest_) channelBarRequest_(channel);
        });
    }
    video->ShowVideoFrame(channel, data, sender);
}

void CKvPlayerView::PlayVoice(std::span<const BYTE> data, DWORD sender, int channel) {
    const auto voice = player::ParseVoiceRecord(data);
    if (!voice) return;
    BYTE pcm[kVoicePcmBytes] = {};
    bool decoded = false;
    const bool mayRest = voice->blocks > kVoiceRestAfterBlocks && !OnInterfaceThread();
    for (int i = 0; i < voice->blocks; ++i) {
        const std::span<const BYTE> block = voice->Block(i);
        int channelNo = 0;
        if (voc_ && voc_->AddVoice(voice->codec, block.data(), static_cast<int>(block.size()), pcm,
                                   sender, &channelNo, channel) == kVoicePcmBytes)
            decoded = true;
        ++voiceBlocks_;
        if (mayRest && i % 2 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(kVoiceRestMs));
    }
    if (decoded) {
        if (PlayerVideoOutput* video = video_.load())
            video->ShowSoundLevel(CWaveBase::CalcVolume(pcm, kVoicePcmBytes, 16));
    }
}

void CKvPlayerView::RequestPane(Pane pane) {
    if (pane_.load() == pane) return;
    OnInterface([this, pane] { ShowPane(pane); });
}

void CKvPlayerView::ShowPane(Pane pane) {
    pane_.store(pane);
    whiteboard_->setVisible(pane == Pane::kWhiteboard);
    screen_->setVisible(pane == Pane::kScreen);
    webPane_->setVisible(pane == Pane::kWeb);
    update();
}

void CKvPlayerView::ResetForNewSource() {
    if (textBar_) textBar_->Clear();
    whiteboard_->ClearAll();
}

void CKvPlayerView::ResetVideo() {
    if (PlayerVideoOutput* video = video_.load()) video->ResetVideoWindows();
}

void CKvPlayerView::ClearSoundLevel() {
    if (PlayerVideoOutput* video = video_.load()) video->ClearSoundLevel();
}

void CKvPlayerView::ShowEnded() {
    // The screen window leaves its full-view display; every video window its full screen.
    if (screen_->FullScreen()) screen_->SetFullScreen(false);
    if (PlayerVideoOutput* video = video_.load()) video->LeaveVideoFullScreen();
    ShowPane(Pane::kWhiteboard);
    screen_->ClearPicture();
    slider_->setValue(0);
    clock_->setText(QStringLiteral("00:00/00:00"));
    if (doc_) doc_->Engine().SetElapsedSeconds(0);
}

void CKvPlayerView::OnPlaybackEnd() {
    // The engine stands paused at the start of the source: Play plays it again.
    ShowEnded();
    if (doc_) emit doc_->StateChanged();
}

void CKvPlayerView::OnReplayedCommand(const ReplayedCommand& c) {
    const DWORD wParam = (static_cast<DWORD>(c.channel) << 16) | static_cast<DWORD>(c.track);
    PlayRecord(wParam, c.data, c.time, c.senderId);
}

int CKvPlayerView::VoiceQueuedBytes() {
    return voc_ ? static_cast<int>(voc_->GetMaxPlaybackFill()) : 0;
}

void CKvPlayerView::ResetVoiceChannels() {
    if (voc_) voc_->ResetChannels();
}

QString CKvPlayerView::FormatClock(DWORD elapsedSeconds, std::int64_t totalMs) {
    // Nothing to show while the length is unknown.
    if (totalMs <= 0) return QStringLiteral("00:00/00:00");
    const std::int64_t total = totalMs / 1000;
    return QString::asprintf("%.2d:%.2d/%.2d:%.2d", static_cast<int>(elapsedSeconds / 60),
                             static_cast<int>(elapsedSeconds % 60), static_cast<int>(total / 60),
                             static_cast<int>(total % 60));
}

void CKvPlayerView::OnClockTick() {
    if (!doc_) return;
    CCourseEngine& engine = doc_->Engine();
    if (!engine.IsOpen() || !engine.IsPlaying()) return;
    const std::int64_t total = engine.GetTotalLength();
    if (total <= 0) {
        slider_->setValue(0);
        clock_->setText(FormatClock(0, total));
        return;
    }
    const DWORD elapsed = engine.ElapsedSeconds() + 1;
    engine.SetElapsedSeconds(elapsed);
    const double position =
        static_cast<double>(elapsed) * 1000.0 / static_cast<double>(total) * 100.0;
    if (!sliderHeld_) slider_->setValue(static_cast<int>(std::min(position, 100.0)));
    clock_->setText(FormatClock(elapsed, total));
}

void CKvPlayerView::OnSliderMoved() {
    sliderHeld_ = true;
    if (doc_ && doc_->Engine().IsOpen()) doc_->Engine().SetPlaying(FALSE);
}

void CKvPlayerView::OnSliderReleased() {
    sliderHeld_ = false;
    if (!doc_ || !doc_->Engine().IsOpen()) return;
    CCourseEngine& engine = doc_->Engine();
    ResetVideo();
    const int position = slider_->value();
    engine.Seek(position);
    const std::int64_t total = engine.GetTotalLength();
    if (total > 0) engine.SetElapsedSeconds(static_cast<DWORD>(position * total / 100000));
    // A seek resumes playing, also before the length is known.
    engine.SetPlaying(TRUE);
    emit doc_->StateChanged();
}

void CKvPlayerView::SetFullView(bool full) {
    fullView_ = full;
    // The picture is scaled to the view rather than the screen's mode switched; in full view
    // a click on it leaves full view.
    if (screen_->FitToWindow() != full) screen_->ToggleFitToWindow();
    screen_->SetFullScreen(full);
    LayoutChildren();
}

void CKvPlayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutChildren();
}

void CKvPlayerView::LayoutChildren() {
    const int w = width();
    const int h = height();
    const int y = fullView_ ? h : h - kRowHeight;
    clock_->setGeometry(w - kClockWidth, y, kClockWidth, kRowHeight);
    slider_->setGeometry(0, y, std::max(0, w - kClockWidth - 5), kRowHeight);
    clock_->setVisible(!fullView_);
    slider_->setVisible(!fullView_);
    webPane_->setGeometry(0, 0, w, std::max(0, h - 27));
    const QRect content(0, 0, w, std::max(0, y - 2));
    explorer_->setGeometry(content);
    screen_->setGeometry(content);
    whiteboard_->setGeometry(content);
}
