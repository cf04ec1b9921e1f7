#include "discussion/DiscussionMessages.h"

#include <algorithm>
#include <cstring>

#include "base/ByteWriter.h"

namespace discussion {
namespace {

void AppendRelay(ByteWriter& out, DWORD myId, RelayTarget target, COMMAND_WORD word) {
    if (target.group)
        AppendRelayHeaderToGroup(out, target.id, word, myId);
    else
        AppendRelayHeaderToUser(out, target.id, word, myId);
}

void AppendTerminated(ByteWriter& out, std::string_view text) {
    // A text with an embedded NUL ends there on the receiving side anyway.
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    out.WriteText(text);
    out.WriteU8(0);
}

// The text before the first NUL within the first limit bytes.
std::optional<std::string> TerminatedText(std::span<const BYTE> bytes, std::size_t limit) {
    const std::size_t scan = std::min(bytes.size(), limit);
    const void* nul = scan ? std::memchr(bytes.data(), 0, scan) : nullptr;
    if (!nul) return std::nullopt;
    const auto n = static_cast<std::size_t>(static_cast<const BYTE*>(nul) - bytes.data());
    return std::string(reinterpret_cast<const char*>(bytes.data()), n);
}

}  // namespace

std::vector<BYTE> BuildChatLine(DWORD myId, RelayTarget target, std::string_view line) {
    ByteWriter out(kRelayHeaderSize + line.size() + 1);
    AppendRelay(out, myId, target, kChatLineWord);
    AppendTerminated(out, line);
    return out.Take();
}

std::vector<BYTE> BuildPrivateText(DWORD myId, std::string_view text) {
    ByteWriter out(kDirectHeaderSize + text.size() + 1);
    AppendCommandHeader(out, kPrivateTextWord, myId);
    AppendTerminated(out, text);
    return out.Take();
}

std::vector<BYTE> BuildPrivateVoiceNotice(DWORD myId, DWORD peerId, bool start) {
    ByteWriter out(kRelayHeaderSize);
    AppendRelayHeaderToUser(out, peerId, start ? kPrivateVoiceStartWord : kPrivateVoiceStopWord,
                            myId);
    return out.Take();
}

std::vector<BYTE> BuildMail(DWORD myId, RelayTarget target, DWORD sendTick, std::string_view text) {
    ByteWriter out(kRelayHeaderSize + 4 + text.size() + 1);
    AppendRelay(out, myId, target, kMailWord);
    out.WriteU32(sendTick);
    AppendTerminated(out, text);
    return out.Take();
}

std::vector<BYTE> BuildTalkRequest(DWORD myId, DWORD askedId, bool request) {
    ByteWriter out(kRelayHeaderSize + 1);
    AppendRelayHeaderToUser(out, askedId, kTalkRequestWord, myId);
    out.WriteU8(request ? 1 : 0);
    return out.Take();
}

std::vector<BYTE> BuildTalkReply(DWORD myId, DWORD askingId, bool accepted) {
    ByteWriter out(kRelayHeaderSize + 1);
    AppendRelayHeaderToUser(out, askingId, kTalkReplyWord, myId);
    out.WriteU8(accepted ? 1 : 0);
    return out.Take();
}

std::optional<std::string> ParseChatLine(std::span<const BYTE> payload) {
    return TerminatedText(payload, kMaxChatLineBytes);
}

std::optional<std::string> ParsePrivateText(std::span<const BYTE> payload) {
    return TerminatedText(payload, kMaxPrivateTextBytes);
}

std::optional<MailBody> ParseMail(std::span<const BYTE> payload) {
    if (payload.size() < 4) return std::nullopt;
    MailBody body;
    body.sendTick = static_cast<DWORD>(payload[0]) | (static_cast<DWORD>(payload[1]) << 8) |
                    (static_cast<DWORD>(payload[2]) << 16) | (static_cast<DWORD>(payload[3]) << 24);
    auto text = TerminatedText(payload.subspan(4), kMaxMailTextBytes);
    if (!text) return std::nullopt;
    body.text = std::move(*text);
    return body;
}

std::optional<bool> ParseTalkFlag(std::span<const BYTE> payload) {
    if (payload.empty()) return std::nullopt;
    return payload[0] != 0;
}

}  // namespace discussion
