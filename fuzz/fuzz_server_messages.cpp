// Every reader of a server command's body, fed the same bytes: none may read past them, and
// what a reader accepts must be consistent with the message it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "protocol/ServerMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int len = static_cast<int>(size);
    using namespace server_msg;
    for (bool teacher : {false, true}) {
        if (auto reply = ParseEnterReply(data, len, teacher)) {
            if (reply->bandwidthKbps < 0) std::abort();
            if (reply->notice && reply->notice->size() >= kEntryNoticeLimit) std::abort();
            if (reply->courseText) (void)MakeCourseAddress("server", *reply->courseText);
            if (reply->notice) (void)MakeNoticeEvent(1, *reply->notice);
        }
    }
    (void)PeekEnterReplyClassroom(data, len);
    (void)ParseKickWait(data, len);
    (void)ParseMemberJoined(data, len);
    (void)ParseClassroomChanged(data, len);
    (void)ParseMemberLeft(data, len);
    if (auto rooms = ParseClassroomList(data, len))
        if (rooms->size() * 85 > size) std::abort();
    if (auto members = ParseMemberList(data, len))
        if (members->size() * 94 > size) std::abort();
    (void)ParseMemberUdpAddress(data, len);
    if (auto notice = ParseClassNotice(data, len)) {
        if (notice->size() > kNoticeLimit) std::abort();
        if (MakeNoticeEvent(7, *notice).size() != kNoticeEventSize) std::abort();
        (void)BuildClassNoticeRequest(*notice);
    }
    return 0;
}
