// One FFmpeg video encoder or decoder at a fixed picture size, fed and emptied with pictures as
// the casting code keeps them: rows bottom-up, blue-green-red, width × 3 bytes per row.
// Not locked: each object belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "base/BaseTypes.h"

namespace video_internal {

enum class VideoCodecKind { kMsMpeg4v2, kH263Plus };

class FfVideoEncoder {
  public:
    FfVideoEncoder();
    ~FfVideoEncoder();
    FfVideoEncoder(const FfVideoEncoder&) = delete;
    FfVideoEncoder& operator=(const FfVideoEncoder&) = delete;

    // qscale 2 (best) .. 31; fps only sets the time base.
    bool Open(VideoCodecKind kind, int width, int height, int qscale, int fps);
    void Close();
    bool IsOpen() const;
    // One picture of width × height × 3 bytes; the compressed frame replaces out's content.
    // A key frame when asked. False when the picture cannot be encoded.
    bool Encode(std::span<const BYTE> bgrBottomUp, bool keyFrame, std::vector<BYTE>& out);

  private:
    struct State;
    std::unique_ptr<State> s_;
};

class FfVideoDecoder {
  public:
    FfVideoDecoder();
    ~FfVideoDecoder();
    FfVideoDecoder(const FfVideoDecoder&) = delete;
    FfVideoDecoder& operator=(const FfVideoDecoder&) = delete;

    // The coded size must be known: MS-MPEG4 v2 carries none in its frames.
    bool Open(VideoCodecKind kind, int width, int height);
    void Close();
    bool IsOpen() const;
    // Decodes one compressed frame; true when a picture of exactly width × height came out,
    // written to out (width × height × 3 bytes, bottom-up). A picture of another size than
    // declared is refused.
    bool Decode(std::span<const BYTE> data, int width, int height, std::span<BYTE> out);

  private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace video_internal
