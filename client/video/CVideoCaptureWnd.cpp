#include "video/CVideoCaptureWnd.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <chrono>

#include "media/VideoFrame.h"
#include "media/VideoImage.h"
#include "media/VideoStreamCodec.h"
#include "shell/LangString.h"
#include "shell/QueuedRepaint.h"
#include "video/CVideoCapture.h"
#include "video/VideoCastTransport.h"

namespace {
constexpr int kMaxCarriedLatenessMs = 2000;
constexpr int kPreferredWidth = 320;
constexpr int kPreferredHeight = 240;
constexpr DWORD kAllReceivers = 0xFFFFFFFF;
}  // namespace

CVideoCaptureWnd::CVideoCaptureWnd(VideoCastTransport& transport, QWidget* parent)
    : QWidget(parent), transport_(transport) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    tipFormat_ = LangQString("Video:Frame:%dfps Flux:%d kbps Size:%d*%d User:%d");
    statsTimer_.setInterval(kStatsPeriodMs);
    connect(&statsTimer_, &QTimer::timeout, this, &CVideoCaptureWnd::OnStatsTimer);
    statsTimer_.start();
}

CVideoCaptureWnd::~CVideoCaptureWnd() {
    statsTimer_.stop();
    CloseDevice(TRUE);
    StopThreads();
}

void CVideoCaptureWnd::SetSettings(const VideoCastSettings& settings) {
    next_ = settings;
}

void CVideoCaptureWnd::Fail(const char* text) {
    if (error_) error_(LangQString(text));
}

BOOL CVideoCaptureWnd::OpenDevice(BOOL startCodec) {
    if (deviceOpen_) return TRUE;
    if (!running_.load()) s_ = next_;  // the running threads keep the settings they started with
    capture_ = std::make_unique<CVideoCapture>();
    capture_->SetFrameRate(s_.fps);
    if (!capture_->Create(s_.width, s_.height, s_.driver,
                          [this](std::span<const BYTE> p) { OnCaptureFrame(p); })) {
        capture_.reset();
        return FALSE;
    }
    deviceOpen_ = true;
    // The encoder opens with the threads. A camera reset keeps the cast and its receivers but
    // stopped the codec: it starts again here with the new settings.
    if (startCodec && !running_.load() && HasCast()) {
        const bool direct = mode_.load() == kModeDirect;
        const WORD tcpPort = direct ? viewerTcpPort_.load() : WORD{0};
        StartThreads(!s_.mediaByUdp && (!direct || tcpPort != 0), direct ? viewerTcpIp_ : 0,
                     tcpPort);
    }
    if (s_.tooltip) setToolTip(LangQString("Video capture window"));
    update();
    return TRUE;
}

bool CVideoCaptureWnd::HasCast() const {
    if (castOpen_) return true;
    std::lock_guard<std::mutex> guard(receiversLock_);
    return !receivers_.empty();
}

BOOL CVideoCaptureWnd::CloseDevice(BOOL stopCast) {
    if (!deviceOpen_) return TRUE;
    if (stopCast && running_.load()) StopCast();
    deviceOpen_ = false;
    // Joins the capture thread: no callback runs afterwards, and no fixed pause is needed.
    capture_.reset();
    if (!stopCast) StopThreads();
    {
        std::lock_guard<std::mutex> guard(previewLock_);
        preview_ = QImage();
    }
    update();
    return TRUE;
}

bool CVideoCaptureWnd::StartThreads(bool wantTcp, DWORD linkIp, WORD linkPort) {
    if (running_.load()) return true;
    if (wantTcp) {
        if (!transport_.ConnectLinks(linkIp, linkPort)) {
            Fail("Failed to connect the server!");
            return false;
        }
        linksOpen_ = true;
    }
    encoder_ = std::make_unique<VideoStreamEncoder>(s_.codecSettings);
    if (!encoder_->Open(s_.codec, s_.width, s_.height, s_.fps, s_.quality)) {
        encoder_.reset();
        if (linksOpen_) transport_.CloseLinks();
        linksOpen_ = false;
        Fail("Initial MPG4 fail, please setup the driver!");
        return false;
    }
    running_.store(true);
    encodeThread_ = std::thread(&CVideoCaptureWnd::EncodeLoop, this);
    sendThread_ = std::thread(&CVideoCaptureWnd::SendLoop, this);
    return true;
}

