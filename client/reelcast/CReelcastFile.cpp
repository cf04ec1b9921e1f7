#include "reelcast/CReelcastFile.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <thread>

#include "reelcast/ReelcastLink.h"

namespace {

constexpr BYTE kSequenceHeader[4] = {0x00, 0x00, 0x01, 0xB3};
constexpr BYTE kPackStart[4] = {0x00, 0x00, 0x01, 0xBA};

long Find(const std::vector<BYTE>& bytes, const BYTE (&code)[4]) {
    const auto it = std::search(bytes.begin(), bytes.end(), std::begin(code), std::end(code));
    return it == bytes.end() ? -1 : static_cast<long>(it - bytes.begin());
}

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

CReelcastFile::CReelcastFile() : head_(kHeadBufferSize, 0), got_(reelcast::kHeadSize, false) {}

CReelcastFile::~CReelcastFile() {
    Close();
}

int CReelcastFile::TypeOfPath(const std::string& path) {
    // The real extension, not a piece of a folder name.
    const std::string ext = LowerAscii(std::filesystem::path(path).extension().string());
    if (ext == ".mpg") return reelcast::kFileMpeg;
    if (ext == ".dat") return reelcast::kFileVcd;
    if (ext == ".mp3") return reelcast::kFileMp3;
    return -1;
}

bool CReelcastFile::Open(const std::string& path) {
    Close();
    path_ = path;
    const int type = TypeOfPath(path);
    if (type < 0) return false;
    type_ = type;
    const std::string ext = std::filesystem::path(path).extension().string();
    std::memset(extension_, 0, sizeof extension_);
    std::memcpy(extension_, ext.data(), std::min<std::size_t>(ext.size(), sizeof extension_));
    position_ = 0;
    dataStart_ = 0;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        if (openError_) openError_(path);
        return false;
    }
    std::fseek(file_, 0, SEEK_END);
    const long long size = ftello(file_);
    std::fseek(file_, 0, SEEK_SET);
    length_ = static_cast<int>(std::clamp<long long>(size, 0, INT_MAX));
    if (type_ != reelcast::kFileMp3) {
        if (!FindDataStart()) {
            Close();
            return false;
        }
        if (dataStart_ == 0 && type_ == reelcast::kFileVcd) type_ = reelcast::kFileMpeg;
    }
    if (type_ == reelcast::kFileVcd) length_ = static_cast<int>(length_ * 0.9880952380952381);
    ReadHead();
    position_ = 0;
    return true;
}

bool CReelcastFile::FindDataStart() {
    std::vector<BYTE> scan(kScanBytes);
    std::fseek(file_, 0, SEEK_SET);
    scan.resize(std::fread(scan.data(), 1, scan.size(), file_));
    if (Find(scan, kSequenceHeader) < 0) return false;
    const long pack = Find(scan, kPackStart);
    dataStart_ = pack < 0 ? kNoPackDataStart : static_cast<int>(pack);
    return true;
}

void CReelcastFile::ReadHead() {
    std::fill(head_.begin(), head_.end(), 0);
    if (type_ == reelcast::kFileVcd) {
        std::vector<BYTE> sector(kSectorBytes);
        int got = 0;
        std::fseek(file_, dataStart_, SEEK_SET);
        while (got < reelcast::kHeadSize) {
            const std::size_t n = std::fread(sector.data(), 1, sector.size(), file_);
            if (n == 0) break;
            const int take =
                std::min<int>({static_cast<int>(n), kSectorUserBytes, kHeadBufferSize - got});
            std::memcpy(head_.data() + got, sector.data(), static_cast<std::size_t>(take));
            got += take;
            if (n < sector.size()) break;
        }
        return;
    }
    const int want = type_ == reelcast::kFileMp3 ? kMp3HeadBytes : reelcast::kHeadSize;
    std::fseek(file_, 0, SEEK_SET);
    const std::size_t n = std::fread(head_.data(), 1, static_cast<std::size_t>(want), file_);
    // Reads go on right behind the head.
    std::fseek(file_, static_cast<long>(n), SEEK_SET);
}

void CReelcastFile::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

