// One message as the player's live receiver gets it from a multicast group: the header rules,
// then the class list or class information it may carry, or the video frame head of its data.
// Whatever is read lies inside the message and within the bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "fuzz/fuzz_check.h"
#include "player/parts/LiveMessages.h"

namespace {

using fuzzcheck::Check;

bool Inside(std::span<const std::uint8_t> part, std::span<const std::uint8_t> whole) {
    return part.empty() || (part.data() >= whole.data() &&
                            part.data() + part.size() <= whole.data() + whole.size());
}

void CheckEntry(const live::PLAYER_CLASS_ENTRY& e) {
    Check(std::memchr(e.classroomName, 0, sizeof e.classroomName) != nullptr);
    Check(std::memchr(e.teacherName, 0, sizeof e.teacherName) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> message(data, size);
    const auto packet = live::ClassifyLivePacket(message);
    if (!packet) return 0;
    Check(Inside(packet->body, message));
    if (packet->kind == live::LivePacket::Kind::kData) {
        Check(Inside(packet->data, message));
        Check(packet->data.size() + 4 == packet->body.size());
        const auto head = live::ReadVideoFrameHead(packet->data);
        if (head) {
            Check(head->width >= 1 && head->width <= live::kMaxVideoSide);
            Check(head->height >= 1 && head->height <= live::kMaxVideoSide);
            Check(packet->data.size() >= live::kVideoHeadBytes);
        }
        return 0;
    }
    const auto list = live::ParseClassList(packet->body);
    Check(list.size() <= live::kMaxClasses);
    Check(list.empty() || packet->body.size() >= 4 + list.size() * live::kClassListEntryBytes);
    for (const auto& e : list)
        CheckEntry(e);
    const auto info = live::ParseClassInformation(packet->body);
    if (info) {
        CheckEntry(info->entry);
        Check(live::kClassInfoPairsOffset + info->admitted.size() * live::kAdmittedPairBytes <=
                  packet->body.size() ||
              info->admitted.empty());
        for (const auto& [host, name] : info->admitted)
            Check(name.size() < live::kNameBytes);
        (void)live::Admits(*info, 1, "anna");
    }
    return 0;
}