void CVideoCaptureWnd::StopThreads() {
    if (running_.exchange(false)) {
        { std::lock_guard<std::mutex> a(rawLock_); }
        rawReady_.notify_all();
        { std::lock_guard<std::mutex> b(encodedLock_); }
        encodedReady_.notify_all();
    }
    if (encodeThread_.joinable()) encodeThread_.join();
    if (sendThread_.joinable()) sendThread_.join();
    encoder_.reset();
    if (linksOpen_) transport_.CloseLinks();
    linksOpen_ = false;
    {
        std::lock_guard<std::mutex> a(rawLock_);
        raw_.clear();
    }
    {
        std::lock_guard<std::mutex> b(encodedLock_);
        encoded_.clear();
    }
    periodFrames_.store(0);
    periodBytes_.store(0);
}

BOOL CVideoCaptureWnd::StartCastToUsers(std::vector<DWORD> members) {
    if (banned_.load() || !OpenDevice(TRUE)) return FALSE;
    mode_.store(kModeGroup);
    if (!StartThreads(!s_.mediaByUdp, 0, 0)) return FALSE;
    const DWORD group = video::CastGroupId(transport_.MyId());
    if (groupExists_) {
        {
            std::lock_guard<std::mutex> guard(receiversLock_);
            receivers_.clear();
            receiverCount_.store(0);
        }
        transport_.CloseGroup(group);
        groupExists_ = false;
    }
    const DWORD me = transport_.MyId();
    members.erase(std::remove(members.begin(), members.end(), me), members.end());
    {
        std::lock_guard<std::mutex> guard(receiversLock_);
        receivers_ = members;
        receiverCount_.store(static_cast<int>(receivers_.size()));
    }
    transport_.OpenGroup(group, members);
    groupExists_ = true;
    castOpen_ = true;
    classCast_.store(true);
    return TRUE;
}

BOOL CVideoCaptureWnd::StartCastViaServer(DWORD member) {
    if (banned_.load() || !OpenDevice(TRUE)) return FALSE;
    {
        std::lock_guard<std::mutex> guard(receiversLock_);
        if (std::find(receivers_.begin(), receivers_.end(), member) != receivers_.end())
            return TRUE;
    }
    mode_.store(kModeGroup);
    if (!StartThreads(!s_.mediaByUdp, 0, 0)) return FALSE;
    {
        std::lock_guard<std::mutex> guard(receiversLock_);
        receivers_.push_back(member);
        receiverCount_.store(static_cast<int>(receivers_.size()));
    }
    const DWORD group = video::CastGroupId(transport_.MyId());
    if (!groupExists_) {
        transport_.OpenGroup(group, {member});
        groupExists_ = true;
    } else {
        transport_.AddGroupMembers(group, {member});
    }
    return TRUE;
}

BOOL CVideoCaptureWnd::StartCastToUser(DWORD member) {
    if (banned_.load() || castOpen_ || !OpenDevice(TRUE)) return FALSE;
    mode_.store(kModeDirect);
    viewer_ = member;
    const WORD tcpPort = viewerTcpPort_.load();
    if (!StartThreads(!s_.mediaByUdp && tcpPort != 0, viewerTcpIp_, tcpPort)) return FALSE;
    DWORD ip = 0;
    WORD port = 0;
    if (transport_.AddUdpPeer(member, &ip, &port)) {
        viewerIp_.store(ip);
        viewerUdpPort_.store(port);
    }
    std::lock_guard<std::mutex> guard(receiversLock_);
    receivers_.assign(1, member);
    receiverCount_.store(1);
    return TRUE;
}

void CVideoCaptureWnd::SetViewerAddress(DWORD ip, WORD port) {
    viewerTcpIp_ = ip;
    viewerTcpPort_.store(port);
}

void CVideoCaptureWnd::AddReceiver(DWORD member) {
    if (!castOpen_) return;
    transport_.NotifyMember(member, video::kCastJoinedWord);
    {
        std::lock_guard<std::mutex> guard(receiversLock_);
        if (std::find(receivers_.begin(), receivers_.end(), member) == receivers_.end())
            receivers_.push_back(member);
        receiverCount_.store(static_cast<int>(receivers_.size()));
    }
    transport_.AddGroupMembers(video::CastGroupId(transport_.MyId()), {member});
    KeyFrameSoon(s_.fps);
}

void CVideoCaptureWnd::KeyFrameSoon(int frames) {
    // The encoder itself is the encode thread's; the request crosses threads atomically.
    if (encoder_) encoder_->KeyFrameWithin(frames);
}

