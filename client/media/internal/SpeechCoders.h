// The library-backed coders; made through SpeechCodec.h.
#pragma once

#include <memory>

#include "media/SpeechCodec.h"

namespace speechcoders {

// G.723.1 at 6300 bit/s through libavcodec; null when the library lacks it.
std::unique_ptr<ISpeechEncoder> MakeG7231Encoder();
std::unique_ptr<ISpeechDecoder> MakeG7231Decoder();
// G.726 through spandsp at 24000, 32000 or 40000 bit/s, left-packed as FFmpeg's "g726".
std::unique_ptr<ISpeechEncoder> MakeG726Encoder(int bitRate);
std::unique_ptr<ISpeechDecoder> MakeG726Decoder(int bitRate);

}  // namespace speechcoders
