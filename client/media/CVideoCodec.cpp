#include "media/CVideoCodec.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "media/internal/FfmpegVideo.h"

using video_internal::FfVideoDecoder;
using video_internal::FfVideoEncoder;
using video_internal::VideoCodecKind;

CVideoCodec::CVideoCodec(VideoCodecSettings settings) : settings_(std::move(settings)) {}

CVideoCodec::~CVideoCodec() = default;

int CVideoCodec::QualityToQscale(int quality) {
    // Eleven steps, worst to best.
    static constexpr int kQscale[] = {31, 24, 18, 14, 11, 9, 7, 5, 4, 3, 2};
    const int step = std::clamp(quality / 10, 0, 10);
    return kQscale[step];
}

BOOL CVideoCodec::OpenCompressor(int width, int height, int quality, int fps) {
    CloseCompressor();
    CloseDecompressor();
    auto enc = std::make_unique<FfVideoEncoder>();
    if (!enc->Open(VideoCodecKind::kMsMpeg4v2, width, height, QualityToQscale(quality), fps))
        return FALSE;
    encoder_ = std::move(enc);
    width_ = width;
    height_ = height;
    counter_.store(0);
    compressedOne_ = false;
    storedHeader_.clear();
    black_.assign(static_cast<std::size_t>(width) * height * 3, 0);
    return TRUE;
}

int CVideoCodec::Compress(std::span<const BYTE> rgb, std::span<BYTE> out) {
    if (!encoder_ || out.size() < 2) return 0;
    const std::size_t picture = static_cast<std::size_t>(width_) * height_ * 3;
    if (rgb.size() < picture) return 0;
    // The first frame becomes the stored stream header: a black picture.
    std::span<const BYTE> input =
        compressedOne_ ? rgb.first(picture) : std::span<const BYTE>(black_);
    const int keyEvery = std::max(1, settings_.keyFrameNum);
    const int counter = counter_.load();
    const bool key = counter % keyEvery == 0;
    if (!encoder_->Encode(input, key, work_)) return 0;
    counter_.store(counter + 1);
    if (work_.size() + 1 > out.size()) return 0;
    std::memcpy(out.data() + 1, work_.data(), work_.size());
    const int written = static_cast<int>(work_.size()) + 1;
    if (settings_.sendMpg4Head && storedHeader_.empty()) {
        out[0] = 0;
        storedHeader_.assign(out.begin(), out.begin() + written);
    } else {
        // With stored headers the header frame was frame 0 of the sequence.
        const int seq = settings_.sendMpg4Head ? counter : counter + 1;
        out[0] = static_cast<BYTE>(std::clamp(seq, 1, 255));
    }
    compressedOne_ = true;
    return written;
}

int CVideoCodec::GetStreamHeader(std::span<BYTE> out) const {
    if (storedHeader_.empty() || storedHeader_.size() > out.size()) return 0;
    std::memcpy(out.data(), storedHeader_.data(), storedHeader_.size());
    return static_cast<int>(storedHeader_.size());
}

BOOL CVideoCodec::CloseCompressor() {
    encoder_.reset();
    storedHeader_.clear();
    compressedOne_ = false;
    return TRUE;
}

BOOL CVideoCodec::OpenDecompressor(int width, int height) {
    CloseCompressor();
    auto dec = std::make_unique<FfVideoDecoder>();
    if (!dec->Open(VideoCodecKind::kMsMpeg4v2, width, height)) return FALSE;
    decoder_ = std::move(dec);
    width_ = width;
    height_ = height;
    headerDecoded_ = false;
    return TRUE;
}

int CVideoCodec::Decompress(std::span<const BYTE> data, int width, int height,
                            std::span<BYTE> out) {
    if (!decoder_ || data.empty() || width <= 0 || height <= 0) return 0;
    const std::size_t picture = static_cast<std::size_t>(width) * height * 3;
    if (out.size() < picture) return 0;
    if (width != width_ || height != height_) {
        // A new size: a fresh decoder, which needs a header again.
        decoder_->Open(VideoCodecKind::kMsMpeg4v2, width, height);
        width_ = width;
        height_ = height;
        headerDecoded_ = false;
    }
    const bool headerFrame = data[0] == 0;
    if (settings_.sendMpg4Head && settings_.playerRule) {
        if (headerDecoded_ && headerFrame) return 0;    // later header frames skipped
        if (!headerDecoded_ && !headerFrame) return 0;  // nothing before the first header
    }
    if (!settings_.sendMpg4Head && !headerDecoded_) {
        // Prime the decoder with the stored header of this width, then decode the frame that
        // asked for it (a width without a record is decoded directly).
        std::vector<BYTE> header(static_cast<std::size_t>(width) * height + 1);
        const int n = LoadStreamHeader(settings_.headerFile, width, header);
        if (n > 1)
            decoder_->Decode(std::span<const BYTE>(header).subspan(1, n - 1), width, height, out);
        headerDecoded_ = true;
    }
    const bool ok = decoder_->Decode(data.subspan(1), width, height, out);
    if (headerFrame) headerDecoded_ = true;
    return ok && !headerFrame ? static_cast<int>(picture) : 0;
}

BOOL CVideoCodec::CloseDecompressor() {
    decoder_.reset();
    headerDecoded_ = false;
    return TRUE;
}

BOOL CVideoCodec::IsOpen() const {
    return encoder_ || decoder_ ? TRUE : FALSE;
}

int CVideoCodec::LoadStreamHeader(const std::string& file, int width, std::span<BYTE> out) {
    const auto* rec = std::find_if(std::begin(kHeaderRecords), std::end(kHeaderRecords),
                                   [width](const HeaderRecord& r) { return r.width == width; });
    if (rec == std::end(kHeaderRecords)) return 0;
    if (out.size() < static_cast<std::size_t>(rec->length)) return 0;
    std::fill(out.begin(), out.begin() + rec->length, BYTE{0});
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        if (in && in.seekg(rec->offset)) {
            in.read(reinterpret_cast<char*>(out.data()), rec->length);
            // A short file leaves the rest zero.
            if (in.gcount() < rec->length)
                std::fill(out.begin() + in.gcount(), out.begin() + rec->length, BYTE{0});
        }
    }
    out[0] = 0;
    return rec->length;
}
