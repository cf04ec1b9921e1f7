#include "media/CSoundStreamWnd.h"

#include <algorithm>
#include <cstring>

#include "media/CSoundMixOutput.h"

namespace {

constexpr int kMaxBufferBlocks = 512;
constexpr int kMinAttenuation = -10000;
constexpr int kPanLeft = -10000;
constexpr int kPanRight = 10000;

struct FormatRow {
    DWORD value;
    WORD channels;
    DWORD rate;
    WORD bits;
};

constexpr FormatRow kFormats[] = {
    {0x1, 1, 11025, 8},        {0x2, 2, 11025, 8},   {0x4, 1, 11025, 16},   {0x8, 2, 11025, 16},
    {0x10, 1, 22050, 8},       {0x20, 2, 22050, 8},  {0x40, 1, 22050, 16},  {0x80, 2, 22050, 16},
    {0x100, 1, 44100, 8},      {0x200, 2, 44100, 8}, {0x400, 1, 44100, 16}, {0x800, 2, 44100, 16},
    {0x10000000, 1, 8000, 16},
};

}  // namespace

CSoundStreamWnd::CSoundStreamWnd(int bufferBlocks)
    : bufferBlocks_(std::clamp(bufferBlocks, 1, kMaxBufferBlocks)) {}

CSoundStreamWnd::~CSoundStreamWnd() {
    CSoundStreamWnd::Close();
}

void CSoundStreamWnd::SetLeadBytes(int bytes) {
    std::lock_guard g(lock_);
    leadBytes_ = std::max(0, bytes) & ~1;
}

void CSoundStreamWnd::SetBufferBlocks(int blocks) {
    std::lock_guard g(lock_);
    bufferBlocks_ = std::clamp(blocks, 1, kMaxBufferBlocks);
}

BOOL CSoundStreamWnd::WaveFormatFromFlag(DWORD value, WaveFormatEx* format) {
    if (!format) return FALSE;
    for (const FormatRow& row : kFormats) {
        if (row.value != value) continue;
        format->formatTag = 1;
        format->channels = row.channels;
        format->samplesPerSec = row.rate;
        format->bitsPerSample = row.bits;
        format->blockAlign = static_cast<WORD>(row.channels * row.bits / 8);
        format->avgBytesPerSec = row.rate * format->blockAlign;
        format->extraSize = 0;
        return TRUE;
    }
    return FALSE;
}

BOOL CSoundStreamWnd::Create(DWORD formatValue, CSoundMixOutput* device) {
    Close();
    WaveFormatEx format;
    if (!device || !WaveFormatFromFlag(formatValue, &format)) return FALSE;
    {
        std::lock_guard g(lock_);
        queueLimit_ = kQueueLimit;
        format_ = format;
        formatValue_ = formatValue;
        size_ = bufferBlocks_ * kBlockBytes;
        buffer_.assign(static_cast<std::size_t>(size_), SilenceByte());
        state_ = kStateStopped;
        RewindLocked();
        device_ = device;
    }
    device->Attach(this);
    return TRUE;
}

BOOL CSoundStreamWnd::Play() {
    CSoundMixOutput* device = nullptr;
    {
        std::lock_guard g(lock_);
        if (buffer_.empty()) return FALSE;
        state_ = kStatePlaying;
        device = device_;
    }
    // An output that rests while nothing plays starts again (outside the stream's lock,
    // which its worker takes).
    if (device) device->Wake();
    return TRUE;
}

BOOL CSoundStreamWnd::Stop() {
    std::lock_guard g(lock_);
    if (buffer_.empty()) return FALSE;
    state_ = kStateStopped;
    return TRUE;
}

void CSoundStreamWnd::Reset() {
    std::lock_guard g(lock_);
    if (buffer_.empty()) return;
    state_ = kStateStopped;
    FillSilenceLocked();
    RewindLocked();
}

void CSoundStreamWnd::Close() {
    CSoundMixOutput* device = nullptr;
    {
        std::lock_guard g(lock_);
        device = device_;
        device_ = nullptr;
    }
    // Outside the stream's lock: the output takes its own lock first, then the stream's.
    if (device) device->Detach(this);
    std::lock_guard g(lock_);
    CloseLocked();
}

void CSoundStreamWnd::CloseLocked() {
    state_ = kStateStopped;
    buffer_.clear();
    buffer_.shrink_to_fit();
    size_ = write_ = play_ = queued_ = filler_ = 0;
}

int CSoundStreamWnd::PutBlock(const BYTE* data, int len) {
    CSoundMixOutput* wake = nullptr;
    {
        std::lock_guard g(lock_);
        if (buffer_.empty() || state_ != kStatePlaying || !data || len <= 0) return 0;
        if (queued_ > queueLimit_ || queued_ + len > size_) return 0;
        if (queued_ == 0) wake = device_;
        // Silence topped up while this speaker's sound was late is not kept in front of it
        // beyond the lead: the cushion is restored, the delay does not grow with every late
        // block.
        const int drop = std::min(filler_, queued_ - leadBytes_) & ~1;
        if (drop > 0) {
            write_ = (write_ - drop + size_) % size_;
            queued_ -= drop;
        }
        filler_ = 0;
        WriteLocked(data, len);
    }
    // A dry stream given sound: an output resting for want of sound goes on (outside the
    // stream's lock, which its worker takes).
    if (wake) wake->Wake();
    return len;
}

BOOL CSoundStreamWnd::WriteSilence(int len) {
    CSoundMixOutput* wake = nullptr;
    {
        std::lock_guard g(lock_);
        if (buffer_.empty() || len <= 0) return FALSE;
        len = std::min(len, size_ - queued_);
        if (len <= 0) return TRUE;
        if (queued_ == 0 && state_ == kStatePlaying) wake = device_;
        const std::vector<BYTE> silence(static_cast<std::size_t>(len), SilenceByte());
        WriteLocked(silence.data(), len);
        filler_ += len;
    }
    if (wake) wake->Wake();
    return TRUE;
}

