#include "screen/CScreenCaster.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "base/ByteOrder.h"
#include "platform/CJpeg.h"
#include "protocol/ProtocolHeaders.h"
#include "screen/ScreenBlockCodec.h"
#include "screen/ScreenMessages.h"

using namespace screen;

namespace {

constexpr int kLowestPriority = 19;            // nice value of the worker threads
constexpr std::size_t kSlotSlack = 64 * 1024;  // JPEG headers and block heads

void LowerThisThread() {
    // Linux applies a nice value to one thread when given its thread id.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kLowestPriority);
}

}  // namespace

CScreenCaster::CScreenCaster(ScreenSource& source, ScreenTransport& transport,
                             ScreenCastOptions options)
    : source_(source), transport_(transport), options_(options) {}

CScreenCaster::~CScreenCaster() {
    Stop();
}

std::size_t CScreenCaster::HeaderBytes() const {
    return mode_ == kModeDirect ? kDirectHeaderSize : kRelayHeaderSize;
}

std::vector<BYTE> CScreenCaster::MessageHeader(DWORD word) const {
    const DWORD me = transport_.MyId();
    if (mode_ == kModeDirect) {
        const auto h = MakeDirectHeader(word, me);
        return {h.begin(), h.end()};
    }
    const auto h = MakeRelayHeader(mode_ == kModeToMember ? kRelayWordToUser : kRelayWordToGroup,
                                   target_, me, word);
    return {h.begin(), h.end()};
}

void CScreenCaster::SetArea(int areaMode, DesktopWindow window) {
    areaMode_ = areaMode == kAreaWindow ? kAreaWindow : kAreaScreen;
    window_ = areaMode == kAreaWindow ? window : 0;
}

void CScreenCaster::SetPeer(DWORD ip, UINT port) {
    peerTcpIp_ = ip;
    peerTcpPort_ = port;
}

void CScreenCaster::RequestFullFrame(int captures) {
    fullCounter_ = kFullFrameEvery - std::clamp(captures, 1, 3);
    ++fullRequests_;
}

bool CScreenCaster::Start(const StartParams& p) {
    if (running_) return false;
    mode_ = p.mode;
    target_ = p.target;
    style_ = p.style == 1 ? 1 : 0;
    quality_ = std::clamp(p.quality, 1, 100);
    if (style_ == 0 && quality_ >= 70) quality_ = kQualityCap;
    interval_ = std::max(p.intervalMs, 10);
    peerUdpIp_ = p.peerUdpIp;
    peerUdpPort_ = p.peerUdpPort;
    if (!transport_.MediaByUdp() && (mode_ != kModeDirect || peerTcpIp_ != 0)) {
        if (!transport_.ConnectLink(1, peerTcpIp_, peerTcpPort_)) {
            peerTcpIp_ = 0;
        } else if (peerTcpIp_ != 0 && !transport_.ConnectLink(2, peerTcpIp_, peerTcpPort_)) {
            transport_.CloseLinks();
            peerTcpIp_ = 0;
        }
    }
    SetArea(p.areaMode, p.window);
    SetFormat(style_ == 1 ? kJpegFormat : quality_ / 20, (quality_ % 20) * 5);
    StartGetScreen();
    // A slot holds a whole frame of the screen even when nothing compresses: the largest
    // cast area is the screen, at 4 bytes a pixel (rounded rows), plus the heads.
    const QRect screen = source_.ScreenRect();
    const std::size_t raw =
        ImageSize(std::max(screen.width(), 1), std::max(screen.height(), 1), 32);
    slotBytes_ = kRelayHeaderSize + 1 + sizeof(BITMAPINFOHEADER) + 4 * kMaxPaletteEntries + 1 +
                 kMaxBlocks * kBlockHeadBytes + MemEncodeBound(raw) + kSlotSlack;
    for (auto& s : slots_)
        s.assign(slotBytes_, 0);
    writeIndex_ = readIndex_ = filled_ = 0;
    slotLength_ = {};
    running_ = true;
    cursor_ = std::thread([this] { CursorThread(); });
    capture_ = std::thread([this] { CaptureThread(); });
    send_ = std::thread([this] { SendThread(); });
    return true;
}

void CScreenCaster::Stop() {
    if (!running_.exchange(false) && !cursor_.joinable()) return;
    { std::lock_guard<std::mutex> guard(lock_); }
    wake_.notify_all();
    for (std::thread* t : {&cursor_, &capture_, &send_})
        if (t->joinable()) t->join();
    for (auto& s : slots_)
        std::vector<BYTE>().swap(s);
    EndGetScreen();
    if (!transport_.MediaByUdp()) transport_.CloseLinks();
}

