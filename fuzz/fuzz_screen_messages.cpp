// Received screen messages: a frame body is checked and drawn into a back buffer of its
// area (capped small here so runs stay fast), and the same bytes are read as a cursor or
// input body.
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <span>

#include "screen/ScreenFrameDecoder.h"
#include "screen/ScreenMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> body(data, size);
    (void)screen::ParseInputBody(body);
    const auto frame = screen::ParseScreenFrame(body);
    if (frame && frame->Width() <= 1024 && frame->Height() <= 1024) {
        QImage back(frame->Width() + 50, frame->Height() + 50, QImage::Format_RGB32);
        back.fill(0);
        (void)screen::DrawScreenFrame(back, *frame);
    }
    return 0;
}
