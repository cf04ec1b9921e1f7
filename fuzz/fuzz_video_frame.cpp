// A received VIDEO_FRAME body or view request: the readers' bounds, then the frame through a
// fresh decoder of its codec (0 and 1; JPEG has its own target).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "media/CVidCodecDll.h"
#include "media/CVideoCodec.h"
#include "media/VideoFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const BYTE> body(data, size);
    (void)video::ParseViewRequest(body);
    const auto frame = video::ParseVideoFrame(body);
    if (!frame) return 0;
    std::vector<BYTE> picture(static_cast<std::size_t>(frame->width) * frame->height * 3);
    if (frame->codec == video::kCodecMpeg4) {
        CVideoCodec codec;
        if (codec.OpenDecompressor(frame->width, frame->height))
            codec.Decompress(frame->data, frame->width, frame->height, picture);
    } else if (frame->codec == video::kCodecH263) {
        CVidCodecDll codec;
        if (codec.VidDecoderStart() &&
            codec.VidDecoderPut(frame->data, frame->width, frame->height))
            codec.VidDecoderGet(picture);
    }
    return 0;
}
