#include "reelcast/CReelcastDlg.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "platform/DialogService.h"
#include "reelcast/ReelcastLink.h"
#include "reelcast/ReelcastMessages.h"
#include "shell/CAdjustButton_Camlink.h"
#include "shell/LangString.h"
#include "shell/ScrollCodes.h"

// The picture alone over the whole screen; a click gives the window back.
class ReelcastFullScreen : public QWidget {
  public:
    ReelcastFullScreen(CReelcastDlg* owner, StreamPlayer* player)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), owner_(owner), player_(player) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        setWindowTitle(owner->windowTitle());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        const QImage picture = player_->CurrentPicture();
        if (!picture.isNull()) {
            const QSize s = picture.size().scaled(size(), Qt::KeepAspectRatio);
            p.drawImage(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s),
                        picture);
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && owner_)
            owner_->OnCommand(CReelcastDlg::kCmdFullScreen);
    }

  private:
    QPointer<CReelcastDlg> owner_;
    StreamPlayer* player_;
};

CReelcastDlg::CReelcastDlg(ReelcastEnv env, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      MessageTarget(this),
      env_(std::move(env)) {
    setMouseTracking(true);
    if (env_.makePlayer) player_ = env_.makePlayer();
    if (player_ && !env_.sender) player_->SetStartDelay(kReceiverStartDelayMs);
    file_.SetLink(env_.link);
    file_.SetSendSpeed(env_.sendSpeed);
    file_.SetSleeper([this](int ms) { return Nap(ms); });
    file_.SetOpenError([this](const std::string& path) {
        const QString text = LangQString("Open file %s error!")
                                 .replace(QStringLiteral("%s"), QString::fromStdString(path));
        DialogService::Current().MessageBox(this, text, LangQString("Error"), MB_OK | MB_ICONSTOP);
    });
    if (player_) {
        auto pending = std::make_shared<std::atomic<bool>>(false);
        player_->SetPictureCallback([this, pending] {
            if (pending->exchange(true)) return;
            QMetaObject::invokeMethod(
                this,
                [this, pending] {
                    pending->store(false);
                    update(skin_.video);
                    if (full_) full_->update();
                },
                Qt::QueuedConnection);
        });
        ApplyVolume();
    }
    LoadSkin();
    if (env_.sender && env_.broadcastFlag) env_.broadcastFlag(true);
}

CReelcastDlg::~CReelcastDlg() {
    Close();
    if (player_) player_->SetPictureCallback(nullptr);
    delete full_.data();
}

void CReelcastDlg::LoadSkin() {
    skin_ = ReelcastSkin::Load(env_.skinFolder);
    setWindowTitle(skin_.title);
    if (!skin_.background.isNull()) {
        resize(skin_.background.size());
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect g = screen->geometry();
            move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
        }
        // The sliders' tracks are part of the face they slide over.
        QPainter p(&skin_.background);
        for (const ReelcastSkin::Slider* s : {&skin_.progress, &skin_.volume, &skin_.balance}) {
            const QImage track = skin_.Picture(s->track);
            if (!track.isNull() && s->Present()) p.drawImage(s->rect.topLeft(), track);
        }
    } else {
        resize(600, 460);
    }
    for (const ReelcastSkin::Button& b : skin_.buttons) {
        Q_UNUSED(b);  // tips are shown by the hover handling below
    }
    const QRegion shape = skin_.Shape();
    if (!shape.isEmpty()) setMask(shape);
}

void CReelcastDlg::CreateSliders() {
    if (slidersMade_) return;
    slidersMade_ = true;
    const auto make = [this](const ReelcastSkin::Slider& s, int id, WORD pos) {
        auto* slider = new CAdjustButton_Camlink(this);
        const QString thumb = skin_.PicturePath(s.thumb);
        if (thumb.isEmpty() ||
            !slider->Create(this, skin_.background, s.rect.x(), s.rect.y(), s.rect.width(), pos,
                            static_cast<UINT>(id), thumb, TRUE, QString(), 0, 0)) {
            delete slider;
            return QPointer<CAdjustButton_Camlink>();
        }
        return QPointer<CAdjustButton_Camlink>(slider);
    };
    position_ = make(skin_.progress, kSliderPosition, 0);
    if (position_) position_->setEnabled(running_.load() && env_.sender);
    if (skin_.volume.Present())
        volume_ = make(skin_.volume, kSliderVolume, static_cast<WORD>(volumePos_));
    if (skin_.balance.Present())
        balance_ = make(skin_.balance, kSliderBalance, static_cast<WORD>(balancePos_));
}