int CReelcastFile::Read(BYTE* buffer, int n) {
    if (!file_ || !buffer || n <= 0) return 0;
    if (type_ != reelcast::kFileVcd) {
        const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(n), file_);
        if (got == 0) return 0;
        position_ += static_cast<int>(got);
        return static_cast<int>(got);
    }
    std::vector<BYTE> sector(kSectorBytes);
    long long at = static_cast<long long>(position_ / kSectorUserBytes) * kSectorBytes + dataStart_;
    int skip = position_ % kSectorUserBytes;
    int got = 0;
    while (got < n) {
        if (fseeko(file_, at, SEEK_SET) != 0) break;
        const std::size_t r = std::fread(sector.data(), 1, sector.size(), file_);
        const int user = std::min<int>(static_cast<int>(r), kSectorUserBytes);
        if (user <= skip) break;
        const int take = std::min(user - skip, n - got);
        std::memcpy(buffer + got, sector.data() + skip, static_cast<std::size_t>(take));
        got += take;
        skip = 0;
        at += kSectorBytes;
        if (r < sector.size()) break;
    }
    // The last sectors of a track are played too, not dropped for being less than a chunk.
    position_ += got;
    return got;
}

void CReelcastFile::Seek(int position) {
    position_ = std::clamp(position, 0, std::max(0, length_));
    if (file_) {
        const long long at =
            type_ == reelcast::kFileVcd
                ? static_cast<long long>(position_ / kSectorUserBytes) * kSectorBytes + dataStart_
                : static_cast<long long>(position_) + dataStart_;
        fseeko(file_, at, SEEK_SET);
    }
    SendControl(reelcast::kOpSeek, static_cast<DWORD>(position_));
}

void CReelcastFile::SendControl(BYTE op, DWORD arg) {
    if (!link_) return;
    const std::vector<BYTE> m = reelcast::BuildControl(link_->MyId(), op, arg);
    link_->SendMain(m);
}

bool CReelcastFile::Pause(int ms) {
    if (sleep_) return sleep_(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
}

bool CReelcastFile::SendData(BYTE type, const BYTE* data, int len, int offset) {
    if (!link_ || !data || len <= 0) return true;
    const DWORD me = link_->MyId();
    const int bandwidth = link_->BandwidthKbps();
    const bool fast = bandwidth <= 0 || bandwidth >= kFastClassKbps;
    double owedMs = 0;
    for (int done = 0; done < len;) {
        const int n = std::min(pieceSize_.load(), len - done);
        const std::span<const BYTE> piece(data + done, static_cast<std::size_t>(n));
        const std::vector<BYTE> m =
            type == reelcast::kTypeHead
                ? reelcast::BuildHeadPiece(me, static_cast<DWORD>(offset), static_cast<BYTE>(type_),
                                           static_cast<DWORD>(length_),
                                           static_cast<DWORD>(position_), extension_, piece)
                : reelcast::BuildDataPiece(me, static_cast<DWORD>(offset), piece);
        link_->SendStream(m);
        done += n;
        offset += n;
        ++packetsSent_;
        if (fast) {
            if (packetsSent_.load() % std::max(1, sendSpeed_.load()) == 0 && !Pause(kPauseMs))
                return false;
        } else {
            // A slow class gets the stream spread to its bandwidth, not in bursts.
            owedMs += static_cast<double>(m.size()) * 8.0 / bandwidth;
            if (owedMs >= kPauseMs) {
                const int ms = static_cast<int>(owedMs);
                owedMs -= ms;
                if (!Pause(ms)) return false;
            }
        }
    }
    return true;
}

bool CReelcastFile::SendHead() {
    return SendData(reelcast::kTypeHead, head_.data(), reelcast::kHeadSize, 0);
}

bool CReelcastFile::StoreHeadPiece(int offset, const BYTE* data, int len) {
    if (!data || offset < 0 || len <= 0 || len > reelcast::kHeadSize ||
        offset > reelcast::kHeadSize - len)
        return false;
    std::memcpy(head_.data() + offset, data, static_cast<std::size_t>(len));
    for (int i = offset; i < offset + len; ++i) {
        if (!got_[static_cast<std::size_t>(i)]) {
            got_[static_cast<std::size_t>(i)] = true;
            ++covered_;
        }
    }
    return true;
}

void CReelcastFile::ClearPieceMap() {
    std::fill(got_.begin(), got_.end(), false);
    covered_ = 0;
}

void CReelcastFile::SetPacketSize(int n) {
    pieceSize_ = std::clamp(n, 1, kMaxPieceSize);
}
