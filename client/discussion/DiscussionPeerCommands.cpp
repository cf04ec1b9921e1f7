#include "discussion/DiscussionPeerCommands.h"

#include "discussion/CForumView.h"
#include "discussion/DiscussionMessages.h"
#include "discussion/PrivateTalkRequests.h"

bool DispatchDiscussionPeerCommand(CForumView& forum, PrivateTalkRequests& talks, BYTE command,
                                   BYTE subCode, DWORD senderId, const BYTE* body, int len) {
    using namespace discussion;
    switch (command) {
        case kCommandChat:
            forum.OnChatCommand(subCode, senderId, body, len);
            return true;
        case kCommandMail:
            forum.OnMailCommand(senderId, body, len);
            return true;
        case kCommandPrivateTalk:
            if (subCode == kSubPrivateVoiceStart || subCode == kSubPrivateVoiceStop)
                forum.OnPrivateVoiceNotice(subCode, senderId);
            else
                talks.OnTalkCommand(subCode, senderId, body, len);
            return true;
        default:
            return false;
    }
}
