// What the server handler shows in the classroom tools' discussion pane: class event lines
// ("System message:" with the time and the event text). The discussion view implements it and
// registers itself with the server handler once it exists; until then nothing is shown.
#pragma once

#include "base/BaseTypes.h"

class ClassEventSink {
  public:
    // Class event codes the client core raises.
    static constexpr int kEventClassNotice = 11;

    virtual ~ClassEventSink() = default;
    // event: u32 member id followed by the event's data, len bytes in all (for a notice the
    // 256-byte record: my member id, then the zero-terminated notice text).
    virtual void ShowClassEvent(int code, const BYTE* event, int len) = 0;
};