void CVideoCaptureWnd::RemoveReceiver(DWORD member) {
    std::vector<DWORD> removed;
    bool empty = false;
    {
        std::lock_guard<std::mutex> guard(receiversLock_);
        if (member == kAllReceivers) {
            removed.swap(receivers_);
        } else {
            auto it = std::find(receivers_.begin(), receivers_.end(), member);
            if (it == receivers_.end()) return;
            receivers_.erase(it);
            removed.push_back(member);
        }
        receiverCount_.store(static_cast<int>(receivers_.size()));
        empty = receivers_.empty();
    }
    const DWORD group = video::CastGroupId(transport_.MyId());
    if (groupExists_ && !removed.empty()) transport_.RemoveGroupMembers(group, removed);
    if (!castOpen_ && empty && groupExists_) {
        transport_.CloseGroup(group);
        groupExists_ = false;
    }
}

void CVideoCaptureWnd::ToggleSuspend() {
    const bool banned = !banned_.load();
    banned_.store(banned);
    if (banned) {
        transport_.NotifyGroup(video::CastGroupId(transport_.MyId()), video::kViewBannedWord);
        StopCast();
    }
}

void CVideoCaptureWnd::StopCast() {
    periodFrames_.store(0);
    periodBytes_.store(0);
    viewerTcpPort_.store(0);
    const bool anyone = castOpen_ || receiverCount_.load() > 0;
    if (anyone && mode_.load() == kModeGroup) {
        const DWORD group = video::CastGroupId(transport_.MyId());
        transport_.NotifyGroup(group, video::kCastEndedWord);
        if (groupExists_) transport_.CloseGroup(group);
        groupExists_ = false;
    }
    castOpen_ = false;
    classCast_.store(false);
    {
        std::lock_guard<std::mutex> guard(receiversLock_);
        receivers_.clear();
        receiverCount_.store(0);
    }
    StopThreads();
    if (mode_.load() == kModeDirect && viewer_ != 0) {
        transport_.RemoveUdpPeer(viewer_);
        viewer_ = 0;
        viewerIp_.store(0);
        viewerUdpPort_.store(0);
    }
}

BOOL CVideoCaptureWnd::IsCasting() const {
    return !banned_.load() && receiverCount_.load() > 0 ? TRUE : FALSE;
}

std::vector<DWORD> CVideoCaptureWnd::Receivers() const {
    std::lock_guard<std::mutex> guard(receiversLock_);
    return receivers_;
}

QSize CVideoCaptureWnd::GetPreferredSize() const {
    if (deviceOpen_ && s_.width > 0 && s_.height > 0) return QSize(s_.width, s_.height);
    return QSize(kPreferredWidth, kPreferredHeight);
}

void CVideoCaptureWnd::OnCaptureFrame(std::span<const BYTE> picture) {
    if (captureTap_) captureTap_(picture);
    const std::size_t size = static_cast<std::size_t>(s_.width) * s_.height * 3;
    if (picture.size() != size) return;
    {
        // The preview: the newest picture, shown on the interface thread.
        QImage img = video::BgrBottomUpToImage(picture, s_.width, s_.height);
        std::lock_guard<std::mutex> guard(previewLock_);
        preview_ = std::move(img);
    }
    QueueRepaint(this, repaintQueued_);
    if (banned_.load() || !running_.load()) return;
    if (!classCast_.load() && receiverCount_.load() == 0) return;
    const std::size_t limit =
        s_.bandwidthKbps > 1 ? static_cast<std::size_t>(std::max(1, s_.compressBufSize)) : 1;
    {
        std::lock_guard<std::mutex> guard(rawLock_);
        if (raw_.size() < limit) raw_.emplace_back(picture.begin(), picture.end());
    }
    rawReady_.notify_one();
}

void CVideoCaptureWnd::EncodeLoop() {
    using clock = std::chrono::steady_clock;
    const int interval = s_.fps > 0 ? 1000 / s_.fps : 0;
    auto last = clock::now() - std::chrono::milliseconds(interval);
    long long carried = 0;
    std::vector<BYTE> out(encoder_->Bound());
    const std::size_t queueLimit = static_cast<std::size_t>(std::max(1, s_.compressBufSize));
    while (running_.load()) {
        std::vector<BYTE> frame;
        {
            std::unique_lock<std::mutex> lock(rawLock_);
            rawReady_.wait(lock, [this] { return !running_.load() || !raw_.empty(); });
            if (!running_.load()) break;
            frame = std::move(raw_.front());
            raw_.pop_front();
        }
        bool room;
        {
            std::lock_guard<std::mutex> guard(encodedLock_);
            room = encoded_.size() <= queueLimit;
        }
        if (carried > kMaxCarriedLatenessMs) carried = 0;
        const auto now = clock::now();
        const long long elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count() + carried;
        if (elapsed < interval || !room) continue;  // too early, or the sender is behind
        carried = elapsed - interval;
        last = now;
        const int len = encoder_->Encode(frame, out);
        if (len <= 0) continue;
        const bool group = mode_.load() == kModeGroup;
        std::size_t header = 0;
        Message m;
        m.bytes =
            video::BuildVideoFrameMessage(group, transport_.MyId(), s_.codec, s_.width, s_.height,
                                          std::span<const BYTE>(out).first(len), &header);
        m.headerSize = header;
        if (m.bytes.size() - header > kMaxBody) continue;  // receivers would drop it
        {
            std::lock_guard<std::mutex> guard(encodedLock_);
            encoded_.push_back(std::move(m));
        }
        encodedReady_.notify_one();
    }
}

