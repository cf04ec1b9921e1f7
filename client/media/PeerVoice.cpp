#include "media/PeerVoice.h"

#include <chrono>
#include <thread>

#include "media/CVocWnd.h"
#include "media/CWaveBase.h"
#include "media/VoiceFormat.h"

namespace {

constexpr DWORD kNoPartner = 0xFFFFFFFF;
constexpr DWORD kSpeakingFlag = 0x4;
constexpr int kPauseMs = 10;
constexpr int kPauseAboveBlocks = 3;

}  // namespace

bool PeerVoiceAllowed(DWORD privatePartner, DWORD sender, DWORD senderFlags) {
    if (privatePartner == kNoPartner) return true;
    if (privatePartner != sender) return false;
    return (senderFlags & kSpeakingFlag) == 0;
}

PeerVoiceResult PlayPeerVoice(CVocWnd& voice, DWORD sender, BYTE subCode,
                              std::span<const BYTE> body, const VoiceRecordTap& tap,
                              const std::function<void(int ms)>& sleepMs) {
    PeerVoiceResult r;
    const auto packet = voice::ParseVoiceBody(body);
    if (!packet) return r;
    r.accepted = true;
    const int stream = subCode >> 4;
    BYTE pcm[voice::kBlockBytes];
    for (int i = 0; i < packet->count; ++i) {
        const auto block = packet->Block(i);
        int channel = r.channel;
        if (voice.AddVoice(packet->codec, block.data(), static_cast<int>(block.size()), pcm, sender,
                           &channel, stream) == voice::kBlockBytes) {
            ++r.blocksDecoded;
            r.level = CWaveBase::CalcVolume(pcm, voice::kBlockBytes, 16);
        }
        r.channel = channel;
        if (packet->count > kPauseAboveBlocks && i % 2 == 0) {
            if (sleepMs)
                sleepMs(kPauseMs);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
        }
    }
    r.tag = voice::VoiceRecordTag(r.channel);
    if (tap) {
        const std::size_t used = voice::kBodyHeaderSize + packet->blocks.size();
        tap(std::string_view(r.tag.data(), r.tag.size()), body.first(used));
    }
    return r;
}
