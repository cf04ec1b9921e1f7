// The volume of one source line of the recording side (microphone, line in, ...), and making
// that line the recording source. Without a mixer, or with a line index past the list, the
// object stays inert: IsLineReady is FALSE and the level queries answer kNotPresent.
//
// Of several live objects only the one constructed last forwards change notifications.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "media/CMixerLineControl.h"
#include "media/MixerBackend.h"

class MixerLine;

class CInputVolume : public CMixerLineControl {
  public:
    static constexpr DWORD kNoMicrophone = 0xFFFFFFFF;
    using LineCallback =
        std::function<void(int index, const MixerLineInfo& line, std::uintptr_t value)>;

    explicit CInputVolume(DWORD sourceIndex, MixerFactory factory = AlsaMixerFactory());
    ~CInputVolume() override;
    CInputVolume(const CInputVolume&) = delete;
    CInputVolume& operator=(const CInputVolume&) = delete;

    BOOL IsLineReady() override;
    void EnableLine() override;
    BOOL DisableLine() override;
    DWORD GetLevelStep() override;
    DWORD GetLowestLevel() override;
    DWORD GetHighestLevel() override;
    DWORD GetLevel() override;
    void SetLevel(DWORD level) override;
    void SetChangeCallback(ChangeCallback callback, std::uintptr_t value) override;

    // The index of the first microphone line, kNoMicrophone when there is none.
    DWORD MicrophoneIndex() const { return microphone_; }
    bool IsOpen() const;

    // Lists the recording side's lines, one call each in index order, and keeps them in the
    // shared table (Lines()). FALSE without a callback or without a mixer.
    static BOOL EnumerateInputLines(const LineCallback& callback, std::uintptr_t value,
                                    const MixerFactory& factory = AlsaMixerFactory());
    static std::vector<MixerLineInfo> Lines();
    static int LiveObjects();

  private:
    std::unique_ptr<MixerLine> line_;
    DWORD microphone_ = kNoMicrophone;
};