void CVideoCaptureWnd::SendLoop() {
    while (running_.load()) {
        Message m;
        {
            std::unique_lock<std::mutex> lock(encodedLock_);
            encodedReady_.wait(lock, [this] { return !running_.load() || !encoded_.empty(); });
            if (!running_.load()) break;
            m = std::move(encoded_.front());
            encoded_.pop_front();
        }
        if (Send(m.bytes, m.headerSize)) {
            framesSent_.fetch_add(1);
            bytesSent_.fetch_add(m.bytes.size());
            periodFrames_.fetch_add(1);
            periodBytes_.fetch_add(m.bytes.size());
            transport_.Record(std::span<const BYTE>(m.bytes).subspan(m.headerSize));
        }
    }
}

bool CVideoCaptureWnd::Send(const std::vector<BYTE>& message, std::size_t) {
    const bool group = mode_.load() == kModeGroup;
    const bool tcp = !s_.mediaByUdp && (group || viewerTcpPort_.load() != 0);
    if (tcp) {
        // Retried until it goes or the cast stops.
        while (running_.load()) {
            if (transport_.SendOnLinks(message)) return true;
            std::unique_lock<std::mutex> lock(encodedLock_);
            encodedReady_.wait_for(lock, std::chrono::milliseconds(kLinkRetryMs),
                                   [this] { return !running_.load(); });
        }
        return false;
    }
    if (group) {
        transport_.SendUdpToServer(message, s_.bandwidthKbps);
    } else {
        const DWORD ip = viewerIp_.load();
        const WORD port = viewerUdpPort_.load();
        if (ip == 0 || port == 0) return false;
        transport_.SendUdp(ip, port, message, s_.bandwidthKbps);
    }
    return true;
}

QString CVideoCaptureWnd::StatsText(const QString& format, unsigned frames,
                                    unsigned long long bytes, int periodMs, int width, int height,
                                    int receivers) {
    const int ms = std::max(1, periodMs);
    const int fps = static_cast<int>(frames * 1000ULL / static_cast<unsigned>(ms));
    const int kbps = static_cast<int>(bytes * 8ULL / static_cast<unsigned>(ms));
    return QString::asprintf(format.toUtf8().constData(), fps, kbps, width, height, receivers);
}

void CVideoCaptureWnd::OnStatsTimer() {
    const unsigned frames = periodFrames_.exchange(0);
    const unsigned long long bytes = periodBytes_.exchange(0);
    if (!s_.tooltip || !deviceOpen_) return;
    tipText_ = StatsText(tipFormat_, frames, bytes, kStatsPeriodMs, s_.width, s_.height,
                         receiverCount_.load());
    setToolTip(tipText_);
}

void CVideoCaptureWnd::SetIdlePicture(const QImage& picture) {
    idle_ = picture;
    update();
}

void CVideoCaptureWnd::paintEvent(QPaintEvent*) {
    QImage img;
    {
        std::lock_guard<std::mutex> guard(previewLock_);
        img = preview_;
    }
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!deviceOpen_) {
        if (!idle_.isNull()) p.drawImage(rect(), idle_);
        return;
    }
    if (img.isNull()) return;
    const QSize scaled = img.size().scaled(size(), Qt::KeepAspectRatio);
    const QSize shown = img.width() <= width() && img.height() <= height() ? img.size() : scaled;
    p.drawImage(
        QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown), img);
}

void CVideoCaptureWnd::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* preview = menu.addAction(LangQString("Preview video"));
    preview->setCheckable(true);
    preview->setChecked(deviceOpen_);
    QAction* ban = menu.addAction(LangQString("Ban view video"));
    ban->setCheckable(true);
    ban->setChecked(banned_.load());
    QAction* chosen = menu.exec(event->globalPos());
    if (!chosen || !menuHandler_) return;
    menuHandler_(chosen == preview ? kCmdPreview : kCmdBanView);
}