CAdjustButton_Camlink* CReelcastDlg::Slider(int id) const {
    if (id == kSliderPosition) return position_.data();
    if (id == kSliderVolume) return volume_.data();
    if (id == kSliderBalance) return balance_.data();
    return nullptr;
}

long long CReelcastDlg::PacketsSent() const {
    return file_.PacketsSent();
}

std::pair<int, int> CReelcastDlg::ChannelGains(int v, int b) {
    if (b >= kMidBalance) return {std::min(65535, static_cast<int>(v * (65535 - b) / 32767.0)), v};
    return {v, static_cast<int>(static_cast<long long>(v) * b / 32767)};
}

int CReelcastDlg::BalanceOf(int left, int right) {
    return (right - left) * 32767 / std::max({left, right, 1}) + 32767;
}

int CReelcastDlg::SeekTarget(int sliderPosition, int length) {
    int target = static_cast<int>(sliderPosition / 65535.0 * length);
    if (target == 0) target = kLeftEdgeSeek;
    return length - target >= kNearEndBytes ? target : 0;
}

void CReelcastDlg::ApplyVolume() {
    if (!player_) return;
    const auto [left, right] =
        ChannelGains(volumePos_, balance_ || skin_.balance.Present() ? balancePos_ : kMidBalance);
    player_->SetVolume(left, right);
}

void CReelcastDlg::SetPacketSize(int n) {
    std::lock_guard g(stream_);
    file_.SetPacketSize(n);
}

bool CReelcastDlg::Nap(int ms) {
    std::unique_lock g(napLock_);
    nap_.wait_for(g, std::chrono::milliseconds(ms), [this] { return !running_.load(); });
    return running_.load();
}

void CReelcastDlg::SetSliderAsync(int position) {
    QMetaObject::invokeMethod(
        this,
        [this, position] {
            if (position_ && !dragging_.load() && !position_->IsDragging())
                position_->SetPos(static_cast<WORD>(std::clamp(position, 0, 65535)));
        },
        Qt::QueuedConnection);
}

// ---- sender ----

void CReelcastDlg::OnOpenFile() {
    if (!env_.sender || openGuard_) return;
    openGuard_ = true;
    QTimer::singleShot(kOpenGuardMs, this, [this] { openGuard_ = false; });
    const QString path = env_.askFile
                             ? env_.askFile(this)
                             : DialogService::Current().GetOpenFileName(
                                   this, QString(), QString(), QString::fromLatin1(kFileFilter));
    if (path.isEmpty()) return;
    if (running_.load()) {
        Stop();
        // The class's players take the stop before the new head comes.
        QTimer::singleShot(kRestartDelayMs, this, [this, p = path.toStdString()] { StartFile(p); });
        return;
    }
    StartFile(path.toStdString());
}

bool CReelcastDlg::StartFile(const std::string& path) {
    if (!env_.sender || !player_) return false;
    if (running_.load()) Stop();
    {
        std::lock_guard g(stream_);
        if (!file_.Open(path)) return false;
        path_ = path;
        length_ = file_.GetLength();
        if (file_.FileType() == reelcast::kFileMp3)
            player_->SetFileExt(".mp3");
        else
            player_->SetFileExt(".mpg");
        player_->EmptyBuffer();
        player_->AddBuffer(file_.GetHead(), reelcast::kHeadSize);
        running_ = true;
    }
    if (env_.link) env_.link->SendMain(reelcast::BuildOpened(env_.link->MyId()));
    feed_ = std::thread(&CReelcastDlg::FeedThread, this);
    player_->OpenVideo(skin_.video, this);
    QTimer::singleShot(kRestartDelayMs, this, [this] {
        if (position_ && running_.load()) position_->setEnabled(true);
    });
    return true;
}

