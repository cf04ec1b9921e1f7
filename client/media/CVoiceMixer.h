// Mixes speakers that have no playback channel of their own into one block stream for a wave
// player. A speaker must be registered first; blocks of others are dropped.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/BaseTypes.h"
#include "media/VoiceFormat.h"

class CWavePlay;

struct CSpeakerBuffer {
    bool pending = false;
    DWORD id = 0;
    std::array<std::int16_t, voice::kBlockSamples> samples{};
};

class CVoiceMixer {
  public:
    static constexpr DWORD kNoOwnSender = 0xFFFFFFFE;

    // Where mixes go; null: mixes are made but not played.
    void SetWavePlay(CWavePlay* player) { player_ = player; }
    // The designated sender whose blocks are added at a reduced weight.
    void SetOwnSender(DWORD id) { ownId_ = id; }

    int AddSpeaker(DWORD id);
    int FindSpeaker(DWORD id) const;
    void RemoveSpeaker(DWORD id);
    void Reset();
    // TRUE when a mix was played. The speaker's block waits as pending; when his previous block
    // is still pending, everything pending is mixed first (clipped to 16 bits) and played.
    BOOL PutBlock(DWORD id, int len, const BYTE* pcm);

    int PendingCount() const { return pending_; }
    // The last mix made (played or not).
    const std::array<std::int16_t, voice::kBlockSamples>& LastMix() const { return mix_; }

  private:
    CSpeakerBuffer* EntryFor(DWORD id);

    std::vector<CSpeakerBuffer> speakers_;
    CSpeakerBuffer own_;
    DWORD ownId_ = kNoOwnSender;
    std::array<std::int16_t, voice::kBlockSamples> mix_{};
    int pending_ = 0;
    CWavePlay* player_ = nullptr;
};
