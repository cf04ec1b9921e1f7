// A MIDI file as the media window gets it: checked chunk by chunk and event by event before
// anything is given to the synthesiser.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reelcast/MidiSynth.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<BYTE> bytes(data, data + size);
    (void)midi::IsWellFormed(bytes);
    return 0;
}
