// The three codecs of VIDEO_FRAME behind one encoder (the caster's) and one decoder (one per
// play window, and the player's): 0 H.263+, 1 MS-MPEG4 v2 with the sequence byte, 5 JPEG.
// Each object belongs to one thread. Pictures are bottom-up blue-green-red rows of width × 3.
#pragma once

#include <atomic>
#include <memory>
#include <span>
#include <vector>

#include "base/BaseTypes.h"
#include "media/CVideoCodec.h"
#include "media/VideoFrame.h"

class CVidCodecDll;

class VideoStreamEncoder {
  public:
    explicit VideoStreamEncoder(VideoCodecSettings settings = {});
    ~VideoStreamEncoder();
    VideoStreamEncoder(const VideoStreamEncoder&) = delete;
    VideoStreamEncoder& operator=(const VideoStreamEncoder&) = delete;

    // False when the codec cannot be opened (or is none of 0, 1, 5).
    bool Open(int codec, int width, int height, int fps, int quality);
    void Close();
    // The output bound of one picture: width × height × 3 + 256 bytes of picture data.
    std::size_t Bound() const { return bound_; }
    // One picture (width × height × 3 bytes) into out (Bound() bytes): bytes of picture data
    // written, 0 when nothing came out. Codec 1 puts the stored header instead on every
    // 30th frame when SendMpg4Head is on.
    int Encode(std::span<const BYTE> rgb, std::span<BYTE> out);
    // The next frames' key frame comes within this many frames (a newcomer).
    void KeyFrameWithin(int frames);
    int Codec() const { return codec_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

  private:
    VideoCodecSettings settings_;
    int codec_ = -1;
    int width_ = 0;
    int height_ = 0;
    int quality_ = 50;
    std::size_t bound_ = 0;
    unsigned counted_ = 0;
    std::atomic<bool> keyWanted_{false};
    std::unique_ptr<CVideoCodec> mpeg4_;
    std::unique_ptr<CVidCodecDll> h263_;
};

class VideoStreamDecoder {
  public:
    explicit VideoStreamDecoder(VideoCodecSettings settings = {});
    ~VideoStreamDecoder();
    VideoStreamDecoder(const VideoStreamDecoder&) = delete;
    VideoStreamDecoder& operator=(const VideoStreamDecoder&) = delete;

    // Decodes one checked frame into out (resized to width × height × 3); true when a
    // picture is to be shown.
    bool Decode(const video::VideoFrameView& frame, std::vector<BYTE>& out);
    void Reset();

  private:
    VideoCodecSettings settings_;
    std::unique_ptr<CVideoCodec> mpeg4_;
    std::unique_ptr<CVidCodecDll> h263_;
};
