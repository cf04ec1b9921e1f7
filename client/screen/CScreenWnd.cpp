#include "screen/CScreenWnd.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QScrollBar>

#include <chrono>
#include <utility>

#include "screen/ScreenFrameDecoder.h"
#include "screen/ScreenViewMath.h"
#include "screen/VirtualKeys.h"

using namespace screen;

namespace {

constexpr int kFitScrollSize = 10;
constexpr DWORD kKeyDownLParam = 1;
constexpr DWORD kKeyUpLParam = 0xC0000001;

// The caster's pointer: an arrow with a white edge.
void DrawPointer(QPainter& p, QPoint at) {
    static const QPoint arrow[] = {{0, 0}, {0, 16}, {4, 12}, {7, 19}, {9, 18}, {6, 11}, {11, 11}};
    QPolygon shape;
    for (const QPoint& q : arrow)
        shape << at + q;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::white);
    p.setBrush(Qt::black);
    p.drawPolygon(shape);
    p.restore();
}

}  // namespace

CScreenWnd::CScreenWnd(QWidget* parent, QSize localScreen) : CScrollWnd(parent) {
    remote_ = localScreen.isEmpty() ? QSize(1024, 768) : localScreen;
    back_ = QImage(remote_.width() + kPointerRoom, remote_.height() + kPointerRoom,
                   QImage::Format_RGB32);
    back_.fill(Qt::black);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    UpdateScrollSizes();
}

CScreenWnd::~CScreenWnd() {
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        stopping_ = true;
        queue_.clear();
    }
    queueChanged_.notify_all();
    if (decodeThread_.joinable()) decodeThread_.join();
}

QSize CScreenWnd::RemoteSize() const {
    std::lock_guard<std::mutex> guard(lock_);
    return remote_;
}

QImage CScreenWnd::Picture() const {
    std::lock_guard<std::mutex> guard(lock_);
    return back_.copy(0, 0, remote_.width(), remote_.height());
}

QPoint CScreenWnd::CursorPosition() const {
    std::lock_guard<std::mutex> guard(lock_);
    return cursor_;
}

QRect CScreenWnd::FittedRect() const {
    const QSize r = RemoteSize();
    return FitRectToAspect(r.width(), r.height(), QRect(QPoint(0, 0), viewport()->size()));
}

void CScreenWnd::UpdateScrollSizes() {
    const QSize r = RemoteSize();
    if (fit_ || full_)
        ResetScrollSizes(kFitScrollSize, kFitScrollSize);
    else
        ResetScrollSizes(r.width(), r.height());
}

std::size_t CScreenWnd::LargestDecodeBuffer() const {
    std::lock_guard<std::mutex> guard(decodeLock_);
    return decoder_.LargestBuffer();
}

// ---- frames, pointer, annotations (any thread) ----

void CScreenWnd::OnScreenData(std::span<const BYTE> body) {
    // What the checks refuse is never queued.
    const std::optional<FrameView> frame = ParseScreenFrame(body);
    if (!frame) return;
    long long pixels = 0;
    QRegion places;
    for (const FrameBlock& b : frame->blocks) {
        pixels += static_cast<long long>(b.width) * b.height;
        places += QRect(b.x, b.y, b.width, b.height);
    }
    const QSize area(frame->Width(), frame->Height());
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        if (stopping_) return;
        const auto full = [&] {
            return !queue_.empty() && (queue_.size() >= kMaxQueuedFrames ||
                                       queuedBytes_ + body.size() > kMaxQueuedBytes ||
                                       queuedPixels_ + pixels > kMaxQueuedPixels);
        };
        // Frames carry only the blocks that changed, so a frame left out leaves its places
        // stale until they change again. Waiting frames this one draws over entirely give way
        // first (nothing of theirs would be seen); only when that is not room enough is this
        // one dropped.
        if (full()) {
            // The bounding rectangles sort out most at once; the exact test, which costs with
            // the blocks of both, is made for a bounded number of frames per arrival.
            const QRect reach = places.boundingRect();
            int exactTests = 0;
            for (auto it = queue_.begin(); it != queue_.end();) {
                if (it->area == area && reach.contains(it->places.boundingRect()) &&
                    exactTests++ < kMaxCoverTests && it->places.subtracted(places).isEmpty()) {
                    queuedBytes_ -= it->body.size();
                    queuedPixels_ -= it->pixels;
                    it = queue_.erase(it);
                    ++framesSuperseded_;
                } else {
                    ++it;
                }
            }
        }
        if (full()) {
            ++framesDropped_;
            return;
        }
        queue_.push_back(
            {std::vector<BYTE>(body.begin(), body.end()), pixels, area, std::move(places)});
        queuedBytes_ += body.size();
        queuedPixels_ += pixels;
        if (!decodeThread_.joinable()) decodeThread_ = std::thread([this] { DecodeThread(); });
    }
    queueChanged_.notify_all();
}

