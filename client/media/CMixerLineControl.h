// The volume of one mixer line, as the skinned panes' microphone and speaker sliders use it.
// Every query of an absent line answers kNotPresent (or FALSE); nothing is ever shown.
#pragma once

#include <cstdint>
#include <functional>

#include "base/BaseTypes.h"

class CMixerLineControl {
  public:
    static constexpr DWORD kNotPresent = 0xFFFFFFFF;
    // Called with the new level and the caller's value when the volume changes elsewhere.
    using ChangeCallback = std::function<void(DWORD level, std::uintptr_t value)>;

    virtual ~CMixerLineControl() = default;
    virtual BOOL IsLineReady() = 0;
    virtual void EnableLine() = 0;
    virtual BOOL DisableLine() = 0;
    virtual DWORD GetLevelStep() = 0;
    virtual DWORD GetLowestLevel() = 0;
    virtual DWORD GetHighestLevel() = 0;
    virtual DWORD GetLevel() = 0;
    // Every channel to level when it lies within the bounds; otherwise nothing.
    virtual void SetLevel(DWORD level) = 0;
    virtual void SetChangeCallback(ChangeCallback callback, std::uintptr_t value) = 0;
};