void CReelcastDlg::FeedThread() {
    using Clock = std::chrono::steady_clock;
    std::vector<BYTE> chunk(kChunkBytes);
    long long count = 0;
    // The class gets at most kMaxFeedBytesPerSecond, whatever the local player takes: a file
    // it cannot decode empties its queue at once and would otherwise go round as fast as the
    // link sends. Unused time is kept for at most a second (a burst after a pause).
    Clock::time_point nextFeed = Clock::now();
    while (running_.load()) {
        if (!player_->WillEmpty()) {
            if (!Nap(kFeedPollMs)) break;
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (now < nextFeed) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextFeed - now);
            if (!Nap(static_cast<int>(std::max<long long>(1, wait.count())))) break;
            continue;
        }
        nextFeed = std::max(nextFeed, now - std::chrono::seconds(1));
        if (count % kHeadRepeatChunks == 0) {
            // The first head goes twice: a piece lost of it would keep everybody waiting
            // for the next repeat.
            if (count == 0 && !file_.SendHead()) break;
            if (!file_.SendHead()) break;
        }
        int position = 0;
        int n = 0;
        bool looped = false;
        {
            // Read and queued under one hold: a jump (which empties the player and moves the
            // file) never falls between them, so the player never gets a chunk of the old place
            // after the jump's flush.
            std::lock_guard g(stream_);
            if (!file_.IsOpen()) break;
            position = file_.GetPosition();
            n = file_.Read(chunk.data(), kChunkBytes);
            if (n > 0) player_->AddBuffer(chunk.data(), n);
        }
        if (n == 0) {
            // The end: let the player play out what it has, then go round again.
            for (int i = 0; i < kEndWaits && running_.load() && !player_->IsEmpty(); ++i)
                if (!Nap(kEndWaitMs)) break;
            if (!running_.load()) break;
            std::lock_guard g(stream_);
            file_.Seek(0);
            position = file_.GetPosition();
            n = file_.Read(chunk.data(), kChunkBytes);
            player_->EmptyBuffer();
            player_->AddBuffer(chunk.data(), n);
            looped = true;
        }
        if (looped) {
            PostMessage(this, WM_SLIDER_POSITION, MakeWParam(SB_ENDSCROLL, 0),
                        HandleParam(position_.data()));
            if (!Nap(100)) break;
        }
        if (n > 0 && !file_.SendData(reelcast::kTypeData, chunk.data(), n, position)) break;
        nextFeed += std::chrono::microseconds(static_cast<long long>(n) * 1'000'000 /
                                              kMaxFeedBytesPerSecond);
        chunks_ = ++count;
        const int length = std::max(1, length_.load());
        // The chunk's end, not the file's position, which a jump may be moving now.
        if (!dragging_.load())
            SetSliderAsync(static_cast<int>(static_cast<double>(position + n) / length * 65535));
    }
}

void CReelcastDlg::OnPositionReleased(int sliderPos) {
    if (!env_.sender || !running_.load() || !player_) return;
    const int target = SeekTarget(sliderPos, length_.load());
    if (target == 0) return;
    dragging_ = true;
    {
        std::lock_guard g(stream_);
        player_->EmptyBuffer();
        file_.Seek(target);
    }
    player_->PauseVideo();
    player_->Seek(target);
    QTimer::singleShot(400, this, [this] {
        if (player_ && running_.load()) player_->PlayVideo();
        dragging_ = false;
    });
    if (position_) position_->setEnabled(false);
    QTimer::singleShot(kSliderEnableMs, this, [this] {
        if (position_ && running_.load()) position_->setEnabled(true);
    });
}

void CReelcastDlg::Stop() {
    std::unique_lock g(stream_);
    StopLocked(g);
}

