#include "recording/CourseRecordFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/ByteOrder.h"
#include "base/ByteReader.h"

namespace course {
namespace {

// The digit n of VIDn / VOIn as a type's last byte, or -1.
int ChannelDigit(DWORD type) {
    const int digit = static_cast<int>((type >> 24) & 0xFF) - '0';
    return digit >= kFirstChannel && digit <= kLastChannel ? digit : -1;
}

DWORD WithDigit(DWORD type, int channel) {
    return (type & 0x00FFFFFF) | (static_cast<DWORD>('0' + channel) << 24);
}

constexpr DWORD kVideoStem = MakeTag("VID0") & 0x00FFFFFF;
constexpr DWORD kVoiceStem = MakeTag("VOI0") & 0x00FFFFFF;

}  // namespace

DWORD VideoTag(int channel) {
    return channel >= kFirstChannel && channel <= kLastChannel ? WithDigit(kTagVIDO, channel)
                                                               : kTagVIDO;
}

DWORD VoiceTag(int channel) {
    return channel >= kFirstChannel && channel <= kLastChannel ? WithDigit(kTagVOIC, channel)
                                                               : kTagVOIC;
}

std::string TagText(DWORD type) {
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((type >> (8 * i)) & 0xFF);
        if (c >= 0x20 && c < 0x7F) text[static_cast<std::size_t>(i)] = c;
    }
    return text;
}

int TagToTrack(DWORD type) {
    switch (type) {
        case kTagTEXT:
            return kTrackText;
        case kTagEWBR:
            return kTrackWhiteboard;
        case kTagVIDO:
            return kTrackVideo;
        case kTagVOIC:
            return kTrackVoice;
        case kTagSCRN:
            return kTrackScreen;
        case kTagWEBR:
            return kTrackWebPage;
        case kTagMKEY:
            return kTrackCursor;
        case kTagSEWB:
            return kTrackAnnotation;
        default:
            break;
    }
    if (ChannelDigit(type) > 0) {
        if ((type & 0x00FFFFFF) == kVideoStem) return kTrackVideo;
        if ((type & 0x00FFFFFF) == kVoiceStem) return kTrackVoice;
    }
    return -1;
}

BYTE ChannelCode(DWORD type) {
    const int digit = ChannelDigit(type);
    if (digit < 0) return 0;
    const DWORD stem = type & 0x00FFFFFF;
    if (stem != kVideoStem && stem != kVoiceStem) return 0;
    return static_cast<BYTE>(0x10 * digit);
}

void PutRecordHeader(BYTE out[kRecordHeaderSize], const RecordHeader& header) {
    PutU32(out, kMarker);
    PutU32(out + 4, header.time);
    PutU32(out + 8, header.type);
    PutU32(out + 12, header.length);
}

std::optional<RecordHeader> ParseRecordHeader(std::span<const BYTE> bytes) {
    ByteReader reader(bytes);
    const DWORD marker = reader.ReadU32();
    RecordHeader header;
    header.time = reader.ReadU32();
    header.type = reader.ReadU32();
    header.length = reader.ReadU32();
    if (!reader.Ok() || marker != kMarker) return std::nullopt;
    return header;
}

std::vector<BYTE> BuildRecord(DWORD time, DWORD type, std::span<const BYTE> data) {
    std::vector<BYTE> record(kRecordHeaderSize + data.size());
    PutRecordHeader(record.data(), {time, type, static_cast<DWORD>(data.size())});
    if (!data.empty()) std::memcpy(record.data() + kRecordHeaderSize, data.data(), data.size());
    return record;
}

std::vector<BYTE> BuildCastCourseData(int track, BYTE channel, DWORD ownUserId,
                                      std::span<const BYTE> data) {
    std::vector<BYTE> message(kRelayHeaderSize + data.size());
    BYTE* p = message.data();
    PutU32(p, kCastRelayWord);
    PutU32(p + 4, kCastTarget);
    PutU32(p + 8, ownUserId);
    PutU32(p + 12, kCastInnerWordBase | (static_cast<DWORD>(track & 0xFF) << 8) | channel);
    PutU32(p + 16, ownUserId);
    if (!data.empty()) std::memcpy(p + kRelayHeaderSize, data.data(), data.size());
    return message;
}

std::optional<std::size_t> LocateFirstRecord(std::span<const BYTE> firstBytes) {
    const auto probe = firstBytes.first(std::min(firstBytes.size(), kStartProbeBytes));
    auto find = [&](const char* letters) -> std::optional<std::size_t> {
        const auto it = std::search(probe.begin(), probe.end(), letters, letters + 4,
                                    [](BYTE a, char b) { return a == static_cast<BYTE>(b); });
        if (it == probe.end()) return std::nullopt;
        return static_cast<std::size_t>(it - probe.begin());
    };
    if (!find("LENR")) return std::nullopt;
    return find("KVRM");
}

std::string MakeRecordFileName(const std::string& folder, DWORD clockMs) {
    char name[32];
    std::snprintf(name, sizeof name, "record-%.4u.kvc", static_cast<unsigned>(clockMs));
    return folder + name;
}

}  // namespace course