bool CScreenCaster::SleepWhileRunning(int ms) {
    std::unique_lock<std::mutex> guard(lock_);
    wake_.wait_for(guard, std::chrono::milliseconds(std::max(ms, 0)),
                   [this] { return !running_.load(); });
    return running_.load();
}

// ---- the transport rule ----

int CScreenCaster::SendOnAnyLink(std::span<const BYTE> message, int bandwidth) {
    for (int link : {1, 2})
        if (transport_.LinkConnected(link)) return transport_.SendOnLink(link, message, bandwidth);
    const DWORD ip = mode_ == kModeDirect ? peerTcpIp_.load() : 0;
    const UINT port = mode_ == kModeDirect ? peerTcpPort_.load() : 0;
    for (int link : {1, 2}) {
        if (!running_) return 0;
        if (!transport_.ConnectLink(link, ip, port)) SleepWhileRunning(kReconnectPauseMs);
    }
    return 0;
}

bool CScreenCaster::SendMessage(std::span<const BYTE> message, bool frame) {
    const int bandwidth = frame ? options_.bandwidthKbps : 0;
    bool tcp = false;
    if (mode_ != kModeDirect) {
        tcp = !transport_.MediaByUdp();
        if (!tcp) transport_.SendUdp(0, 0, message, bandwidth);
    } else {
        tcp = !transport_.MediaByUdp() && peerTcpIp_ != 0;
        if (!tcp) transport_.SendUdp(peerUdpIp_, peerUdpPort_, message, bandwidth);
    }
    if (tcp) {
        // A frame waits for the link (retried every 10 ms until sent or stopped); a pointer
        // position is not worth waiting for.
        while (SendOnAnyLink(message, bandwidth) == 0) {
            if (!frame || !SleepWhileRunning(kTcpRetryMs)) return false;
        }
    }
    const std::size_t header = HeaderBytes();
    if (message.size() > header)
        transport_.Record(frame ? kRecordFrame : kRecordCursor, message.subspan(header));
    if (mode_ == kModeToGroup && transport_.RelayToMulticast()) transport_.SendMulticast(message);
    bytesSent_ += message.size();
    return true;
}

// ---- the threads ----

void CScreenCaster::CursorThread() {
    LowerThisThread();
    QPoint last(-1, -1);
    const int period = std::max(interval_ / 4, 1);
    while (running_) {
        QPoint at;
        bool send = source_.Pointer(&at);
        if (send && areaMode_ == kAreaWindow) {
            const QRect r = source_.WindowRect(window_);
            send = r.contains(at);
            at -= r.topLeft();
        }
        if (send && at != last) {
            std::vector<BYTE> m = MessageHeader(kCursorWord);
            const std::vector<BYTE> body = BuildCursorBody(at.x(), at.y());
            m.insert(m.end(), body.begin(), body.end());
            if (SendMessage(m, false)) ++cursorsSent_;
            last = at;
        }
        SleepWhileRunning(period);
    }
}

void CScreenCaster::CaptureThread() {
    LowerThisThread();
    using Clock = std::chrono::steady_clock;
    while (running_) {
        const auto began = Clock::now();
        int index = 0;
        {
            std::unique_lock<std::mutex> guard(lock_);
            if (!wake_.wait_for(guard, std::chrono::milliseconds(kWaitMs),
                                [this] { return !running_ || filled_ < 2; }))
                continue;
            if (!running_) break;
            index = writeIndex_;
        }
        // The slot at the write index is not counted as filled: only this thread touches it.
        std::vector<BYTE>& slot = slots_[static_cast<std::size_t>(index)];
        const std::vector<BYTE> header = MessageHeader(kFrameWord);
        std::memcpy(slot.data(), header.data(), header.size());
        bool full = false;
        if (++fullCounter_ >= kFullFrameEvery) {
            fullCounter_ = 0;
            full = true;
        }
        const std::size_t body =
            CaptureFrame(std::span<BYTE>(slot).subspan(header.size()), full ? TRUE : FALSE);
        if (body > 0) {
            std::lock_guard<std::mutex> guard(lock_);
            slotLength_[static_cast<std::size_t>(index)] = header.size() + body;
            writeIndex_ = 1 - writeIndex_;
            ++filled_;
        }
        wake_.notify_all();
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
        const int rest = std::min<int>(interval_ - static_cast<int>(spent.count()), kWaitMs);
        if (rest > 0) SleepWhileRunning(rest);
    }
}