void CScreenWnd::DecodeThread() {
    for (;;) {
        std::vector<BYTE> body;
        std::uint64_t clears = 0;
        {
            std::unique_lock<std::mutex> guard(queueLock_);
            queueChanged_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            body = std::move(queue_.front().body);
            queuedPixels_ -= queue_.front().pixels;
            queue_.pop_front();
            queuedBytes_ -= body.size();
            decoding_ = true;
            clears = clears_;
        }
        DecodeFrame(body, clears);
        ++framesDecoded_;
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            decoding_ = false;
        }
        queueChanged_.notify_all();
    }
}

bool CScreenWnd::WaitForFrames(int timeoutMs) const {
    std::unique_lock<std::mutex> guard(queueLock_);
    return queueChanged_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [this] { return stopping_ || (queue_.empty() && !decoding_); });
}

bool CScreenWnd::DecodeFrame(std::span<const BYTE> body, std::optional<std::uint64_t> clears) {
    const std::optional<FrameView> frame = ParseScreenFrame(body);
    if (!frame) return false;
    bool sizeChanged = false;
    QRect drawn;
    {
        std::lock_guard<std::mutex> decoding(decodeLock_);
        // Taken off the queue before the picture was cleared: of the broadcast before.
        if (clears && *clears != clears_.load()) return false;
        if (!SetRemoteSizeDecoding(frame->Width(), frame->Height(), &sizeChanged)) return false;
        // Band by band: painting waits at most for one band's copy.
        drawn = decoder_.Decode(*frame, [this](const QImage& band, int rows, QPoint at) {
            std::lock_guard<std::mutex> guard(lock_);
            PutBand(back_, band, rows, at);
        });
    }
    // The pointer is drawn over the picture again wherever it stands.
    const QPoint cursor = CursorPosition();
    if (!drawn.isEmpty() && cursor.x() >= 0)
        drawn |= QRect(cursor, QSize(kPointerRoom, kPointerRoom));
    if (sizeChanged || !drawn.isEmpty()) QueueRepaint(drawn, sizeChanged);
    return true;
}

bool CScreenWnd::SetRemoteSizeDecoding(int width, int height, bool* changed) {
    *changed = false;
    if (!AreaTaken(width, height)) return false;
    const QSize size(width, height);
    if (size == RemoteSize()) return true;
    // The new buffer is made and cleared outside the window's lock; the old one goes after.
    QImage fresh(width + kPointerRoom, height + kPointerRoom, QImage::Format_RGB32);
    if (fresh.isNull()) return false;  // no memory for it
    fresh.fill(Qt::black);
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::swap(back_, fresh);
        remote_ = size;
    }
    *changed = true;
    return true;
}

bool CScreenWnd::SetRemoteSize(int width, int height) {
    bool changed = false;
    bool ok = false;
    {
        std::lock_guard<std::mutex> decoding(decodeLock_);
        ok = SetRemoteSizeDecoding(width, height, &changed);
    }
    if (changed) QueueRepaint(QRect(), true);
    return ok;
}

void CScreenWnd::OnPlayerScreenData(std::span<const BYTE> body) {
    DecodeFrame(body, std::nullopt);
}

void CScreenWnd::OnCursorData(std::span<const BYTE> body) {
    const std::optional<InputBody> in = ParseInputBody(body);
    if (!in || in->kind != 0) return;
    if (controlling_) return;  // the viewer's own pointer is the one that counts
    QRect changed;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const QPoint now(LParamX(in->msg.lParam), LParamY(in->msg.lParam));
        if (now == cursor_) return;
        changed = QRect(cursor_, QSize(kPointerRoom, kPointerRoom)) |
                  QRect(now, QSize(kPointerRoom, kPointerRoom));
        cursor_ = now;
    }
    QueueRepaint(changed, false);
}

