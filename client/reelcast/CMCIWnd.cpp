#include "reelcast/CMCIWnd.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <filesystem>
#include <fstream>

#include "reelcast/CMpgStreamPlayer.h"
#include "reelcast/MidiSynth.h"

namespace {

std::string LowerExtension(const std::string& path) {
    std::string e = std::filesystem::path(path).extension().string();
    for (char& c : e)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return e;
}

}  // namespace

CMCIWnd::CMCIWnd(PlayerFactory makePlayer, QWidget* parent)
    : QWidget(parent), makePlayer_(std::move(makePlayer)) {
    timer_.setInterval(kTimerMs);
    connect(&timer_, &QTimer::timeout, this, &CMCIWnd::OnTimer);
    hide();
}

CMCIWnd::~CMCIWnd() {
    Close();
}

int CMCIWnd::FileTypeOf(const std::string& path) {
    // The file's own extension: a folder called "wav.files" does not make a MIDI file a wave.
    const std::string e = LowerExtension(path);
    if (e == ".wav") return kWave;
    if (e == ".mid") return kMidi;
    if (e == ".avi") return kAvi;
    if (e == ".mpg" || e == ".dat" || e == ".mpeg") return kMpeg;
    if (e == ".mp3") return kMp3;
    return kNone;
}

BOOL CMCIWnd::Create(QWidget* parent, QRect rect, int id) {
    Close();
    if (parent) setParent(parent);
    setGeometry(rect);
    id_ = id + 100;
    show();
    return TRUE;
}

int CMCIWnd::Open(const std::string& path, int flags) {
    Close();
    state_ = kNoDevice;
    path_ = path;
    flags_ = flags;
    type_ = FileTypeOf(path);
    if (type_ == kNone) return 0;
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!in || ec || size == 0 || size > kMaxFileBytes) {
        error_ = QStringLiteral("The file cannot be opened");
        return 0;
    }
    bytes_.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    bytes_.resize(static_cast<std::size_t>(in.gcount()));
    playExt_ = LowerExtension(path);
    if (type_ == kMidi) {
        // Rendered whole by the synthesiser, then played as the wave it makes.
        auto wave = midi::RenderToWave(bytes_, &error_);
        bytes_.clear();
        if (!wave) return 0;
        bytes_ = std::move(*wave);
        playExt_ = ".wav";
    }
    if (!makePlayer_ || !(player_ = makePlayer_())) {
        error_ = QStringLiteral("No player");
        return 0;
    }
    error_.clear();
    state_ = kOpen;
    player_->SetPictureCallback([this] {
        QMetaObject::invokeMethod(
            this, [this] { update(); }, Qt::QueuedConnection);
    });
    timer_.start();
    firstPictureOnly_ = false;
    if (flags_ & (kPlayNow | kRepeat | kCloseAtEnd)) {
        Play();
    } else if (type_ == kAvi || type_ == kMpeg || type_ == kMp3) {
        // The first picture shows, without sound; a wave waits for Play.
        firstPictureOnly_ = true;
        player_->SetVolume(0, 0);
        Play();
    }
    return 0;
}

void CMCIWnd::Play() {
    if (!player_ || !IsOpen()) return;
    if (!firstPictureOnly_) player_->SetVolume(65535, 65535);
    player_->CloseVideo();
    player_->SetFileExt(playExt_);
    player_->EmptyBuffer();
    player_->AddBuffer(bytes_.data(), static_cast<int>(bytes_.size()));
    player_->SetEndOfData();
    player_->OpenVideo(rect(), this);
    state_ = kOpen | kPlayingBit;
}

void CMCIWnd::Close() {
    timer_.stop();
    if (player_) {
        player_->SetPictureCallback(nullptr);
        player_->CloseVideo();
    }
    player_.reset();
    bytes_.clear();
    path_.clear();
    state_ = kNoDevice;
}

void CMCIWnd::GetPosition(long* position, int* fraction) const {
    long at = 0;
    int part = 0;
    if (auto* p = dynamic_cast<const CMpgStreamPlayer*>(player_.get())) {
        at = static_cast<long>(std::max(0.0, p->PictureTime()) * 1000);
        if (type_ != kAvi && type_ != kMpeg && p->SoundRate() > 0)
            at = static_cast<long>(p->SoundFramesWritten() * 1000 / p->SoundRate());
        if (!bytes_.empty())
            part = static_cast<int>(std::min<long long>(p->BytesConsumed(), bytes_.size()) * 65535 /
                                    static_cast<long long>(bytes_.size()));
    }
    if (position) *position = at;
    if (fraction) *fraction = part;
}

void CMCIWnd::OnTimer() {
    if (!player_ || !IsPlaying()) return;
    if (firstPictureOnly_) {
        firstPictureOnly_ = false;
        player_->PauseVideo();
        player_->SetVolume(65535, 65535);
        state_ = kOpen;
        return;
    }
    GetPosition(&lastPosition_, nullptr);
    if (!player_->Finished()) return;
    ++playedToEnd_;
    if (flags_ & kRepeat) {
        Play();
    } else if (flags_ & kCloseAtEnd) {
        Close();
    } else {
        state_ = kOpen;
    }
}

void CMCIWnd::PlayEventSound(const std::string& path, bool repeat) {
    QMetaObject::invokeMethod(
        this,
        [this, path, repeat] {
            if (path.empty())
                Close();
            else
                Open(path, repeat ? (kPlayNow | kRepeat) : kPlayNow);
        },
        Qt::QueuedConnection);
}

void CMCIWnd::paintEvent(QPaintEvent*) {
    if (!player_ || (type_ != kAvi && type_ != kMpeg)) return;
    const QImage picture = player_->CurrentPicture();
    if (picture.isNull()) return;
    QPainter p(this);
    p.drawImage(rect(), picture);
}

void CMCIWnd::keyReleaseEvent(QKeyEvent* e) {
    if ((flags_ & kCloseAtEnd) &&
        (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Tab))
        Close();
    if (parentWidget()) QCoreApplication::sendEvent(parentWidget(), e);
}

void CMCIWnd::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && (flags_ & kCloseAtEnd)) Close();
}
