// A wave file named as an event sound: what is accepted has whole frames of a sane format
// and no more samples than the file holds.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "media/EventSoundPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto sound = ParseWaveFile(std::span<const std::uint8_t>(data, size));
    if (!sound) return 0;
    if (sound->channels < 1 || sound->channels > 2) abort();
    if (sound->samples.empty() || sound->samples.size() % sound->channels != 0) abort();
    if (sound->samples.size() > size) abort();
    return 0;
}
