// The volume and mute of the line that plays the program's sound ("PCM", else "Master").
// Without a mixer the object stays inert. Of several live objects only the one constructed
// last forwards change notifications.
#pragma once

#include <memory>

#include "media/CMixerLineControl.h"
#include "media/MixerBackend.h"

class MixerLine;

class CWaveOutVolume : public CMixerLineControl {
  public:
    explicit CWaveOutVolume(MixerFactory factory = AlsaMixerFactory());
    ~CWaveOutVolume() override;
    CWaveOutVolume(const CWaveOutVolume&) = delete;
    CWaveOutVolume& operator=(const CWaveOutVolume&) = delete;

    BOOL IsLineReady() override;
    // Unmutes the line.
    void EnableLine() override;
    // Mutes the line.
    BOOL DisableLine() override;
    DWORD GetLevelStep() override;
    DWORD GetLowestLevel() override;
    DWORD GetHighestLevel() override;
    DWORD GetLevel() override;
    void SetLevel(DWORD level) override;
    void SetChangeCallback(ChangeCallback callback, std::uintptr_t value) override;
    bool IsOpen() const;

  private:
    std::unique_ptr<MixerLine> line_;
};
