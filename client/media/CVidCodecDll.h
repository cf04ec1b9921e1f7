// Codec 0 of VIDEO_FRAME ("H263 QCIF": H.263+ on FFmpeg) behind the encoder/decoder calls the
// casting code uses. One object is one stream: the caster owns one encoder, every play window
// its own decoder (a decoder shared by two senders would mix their pictures), each used by one
// thread. Pictures are bottom-up blue-green-red rows of width × 3 bytes.
#pragma once

#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "base/BaseTypes.h"

namespace video_internal {
class FfVideoEncoder;
class FfVideoDecoder;
}  // namespace video_internal

class CVidCodecDll {
  public:
    // Output units waiting for VidEncoderGet; older ones are dropped beyond this.
    static constexpr std::size_t kMaxPendingUnits = 8;
    static constexpr int kMaxQuality = 80;

    CVidCodecDll();
    ~CVidCodecDll();
    CVidCodecDll(const CVidCodecDll&) = delete;
    CVidCodecDll& operator=(const CVidCodecDll&) = delete;

    // quality is capped at 80.
    BOOL VidEncoderStart(int width, int height, int fps, int quality);
    // One picture of width × height × 3 bytes; its output unit waits for VidEncoderGet. A key
    // frame when asked.
    BOOL VidEncoderPut(std::span<const BYTE> rgb, bool keyFrame = false);
    // The next output unit into out; its length, 0 when none is ready or out is too small
    // (the unit is then dropped).
    int VidEncoderGet(std::span<BYTE> out);
    void VidEncoderEnd();

    BOOL VidDecoderStart();
    // Decodes one unit of a width × height frame; TRUE when a picture came out.
    BOOL VidDecoderPut(std::span<const BYTE> data, int width, int height);
    // The last decoded picture into out (width × height × 3 bytes); TRUE when one was written.
    BOOL VidDecoderGet(std::span<BYTE> out);
    void VidDecoderEnd();

  private:
    std::unique_ptr<video_internal::FfVideoEncoder> encoder_;
    std::unique_ptr<video_internal::FfVideoDecoder> decoder_;
    std::deque<std::vector<BYTE>> units_;
    std::vector<BYTE> work_;
    std::vector<BYTE> picture_;
    bool pictureReady_ = false;
};
