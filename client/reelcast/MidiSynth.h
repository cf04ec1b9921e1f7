// MIDI files for the media window: a standard MIDI file is checked event by event and then
// rendered by FluidSynth with the system's General MIDI sound font into a 16-bit stereo wave
// image, which the media window plays like any wave file (so its position, end, repeat and
// volume are the wave's).
//
// The sound font is loaded once, on the first file, and kept; its samples are read as the
// file's instruments need them. Rendering runs faster than playback (offline, timed by the
// samples written) and stops at kMaxSeconds of sound.
//
// Threads: any; renders are serialised by one lock.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "base/BaseTypes.h"

namespace midi {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
// Sound past this is cut off (about 100 MB of wave).
constexpr int kMaxSeconds = 600;
// After the last event, voices ring out for at most this long (the player's grace time).
constexpr int kTailMs = 2000;
// The sound fonts looked for, in order.
inline constexpr const char* kSoundFonts[] = {"/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                              "/usr/share/sounds/sf2/default-GM.sf2"};

// True when bytes are a standard MIDI file whose every track and event lies inside it: a
// header chunk (format 0 to 2, at least one track, a time division), as many track chunks as
// it names, and events whose lengths and running status are sound.
bool IsWellFormed(const std::vector<BYTE>& bytes);

// The wave image (RIFF, PCM 16-bit, kRate, kChannels) of a MIDI file; nullopt with *error set
// (a text for the user) when it is damaged or no sound font is installed.
std::optional<std::vector<BYTE>> RenderToWave(const std::vector<BYTE>& bytes, QString* error);

}  // namespace midi
