// The voice half of a private talk, which the voice subsystem provides: the private-talk pane
// only says with whom. Null where there is no voice (tests, a client without sound).
#pragma once

#include "base/BaseTypes.h"
#include "protocol/UserRecord.h"

class PrivateVoiceControl {
  public:
    virtual ~PrivateVoiceControl() = default;
    // Makes the member a direct UDP peer, opens the microphone and sends my voice to him. May
    // hand the slow parts (reaching the peer) to a worker and return at once; false when the
    // voice could not be started (the text half still works).
    virtual bool StartPrivateVoice(const USER_RECORD& peer) = 0;
    // Ends the private voice with that member. keepMicrophone: I am speaking to the class,
    // so the microphone stays open.
    virtual void StopPrivateVoice(DWORD peerId, bool keepMicrophone) = 0;
    // The member's tab came to the front: my voice now goes to him.
    virtual void FollowPeer(const USER_RECORD& peer) = 0;
};
