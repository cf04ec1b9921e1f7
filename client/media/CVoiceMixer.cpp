#include "media/CVoiceMixer.h"

#include <algorithm>
#include <cstring>

#include "media/CWavePlay.h"

int CVoiceMixer::AddSpeaker(DWORD id) {
    const int found = FindSpeaker(id);
    if (found >= 0) return found;
    CSpeakerBuffer entry;
    entry.id = id;
    speakers_.push_back(entry);
    return static_cast<int>(speakers_.size()) - 1;
}

int CVoiceMixer::FindSpeaker(DWORD id) const {
    for (std::size_t i = 0; i < speakers_.size(); ++i)
        if (speakers_[i].id == id) return static_cast<int>(i);
    return -1;
}

void CVoiceMixer::RemoveSpeaker(DWORD id) {
    const int i = FindSpeaker(id);
    if (i < 0) return;
    if (speakers_[i].pending) --pending_;
    speakers_.erase(speakers_.begin() + i);
}

void CVoiceMixer::Reset() {
    speakers_.clear();
    own_ = CSpeakerBuffer{};
    pending_ = 0;
    mix_.fill(0);
}

CSpeakerBuffer* CVoiceMixer::EntryFor(DWORD id) {
    if (id == ownId_) {
        own_.id = id;
        return &own_;
    }
    const int i = FindSpeaker(id);
    return i < 0 ? nullptr : &speakers_[i];
}

BOOL CVoiceMixer::PutBlock(DWORD id, int len, const BYTE* pcm) {
    CSpeakerBuffer* entry = EntryFor(id);
    if (!entry || !pcm || len < voice::kBlockBytes) return FALSE;
    BOOL played = FALSE;
    if (entry->pending) {
        std::array<std::int32_t, voice::kBlockSamples> sum{};
        for (CSpeakerBuffer& s : speakers_) {
            if (!s.pending) continue;
            for (int i = 0; i < voice::kBlockSamples; ++i)
                sum[i] += s.samples[i];
            s.pending = false;
        }
        if (own_.pending) {
            for (int i = 0; i < voice::kBlockSamples; ++i)
                sum[i] += own_.samples[i] / (pending_ + 1);
            own_.pending = false;
        }
        // Summed in 32 bits and clipped: a wrapped sum would turn loud speech into noise.
        for (int i = 0; i < voice::kBlockSamples; ++i)
            mix_[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(sum[i], -32768, 32767));
        pending_ = 0;
        if (player_) {
            played = player_->WaveOutReceive(voice::kBlockBytes,
                                             reinterpret_cast<const char*>(mix_.data())) > 0;
        }
    }
    std::memcpy(entry->samples.data(), pcm, voice::kBlockBytes);
    entry->pending = true;
    ++pending_;
    return played;
}