void CReelcastDlg::StopLocked(std::unique_lock<std::mutex>& g) {
    bool wasRunning;
    {
        std::lock_guard n(napLock_);
        wasRunning = running_.exchange(false);
        nap_.notify_all();
    }
    std::thread feed = std::move(feed_);
    if (feed.joinable()) {
        g.unlock();
        // The feed thread waits only interruptibly and sends without the stream lock.
        feed.join();
        g.lock();
    }
    if (!wasRunning) return;
    file_.ClearPieceMap();
    if (env_.sender) {
        file_.SendControl(reelcast::kOpStop, 0);
        file_.Close();
    }
    if (player_) player_->CloseVideo();
    length_ = -1;
    g.unlock();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (position_) {
                position_->SetPos(0);
                position_->setEnabled(false);
            }
            if (fullScreen_) ShowFullScreen(false);
            update();
        },
        Qt::QueuedConnection);
}

void CReelcastDlg::Close() {
    if (closed_) return;
    closed_ = true;
    if (env_.sender && env_.broadcastFlag) env_.broadcastFlag(false);
    hide();
    // The feed ends first, so that no piece follows the notice that the broadcast closed.
    Stop();
    if (env_.sender && env_.link) env_.link->SendMain(reelcast::BuildClosed(env_.link->MyId()));
}

// ---- receiver ----

void CReelcastDlg::OnStreamPacket(const BYTE* body, int len) {
    if (env_.sender || !player_ || !body || len <= 0) return;
    const std::optional<reelcast::StreamPacket> p =
        reelcast::ParseStreamPacket({body, static_cast<std::size_t>(len)});
    if (!p) return;
    std::unique_lock g(stream_);
    switch (p->kind) {
        case reelcast::StreamPacket::Kind::kControl:
            if (!running_.load()) return;
            if (p->op == reelcast::kOpPlay) player_->PlayVideo();
            if (p->op == reelcast::kOpPause) player_->PauseVideo();
            if (p->op == reelcast::kOpStop) StopLocked(g);
            if (p->op == reelcast::kOpSeek) {
                player_->EmptyBuffer();
                player_->Seek(static_cast<int>(p->arg));
                g.unlock();
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        QTimer::singleShot(100, this, [this] {
                            if (running_.load() && player_) player_->PlayVideo();
                        });
                    },
                    Qt::QueuedConnection);
            }
            return;
        case reelcast::StreamPacket::Kind::kHead: {
            if (running_.load()) return;
            if (!file_.StoreHeadPiece(static_cast<int>(p->offset), p->bytes.data(),
                                      static_cast<int>(p->bytes.size())))
                return;
            ++headPieces_;
            file_.SetFileType(p->fileType);
            file_.SetLength(static_cast<int>(std::min<DWORD>(p->length, 0x7FFFFFFF)));
            if (!file_.IsHeadComplete()) return;
            player_->SetFileExt(p->fileType == reelcast::kFileMp3 ? ".mp3" : ".mpg");
            player_->EmptyBuffer();
            player_->SetHead(file_.GetHead(), reelcast::kHeadSize);
            player_->SetOpenPos(static_cast<int>(p->position) + 1024);
            player_->OpenVideo(skin_.video, this);
            length_ = file_.GetLength();
            running_ = true;
            return;
        }
        case reelcast::StreamPacket::Kind::kData: {
            if (!running_.load()) return;
            if (player_->WillFull()) {
                player_->EmptyBuffer();
                player_->AddBuffer(p->bytes.data(), static_cast<int>(p->bytes.size()));
                player_->Seek(static_cast<int>(p->offset));
            } else {
                player_->AddBuffer(p->bytes.data(), static_cast<int>(p->bytes.size()));
            }
            const int n = ++dataPieces_;
            if (n % kSliderEveryPieces == 0 && length_.load() > 0)
                SetSliderAsync(
                    static_cast<int>(static_cast<double>(p->offset) / length_.load() * 65535));
            return;
        }
    }
}

// ---- commands, sliders, window ----

void CReelcastDlg::OnCommand(int id) {
    switch (id) {
        case kCmdOpen:
            OnOpenFile();
            break;
        case kCmdPlay:
            if (env_.sender && running_.load()) {
                file_.SendControl(reelcast::kOpPlay, 0);
                player_->PlayVideo();
            }
            break;
        case kCmdPause:
            if (env_.sender && running_.load()) {
                file_.SendControl(reelcast::kOpPause, 0);
                player_->PauseVideo();
            }
            break;
        case kCmdStop:
            if (env_.sender && running_.load()) Stop();
            break;
        case kCmdFullScreen:
            ShowFullScreen(!fullScreen_);
            break;
        case kCmdClose:
            if (env_.sender) {
                if (env_.closeRequested)
                    env_.closeRequested();
                else
                    Close();
            }
            break;
        default:
            break;
    }
}

