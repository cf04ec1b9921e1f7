#include "reelcast/MidiSynth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace midi {
namespace {

constexpr int kBlockFrames = 1024;
constexpr std::size_t kHeaderBytes = 14;  // "MThd", length and its six bytes
constexpr int kMaxTracks = 4096;
// Samples this close to zero are silence at the end of a piece.
constexpr int kSilence = 8;

std::uint32_t Be32(const BYTE* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

std::uint16_t Be16(const BYTE* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// A variable-length number of at most four bytes from [*at, end); false past the end.
bool ReadVarLen(const BYTE*& at, const BYTE* end, std::uint32_t* value) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end) return false;
        const BYTE b = *at++;
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            *value = v;
            return true;
        }
    }
    return false;
}

// One track's events: every length inside the chunk, running status only after a channel
// message, data bytes below 0x80. The track may end at its end-of-track event or its chunk's
// end.
bool TrackIsWellFormed(const BYTE* at, const BYTE* end) {
    BYTE running = 0;
    while (at < end) {
        std::uint32_t delta = 0;
        if (!ReadVarLen(at, end, &delta) || at >= end) return false;
        BYTE status = *at;
        if (status & 0x80) {
            ++at;
        } else {
            if (!running) return false;
            status = running;
        }
        if (status == 0xFF) {
            if (at >= end) return false;
            const BYTE type = *at++;
            std::uint32_t length = 0;
            if (!ReadVarLen(at, end, &length) || length > static_cast<std::uint32_t>(end - at))
                return false;
            at += length;
            if (type == 0x2F) return true;
        } else if (status == 0xF0 || status == 0xF7) {
            std::uint32_t length = 0;
            if (!ReadVarLen(at, end, &length) || length > static_cast<std::uint32_t>(end - at))
                return false;
            at += length;
            running = 0;
        } else if (status >= 0xF0) {
            return false;  // system common and real-time messages have no place in a file
        } else {
            const int data = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            if (end - at < data) return false;
            for (int i = 0; i < data; ++i)
                if (*at++ & 0x80) return false;
            running = status;
        }
    }
    return true;
}

void PutLe(std::vector<BYTE>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// The synthesiser with the sound font, made on first use and kept for the program's life.
struct Engine {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int font = FLUID_FAILED;

    Engine() {
        // The library's chatter stays off the console; warnings and errors still go there.
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        settings = new_fluid_settings();
        if (!settings) return;
        fluid_settings_setnum(settings, "synth.sample-rate", kRate);
        fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
        fluid_settings_setint(settings, "synth.lock-memory", 0);
        // The player's clock is the samples written, so a file renders as fast as it can.
        fluid_settings_setstr(settings, "player.timing-source", "sample");
        synth = new_fluid_synth(settings);
        if (!synth) return;
        for (const char* path : kSoundFonts) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(path, ec)) continue;
            font = fluid_synth_sfload(synth, path, 1);
            if (font != FLUID_FAILED) break;
        }
    }
    ~Engine() {
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    bool Ready() const { return synth && font != FLUID_FAILED; }
};

std::mutex g_lock;

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

}  // namespace

bool IsWellFormed(const std::vector<BYTE>& bytes) {
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), "MThd", 4) != 0) return false;
    const std::uint32_t headerLength = Be32(bytes.data() + 4);
    if (headerLength < 6 || headerLength > bytes.size() - 8) return false;
    const int format = Be16(bytes.data() + 8);
    const int tracks = Be16(bytes.data() + 10);
    const int division = Be16(bytes.data() + 12);
    // Time in frames per second (the top bit) is not played.
    if (format > 2 || tracks < 1 || tracks > kMaxTracks || division == 0 || (division & 0x8000))
        return false;
    if (format == 0 && tracks != 1) return false;
    std::size_t at = 8 + headerLength;
    int found = 0;
    while (found < tracks) {
        if (bytes.size() - at < 8) return false;
        const BYTE* chunk = bytes.data() + at;
        const std::uint32_t length = Be32(chunk + 4);
        if (length > bytes.size() - at - 8) return false;
        if (std::memcmp(chunk, "MTrk", 4) == 0) {
            if (!TrackIsWellFormed(chunk + 8, chunk + 8 + length)) return false;
            ++found;
        }
        at += 8 + std::size_t{length};
    }
    return true;
}

std::optional<std::vector<BYTE>> RenderToWave(const std::vector<BYTE>& bytes, QString* error) {
    const auto fail = [error](const char* text) {
        if (error) *error = QString::fromLatin1(text);
        return std::nullopt;
    };
    if (!IsWellFormed(bytes)) return fail("The MIDI file is damaged and cannot be played");
    std::lock_guard g(g_lock);
    Engine& engine = TheEngine();
    if (!engine.Ready()) return fail("No General MIDI sound font is installed to play MIDI files");
    fluid_synth_system_reset(engine.synth);
    fluid_player_t* player = new_fluid_player(engine.synth);
    if (!player) return fail("The MIDI file cannot be played");
    std::vector<BYTE> wave(44);
    std::int16_t block[kBlockFrames * kChannels];
    const auto writeBlock = [&] {
        fluid_synth_write_s16(engine.synth, kBlockFrames, block, 0, kChannels, block, 1, kChannels);
        const auto* b = reinterpret_cast<const BYTE*>(block);
        wave.insert(wave.end(), b, b + sizeof(block));
    };
    const std::size_t most = 44 + std::size_t{kMaxSeconds} * kRate * kChannels * 2;
    bool played = false;
    if (fluid_player_add_mem(player, bytes.data(), bytes.size()) == FLUID_OK &&
        fluid_player_play(player) == FLUID_OK) {
        played = true;
        while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING && wave.size() < most)
            writeBlock();
    }
    fluid_player_stop(player);
    delete_fluid_player(player);
    if (!played) return fail("The MIDI file cannot be played");
    // The player plays on for a grace time after the last event, so that notes ring out; the
    // silence at the end of it is cut off.
    std::size_t end = wave.size();
    while (end >= 44 + kChannels * 2) {
        std::int16_t s = 0;
        std::memcpy(&s, wave.data() + end - 2, 2);
        if (std::abs(s) > kSilence) break;
        end -= 2;
    }
    end -= (end - 44) % (kChannels * 2);
    wave.resize(end);
    fluid_synth_system_reset(engine.synth);
    const auto data = static_cast<std::uint32_t>(wave.size() - 44);
    std::vector<BYTE> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    PutLe(header, 36 + data, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(header, 16, 4);
    PutLe(header, 1, 2);  // PCM
    PutLe(header, kChannels, 2);
    PutLe(header, kRate, 4);
    PutLe(header, kRate * kChannels * 2, 4);
    PutLe(header, kChannels * 2, 2);
    PutLe(header, 16, 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    PutLe(header, data, 4);
    std::copy(header.begin(), header.end(), wave.begin());
    return wave;
}

}  // namespace midi
