// The frame's one call for the discussion tools' peer commands: chat and private text lines
// (0), mail (4), the private voice notices and the talk request and reply (11). Any thread:
// what needs the user-interface thread is carried there.
#pragma once

#include "base/BaseTypes.h"

class CForumView;
class PrivateTalkRequests;

// body: the payload after the sender id. True when the command is one of the discussion
// tools' (taken, whether or not its payload was sound).
bool DispatchDiscussionPeerCommand(CForumView& forum, PrivateTalkRequests& talks, BYTE command,
                                   BYTE subCode, DWORD senderId, const BYTE* body, int len);