void CScreenCaster::SendThread() {
    LowerThisThread();
    while (running_) {
        int index = 0;
        std::size_t length = 0;
        {
            std::unique_lock<std::mutex> guard(lock_);
            if (!wake_.wait_for(guard, std::chrono::milliseconds(kWaitMs),
                                [this] { return !running_ || filled_ > 0; }))
                continue;
            if (!running_) break;
            index = readIndex_;
            length = slotLength_[static_cast<std::size_t>(index)];
        }
        const std::span<const BYTE> message(slots_[static_cast<std::size_t>(index)].data(), length);
        if (options_.blockByBlock) {
            for (const std::vector<BYTE>& one : SplitBlockByBlock(message, HeaderBytes())) {
                if (!running_ || !SendMessage(one, true)) break;
                SleepWhileRunning(kBlockPauseMs);
            }
        } else {
            SendMessage(message, true);
        }
        ++framesSent_;
        {
            std::lock_guard<std::mutex> guard(lock_);
            readIndex_ = 1 - readIndex_;
            --filled_;
        }
        wake_.notify_all();
    }
}

// ---- one frame ----

std::size_t CScreenCaster::CaptureFrame(std::span<BYTE> out, BOOL full) {
    QRect area;
    const QRect screen = source_.ScreenRect();
    if (areaMode_ == kAreaWindow) {
        const DesktopWindow w = window_;
        // A window that is not in front is not cast.
        if (!source_.InFront(w)) return 0;
        area = source_.WindowRect(w) & screen;
    } else {
        area = screen;
    }
    if (area.isEmpty()) return 0;
    // A block left out of the last frame comes with this whole capture.
    if (fullNext_.exchange(false)) full = TRUE;
    std::vector<ScreenBlock> blocks;
    if (!GetScreen(area, blocks, full) || blocks.empty()) return 0;
    const std::size_t fixed = 1 + sizeof(BITMAPINFOHEADER) + 1;
    if (out.size() < fixed) return 0;
    BITMAPINFOHEADER h = *blocks.front().Header();
    h.biWidth = area.width();
    h.biHeight = area.height();
    std::size_t at = 0;
    out[at++] = static_cast<BYTE>(style_);
    std::memcpy(out.data() + at, &h, sizeof h);
    at += sizeof h;
    const int paletteCount = WirePaletteCount(h);
    if (paletteCount > 0) {
        const std::size_t bytes = 4 * static_cast<std::size_t>(paletteCount);
        if (blocks.front().dib.size() < sizeof h + bytes || out.size() < at + bytes + 1) return 0;
        std::memcpy(out.data() + at, blocks.front().dib.data() + sizeof h, bytes);
        at += bytes;
    }
    const std::size_t countAt = at++;
    int count = 0;
    for (const ScreenBlock& b : blocks) {
        const BITMAPINFOHEADER* bh = b.Header();
        const std::size_t bitsAt = bh->biSize + 4 * static_cast<std::size_t>(PaletteColorCount(bh));
        if (b.dib.size() < bitsAt || at + kBlockHeadBytes > out.size()) {
            fullNext_ = true;
            continue;
        }
        const std::span<const BYTE> bits(b.dib.data() + bitsAt, b.dib.size() - bitsAt);
        const QRect r = b.rect.translated(-area.topLeft());
        const std::span<BYTE> data = out.subspan(at + kBlockHeadBytes);
        int length = 0;
        if (style_ == 1)
            length = CJpeg::RGB2Jpeg(data, bits, r.width(), r.height(), 1, quality_);
        else
            length = CompressScreenBlock(bits, data);
        if (length <= 0) {
            // It does not fit this slot: sent whole with the next capture.
            fullNext_ = true;
            continue;
        }
        BYTE* head = out.data() + at;
        PutU16(head, static_cast<std::uint16_t>(r.x()));
        PutU16(head + 2, static_cast<std::uint16_t>(r.y()));
        PutU16(head + 4, static_cast<std::uint16_t>(r.width()));
        PutU16(head + 6, static_cast<std::uint16_t>(r.height()));
        PutU32(head + 8, static_cast<std::uint32_t>(length));
        at += kBlockHeadBytes + static_cast<std::size_t>(length);
        ++count;
    }
    if (count == 0) return 0;
    out[countAt] = static_cast<BYTE>(count);
    return at;
}