void CScreenWnd::SetAnnotationLayer(ScreenAnnotationLayer* layer) {
    std::lock_guard<std::mutex> guard(lock_);
    annotation_ = layer;
}

bool CScreenWnd::AnnotationShown() const {
    std::lock_guard<std::mutex> guard(lock_);
    return annotationShown_;
}

void CScreenWnd::OnBoardData(std::span<const BYTE> command) {
    if (command.empty()) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!annotation_) return;  // no annotation engine in this build
        if (!annotationShown_) {
            // The picture as it is now, shared: the board copies what it needs when it is
            // first shown, and the next frame drawn leaves this one as it was.
            annotation_->SetBackground(back_, remote_);
            annotationShown_ = true;
        }
        if (command[0] == kAnnotationEnded) annotationShown_ = false;
        annotation_->DrawCommand(command);
    }
    QueueRepaint({}, true);
}

void CScreenWnd::QueueRepaint(const QRect& remote, bool all) {
    {
        std::lock_guard<std::mutex> guard(repaintLock_);
        repaintRect_ |= remote;
        repaintAll_ = repaintAll_ || all;
    }
    // One call on its way at a time: it takes whatever was gathered until it runs.
    if (repaintQueued_.exchange(true)) return;
    ++repaintsQueued_;
    QMetaObject::invokeMethod(
        this,
        [this] {
            repaintQueued_ = false;
            QRect rect;
            bool whole = false;
            {
                std::lock_guard<std::mutex> guard(repaintLock_);
                rect = std::exchange(repaintRect_, QRect());
                whole = std::exchange(repaintAll_, false);
            }
            if (whole) {
                UpdateScrollSizes();
                viewport()->update();
                return;
            }
            if (!rect.isEmpty()) viewport()->update(ClientRectOf(rect).adjusted(-1, -1, 1, 1));
        },
        Qt::QueuedConnection);
}

QRect CScreenWnd::ClientRectOf(const QRect& remote) const {
    if (fit_) {
        const QRect f = FittedRect();
        const QSize r = RemoteSize();
        const double s = static_cast<double>(f.height()) / std::max(1, r.height());
        return QRect(f.left() + static_cast<int>(remote.left() * s),
                     f.top() + static_cast<int>(remote.top() * s),
                     static_cast<int>(remote.width() * s) + 2,
                     static_cast<int>(remote.height() * s) + 2);
    }
    return remote.translated(-GetScrollPosition());
}

// ---- painting ----

void CScreenWnd::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.fillRect(event->rect(), Qt::black);
    std::lock_guard<std::mutex> guard(lock_);
    const QRect source(QPoint(0, 0), remote_);
    if (fit_) {
        const QRect f = FitRectToAspect(remote_.width(), remote_.height(),
                                        QRect(QPoint(0, 0), viewport()->size()));
        if (annotationShown_ && annotation_) {
            annotation_->PaintTo(p, f);
            return;
        }
        p.drawImage(f, back_, source);
        if (cursor_.x() >= 0) DrawPointer(p, RemoteToFitted(cursor_, f, remote_));
        return;
    }
    const QPoint origin = -GetScrollPosition();
    if (annotationShown_ && annotation_) {
        annotation_->PaintTo(p, QRect(origin, remote_));
        return;
    }
    // 1:1: the part of the picture under the repainted area, drawn at its own size (the rest of
    // the pane stays black when the picture is smaller).
    const QRect shown = event->rect().translated(-origin) & source;
    if (!shown.isEmpty()) p.drawImage(shown.topLeft() + origin, back_, shown);
    if (cursor_.x() >= 0) DrawPointer(p, cursor_ + origin);
}

void CScreenWnd::resizeEvent(QResizeEvent* event) {
    CScrollWnd::resizeEvent(event);
    viewport()->update();
}

void CScreenWnd::scrollContentsBy(int dx, int dy) {
    CScrollWnd::scrollContentsBy(dx, dy);
    viewport()->update();
}

// ---- modes ----

void CScreenWnd::SetFullScreen(bool full) {
    full_ = full;
    UpdateScrollSizes();
    viewport()->update();
}

void CScreenWnd::ToggleFitToWindow() {
    fit_ = !fit_;
    UpdateScrollSizes();
    viewport()->update();
}

