// Codec 1 of VIDEO_FRAME ("MPEG4": MS-MPEG4 v2 on FFmpeg) as one object that is either the
// caster's compressor or one play window's decompressor. It adds the sequence byte, places key
// frames every KeyFrameNum frames and deals with the stream-header frame: sent in band every
// 30 frames (SendMpg4Head) or taken from mpg4head.dat, five stored header frames, one per width.
//
// Pictures are bottom-up blue-green-red rows of width × 3 bytes. Not locked: one thread uses an
// object, except the frame counter, which the interface thread may move (a newcomer's key frame).
#pragma once

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/BaseTypes.h"

namespace video_internal {
class FfVideoEncoder;
class FfVideoDecoder;
}  // namespace video_internal

struct VideoCodecSettings {
    int keyFrameNum = 200;      // [Format] KeyFrameNum
    bool sendMpg4Head = false;  // [Format] SendMpg4Head
    // mpg4head.dat; empty or missing: the stored records read as zeros.
    std::string headerFile;
    // The course player's rule: with sendMpg4Head nothing is shown before an in-band header
    // frame, later header frames are skipped.
    bool playerRule = false;
};

class CVideoCodec {
  public:
    static constexpr int kHeaderEvery = 30;
    // The stored header records: width, offset, length. The file is 5736 bytes.
    struct HeaderRecord {
        int width;
        int offset;
        int length;
    };
    static constexpr HeaderRecord kHeaderRecords[] = {
        {160, 0, 226}, {176, 226, 278}, {320, 504, 831}, {352, 1335, 1095}, {640, 2430, 3306}};
    static constexpr int kHeaderFileSize = 5736;

    explicit CVideoCodec(VideoCodecSettings settings = {});
    ~CVideoCodec();
    CVideoCodec(const CVideoCodec&) = delete;
    CVideoCodec& operator=(const CVideoCodec&) = delete;

    // ---- compressor ----
    BOOL OpenCompressor(int width, int height, int quality, int fps = 10);
    // One picture (width × height × 3 bytes) into out: the sequence byte and the compressed
    // frame. Bytes written, 0 on failure or when out is too small.
    int Compress(std::span<const BYTE> rgb, std::span<BYTE> out);
    // The stored stream-header message (sequence byte 0, the first frame); 0 when none or
    // out is too small.
    int GetStreamHeader(std::span<BYTE> out) const;
    BOOL CloseCompressor();
    // Frames compressed since open; the caster moves it so that a key frame comes soon.
    int FrameCounter() const { return counter_.load(); }
    void SetFrameCounter(int n) { counter_.store(n); }

    // ---- decompressor ----
    BOOL OpenDecompressor(int width, int height);
    // Decodes one codec-1 picture part (sequence byte + frame) of a width × height frame into
    // out (width × height × 3 bytes). Bytes of picture written, 0 when nothing is to be shown.
    int Decompress(std::span<const BYTE> data, int width, int height, std::span<BYTE> out);
    BOOL CloseDecompressor();

    BOOL IsOpen() const;

    // The stored header record for a width from the file into out (its length in bytes; the
    // record's first byte set to 0); zeros when the file cannot be read; 0 for a width with no
    // record or when out is too small.
    static int LoadStreamHeader(const std::string& file, int width, std::span<BYTE> out);
    // Quality 0..100 → the encoder's fixed quantiser, in the eleven steps of the setting.
    static int QualityToQscale(int quality);

  private:
    VideoCodecSettings settings_;
    std::unique_ptr<video_internal::FfVideoEncoder> encoder_;
    std::unique_ptr<video_internal::FfVideoDecoder> decoder_;
    int width_ = 0;
    int height_ = 0;
    std::atomic<int> counter_{0};
    bool compressedOne_ = false;
    std::vector<BYTE> storedHeader_;
    std::vector<BYTE> work_;
    std::vector<BYTE> black_;
    bool headerDecoded_ = false;
};
