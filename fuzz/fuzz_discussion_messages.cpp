// The discussion tools' readers of peer payloads (chat line, private text, mail, talk flag):
// never read past the payload, keep within their bounds, and read back what the builders wrote.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "discussion/DiscussionMessages.h"
#include "fuzz/fuzz_check.h"

using fuzzcheck::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace discussion;
    const std::span<const BYTE> payload(data, size);

    if (const auto line = ParseChatLine(payload)) {
        Check(line->size() < kMaxChatLineBytes && line->size() < size);
        Check(std::memchr(line->data(), 0, line->size()) == nullptr);
        const auto built = BuildChatLine(1, RelayTarget::WholeClass(), *line);
        Check(ParseChatLine(std::span<const BYTE>(built).subspan(kRelayHeaderSize)) == line);
    }
    if (const auto text = ParsePrivateText(payload)) {
        Check(text->size() < kMaxPrivateTextBytes && text->size() < size);
        const auto built = BuildPrivateText(1, *text);
        Check(ParsePrivateText(std::span<const BYTE>(built).subspan(kDirectHeaderSize)) == text);
    }
    if (const auto mail = ParseMail(payload)) {
        Check(size >= 5 && mail->text.size() < kMaxMailTextBytes);
        const auto built = BuildMail(1, RelayTarget::Member(2), mail->sendTick, mail->text);
        const auto again = ParseMail(std::span<const BYTE>(built).subspan(kRelayHeaderSize));
        Check(again && again->sendTick == mail->sendTick && again->text == mail->text);
    }
    Check(ParseTalkFlag(payload).has_value() == (size > 0));
    return 0;
}