void CScreenWnd::ClearPicture() {
    {
        // A frame being drawn is finished first (at most one frame's wait); frames of the
        // broadcast before, waiting or already taken off the queue, are not drawn any more.
        std::lock_guard<std::mutex> decoding(decodeLock_);
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            queue_.clear();
            queuedBytes_ = 0;
            queuedPixels_ = 0;
            ++clears_;
        }
        queueChanged_.notify_all();
        std::lock_guard<std::mutex> guard(lock_);
        back_.fill(Qt::black);
        cursor_ = QPoint(-1, -1);
        annotationShown_ = false;
    }
    viewport()->update();
}

void CScreenWnd::WatchUser(DWORD member) {
    watched_ = member;
    controlling_ = true;
    if (watchHook_) watchHook_(member);
}

void CScreenWnd::Reset() {
    watched_ = 0xFFFFFFFF;
    const bool was = controlling_.exchange(false);
    if (was && resetHook_) resetHook_();
}

// ---- remote input ----

void CScreenWnd::SendInput(BYTE kind, const WireMsg& msg) {
    if (controlling_ && inputSink_) inputSink_(kind, msg);
}

void CScreenWnd::SendMouse(DWORD message, const QPoint& client) {
    if (!controlling_) return;
    QPoint remote;
    if (fit_) {
        remote = FittedToRemote(client, FittedRect(), RemoteSize());
    } else {
        remote = client + GetScrollPosition();
    }
    WireMsg m;
    m.message = message;
    m.lParam = MakeLParam(remote.x(), remote.y());
    SendInput(kInputMouse, m);
}

namespace {

DWORD ButtonMessage(Qt::MouseButton button, DWORD left, DWORD right, DWORD middle) {
    switch (button) {
        case Qt::LeftButton:
            return left;
        case Qt::RightButton:
            return right;
        case Qt::MiddleButton:
            return middle;
        default:
            return 0;
    }
}

}  // namespace

void CScreenWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && full_ && !controlling_ && commandSink_)
        commandSink_(kCmdFullView);
    const DWORD m = ButtonMessage(event->button(), kWmLButtonDown, kWmRButtonDown, kWmMButtonDown);
    if (m) SendMouse(m, event->position().toPoint());
}

void CScreenWnd::mouseReleaseEvent(QMouseEvent* event) {
    const DWORD m = ButtonMessage(event->button(), kWmLButtonUp, kWmRButtonUp, kWmMButtonUp);
    if (m) SendMouse(m, event->position().toPoint());
}

void CScreenWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !full_ && !controlling_ && commandSink_)
        commandSink_(kCmdFullView);
    const DWORD m =
        ButtonMessage(event->button(), kWmLButtonDblClk, kWmRButtonDblClk, kWmMButtonDblClk);
    if (m) SendMouse(m, event->position().toPoint());
}

void CScreenWnd::mouseMoveEvent(QMouseEvent* event) {
    SendMouse(kWmMouseMove, event->position().toPoint());
}

bool CScreenWnd::KeyMessage(const QKeyEvent& event, bool down, WireMsg* msg) {
    // Alt+F4 closes windows here; it is never sent.
    if (event.key() == Qt::Key_F4 && (event.modifiers() & Qt::AltModifier)) return false;
    const BYTE vk = VirtualKeyOf(event.key(), (event.modifiers() & Qt::KeypadModifier) != 0,
                                 event.nativeVirtualKey());
    if (vk == 0) return false;
    msg->message = down ? kWmKeyDown : kWmKeyUp;
    msg->wParam = vk;
    msg->lParam = down ? kKeyDownLParam : kKeyUpLParam;
    return true;
}

void CScreenWnd::SendKey(const QKeyEvent& event) {
    WireMsg m;
    if (KeyMessage(event, event.type() == QEvent::KeyPress, &m)) SendInput(kInputKey, m);
}

void CScreenWnd::keyPressEvent(QKeyEvent* event) {
    if (full_ && !controlling_ &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
         event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) &&
        commandSink_)
        commandSink_(kCmdFullView);
    SendKey(*event);
    // Function keys are the frame's as well (full view, the default layout, the speaker).
    if (event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F35) event->ignore();
}

void CScreenWnd::keyReleaseEvent(QKeyEvent* event) {
    SendKey(*event);
}

void CScreenWnd::closeEvent(QCloseEvent* event) {
    if (full_ && commandSink_) commandSink_(kCmdFullView);
    event->ignore();
    hide();
}
