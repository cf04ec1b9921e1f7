// What the two volume classes share: the open mixer, the controlled line with its volume
// bounds, the change notifications read on the interface thread, and the callback.
#pragma once

#include <QSocketNotifier>

#include <memory>
#include <vector>

#include "media/CMixerLineControl.h"
#include "media/MixerBackend.h"

class MixerLine {
  public:
    using Side = MixerBackend::Side;

    // Opens the mixer; false when there is none.
    bool Open(const MixerFactory& factory);
    // Takes the line (side, index); false (and the mixer closed) when it does not exist.
    bool TakeLine(Side side, int index);
    void Close();
    // Forward changes of the line to the callback while forward() says so.
    void WatchChanges(std::function<bool()> forward);

    bool Ready() const { return ready_; }
    MixerBackend* Backend() { return backend_.get(); }
    int Index() const { return index_; }

    DWORD Step() const;
    DWORD Lowest() const;
    DWORD Highest() const;
    DWORD Level();
    void SetLevel(DWORD level);
    void SetCallback(CMixerLineControl::ChangeCallback callback, std::uintptr_t value);

  private:
    void OnChange(Side side, int index);

    std::unique_ptr<MixerBackend> backend_;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
    std::function<bool()> forward_;
    bool ready_ = false;
    Side side_ = Side::Capture;
    int index_ = -1;
    MixerLineInfo info_;
    CMixerLineControl::ChangeCallback callback_;
    std::uintptr_t value_ = 0;
};