void CSoundStreamWnd::WriteLocked(const BYTE* data, int len) {
    const int first = std::min(len, size_ - write_);
    std::memcpy(buffer_.data() + write_, data, first);
    if (len > first) std::memcpy(buffer_.data(), data + first, len - first);
    write_ = (write_ + len) % size_;
    queued_ += len;
}

BOOL CSoundStreamWnd::Pull(BYTE* out, int len) {
    std::lock_guard g(lock_);
    if (buffer_.empty() || state_ != kStatePlaying) {
        std::memset(out, buffer_.empty() ? 0 : SilenceByte(), len);
        return FALSE;
    }
    const BYTE silence = SilenceByte();
    int left = len;
    while (left > 0) {
        const int n = std::min(left, size_ - play_);
        std::memcpy(out + (len - left), buffer_.data() + play_, n);
        std::memset(buffer_.data() + play_, silence, n);
        play_ = (play_ + n) % size_;
        left -= n;
    }
    if (queued_ >= len) {
        queued_ -= len;
        filler_ = std::min(filler_, queued_);
    } else {
        filler_ = 0;
        // Ran dry: the next block is written where the cursor now stands.
        queued_ = 0;
        write_ = play_;
    }
    return TRUE;
}

BOOL CSoundStreamWnd::SetPrimaryFormat(const WaveFormatEx* format) {
    std::lock_guard g(lock_);
    return !buffer_.empty() && format != nullptr;
}

BOOL CSoundStreamWnd::GetPrimaryFormat(WaveFormatEx* format) {
    std::lock_guard g(lock_);
    if (buffer_.empty() || !format || !device_) return FALSE;
    *format = device_->DeviceFormat();
    return TRUE;
}

BOOL CSoundStreamWnd::SetFormat(const WaveFormatEx* format) {
    std::lock_guard g(lock_);
    if (buffer_.empty() || !format) return FALSE;
    format_ = *format;
    return TRUE;
}

BOOL CSoundStreamWnd::GetFormat(WaveFormatEx* format) {
    std::lock_guard g(lock_);
    if (buffer_.empty() || !format) return FALSE;
    *format = format_;
    return TRUE;
}

int CSoundStreamWnd::GetBufferSize() {
    std::lock_guard g(lock_);
    return size_;
}

int CSoundStreamWnd::GetFreeSpace() {
    std::lock_guard g(lock_);
    return (size_ - queued_) & ~1;
}

int CSoundStreamWnd::GetQueuedBytes() {
    std::lock_guard g(lock_);
    return queued_ & ~1;
}

BOOL CSoundStreamWnd::IsSilent() {
    std::lock_guard g(lock_);
    if (buffer_.empty()) return FALSE;
    const BYTE s = SilenceByte();
    return std::all_of(buffer_.begin(), buffer_.end(), [s](BYTE b) { return b == s; }) ? TRUE
                                                                                       : FALSE;
}

BOOL CSoundStreamWnd::FillSilence() {
    std::lock_guard g(lock_);
    if (buffer_.empty()) return FALSE;
    FillSilenceLocked();
    RewindLocked();
    return TRUE;
}

void CSoundStreamWnd::FillSilenceLocked() {
    std::fill(buffer_.begin(), buffer_.end(), SilenceByte());
}

BOOL CSoundStreamWnd::Rewind() {
    std::lock_guard g(lock_);
    if (buffer_.empty()) return FALSE;
    RewindLocked();
    return TRUE;
}

void CSoundStreamWnd::RewindLocked() {
    play_ = 0;
    // The lead is sound already queued (silence) ahead of the cursor.
    write_ = size_ > leadBytes_ ? leadBytes_ : (size_ / 2) & ~1;
    queued_ = write_;
    filler_ = 0;
}

void CSoundStreamWnd::SetVolume(int value, int range) {
    std::lock_guard g(lock_);
    if (range <= 0) return;
    volume_ = std::clamp(static_cast<int>(static_cast<long long>(value) * kMinAttenuation / range),
                         kMinAttenuation, 0);
}

void CSoundStreamWnd::SetPan(int pan) {
    std::lock_guard g(lock_);
    pan_ = std::clamp(pan, kPanLeft, kPanRight);
}

void CSoundStreamWnd::SetBalance(int position, int range) {
    const int centre = range / 2;
    const int distance = position - centre;
    int pan = 0;
    if (distance > range / 4 || -distance > range / 4) pan = distance < 0 ? kPanLeft : kPanRight;
    SetPan(pan);
}

BYTE CSoundStreamWnd::SilenceByte() const {
    return format_.bitsPerSample == 8 ? 0x80 : 0x00;
}

int CSoundStreamWnd::State() const {
    std::lock_guard g(lock_);
    return state_;
}

bool CSoundStreamWnd::IsPlaying() const {
    std::lock_guard g(lock_);
    return state_ == kStatePlaying && !buffer_.empty();
}

bool CSoundStreamWnd::HasSound() const {
    std::lock_guard g(lock_);
    return state_ == kStatePlaying && !buffer_.empty() && queued_ > 0;
}

int CSoundStreamWnd::Pan() const {
    std::lock_guard g(lock_);
    return pan_;
}

int CSoundStreamWnd::Volume() const {
    std::lock_guard g(lock_);
    return volume_;
}

int CSoundStreamWnd::WritePosition() const {
    std::lock_guard g(lock_);
    return write_;
}

int CSoundStreamWnd::PlayPosition() const {
    std::lock_guard g(lock_);
    return play_;
}