void CReelcastDlg::ShowFullScreen(bool on) {
    if (!player_ || on == fullScreen_) return;
    fullScreen_ = on;
    player_->FullScreenVideo(on);
    if (on) {
        if (!full_) full_ = new ReelcastFullScreen(this, player_.get());
        full_->showFullScreen();
    } else if (full_) {
        full_->hide();
    }
}

LRESULT CReelcastDlg::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        OnCommand(static_cast<int>(wParam & 0xFFFF));
        return 0;
    }
    if (message != WM_SLIDER_POSITION) return 0;
    const int code = static_cast<int>(wParam & 0xFFFF);
    const int pos = static_cast<int>((wParam >> 16) & 0xFFFF);
    const QObject* from = reinterpret_cast<const QObject*>(lParam);
    if (from && from == volume_.data()) {
        volumePos_ = pos;
        ApplyVolume();
    } else if (from && from == balance_.data()) {
        balancePos_ = pos;
        ApplyVolume();
    } else if (from == position_.data()) {
        if (code == SB_ENDSCROLL) {
            OnPositionReleased(pos);
            if (!env_.sender) dragging_ = false;
        } else {
            dragging_ = true;
        }
    }
    return 0;
}

void CReelcastDlg::paintEvent(QPaintEvent*) {
    CreateSliders();
    QPainter p(this);
    if (!skin_.background.isNull()) p.drawImage(0, 0, skin_.background);
    if (hot_ >= 0 && hot_ < static_cast<int>(skin_.buttons.size()) && !skin_.hot.isNull()) {
        const QRect r = skin_.buttons[static_cast<std::size_t>(hot_)].rect;
        p.drawImage(r.topLeft(), skin_.hot, r);
    }
    if (player_ && running_.load()) {
        const QImage picture = player_->CurrentPicture();
        if (!picture.isNull() && !fullScreen_) p.drawImage(skin_.video, picture);
    }
}

void CReelcastDlg::mouseMoveEvent(QMouseEvent* e) {
    if (draggingWindow_) {
        move(e->globalPosition().toPoint() - dragFrom_);
        return;
    }
    const int hit = skin_.HitTest(e->position().toPoint());
    if (hit != hot_) {
        const int was = hot_;
        hot_ = hit;
        if (was >= 0) update(skin_.buttons[static_cast<std::size_t>(was)].rect);
        if (hit >= 0) {
            update(skin_.buttons[static_cast<std::size_t>(hit)].rect);
            setToolTip(LangTranslateText(QString(skin_.buttons[static_cast<std::size_t>(hit)].tip)
                                             .replace(QLatin1Char('_'), QLatin1Char(' '))));
        } else {
            setToolTip(QString());
        }
    }
}

void CReelcastDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (fullScreen_) {
        ShowFullScreen(false);
        return;
    }
    if (skin_.HitTest(e->position().toPoint()) < 0) {
        // The background drags the window, as a caption would.
        draggingWindow_ = true;
        dragFrom_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
    }
}

void CReelcastDlg::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (draggingWindow_) {
        draggingWindow_ = false;
        return;
    }
    const int hit = skin_.HitTest(e->position().toPoint());
    if (hit >= 0)
        PostMessage(this, WM_COMMAND,
                    static_cast<WPARAM>(skin_.buttons[static_cast<std::size_t>(hit)].command), 0);
}

void CReelcastDlg::leaveEvent(QEvent*) {
    if (hot_ >= 0) {
        update(skin_.buttons[static_cast<std::size_t>(hot_)].rect);
        hot_ = -1;
    }
}

void CReelcastDlg::keyPressEvent(QKeyEvent* e) {
    // Enter and Escape leave the window open.
    e->accept();
}

void CReelcastDlg::closeEvent(QCloseEvent* e) {
    // Only the close button (sender) or the teacher's notice (receiver) closes the window.
    e->ignore();
}
