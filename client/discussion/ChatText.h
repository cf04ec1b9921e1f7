// Texts of the discussion tools: typed lines, peer texts made safe for display, mailbox
// summaries and the class event lines. Every shown English text goes through the language
// lookup.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/BaseTypes.h"

class QEvent;

namespace discussion {

// A key pressed in a line where the user types what he says: Escape is swallowed (the window
// stays), Enter and Return call send. True when the key was taken.
bool TakeInputKey(QEvent* event, const std::function<void()>& send);

// The first maxChars characters (code points) of a text.
QString FirstChars(const QString& text, int maxChars);
// A typed line as it is sent: trimmed on both sides and cut to its first 200 characters.
QString TrimTyped(const QString& text, int maxChars = 200);
// A text that came from the network, for a plain-text display: bytes that are not UTF-8 are
// replaced, and control and format characters (line breaks, bidirectional overrides) become
// blanks, so a peer cannot start a line of his own inside his text.
QString PeerText(std::string_view text);
// The same for a multi-line text (mail): line breaks are kept, other controls become blanks.
QString PeerMultiLineText(std::string_view text);
// The first 10 characters of a text followed by "..." (always).
QString Summary(const QString& text);
// " (%H:%M:%S)".
QString TimeSuffix(const QDateTime& time);
// The classroom's bandwidth: "No limited", "%.2fMbps" of kbit/s / 1024 from 1024 on,
// "%dkbps" below.
QString BandwidthText(DWORD kbps);
// The assistant powers, joined by ",".
QString PowersText(DWORD powers);

// The class event codes.
inline constexpr int kEventLoggedIn = 0;
inline constexpr int kEventLeft = 1;
inline constexpr int kEventHandUp = 2;
inline constexpr int kEventBandwidth = 9;
inline constexpr int kEventNotice = 11;
inline constexpr int kEventPowers = 12;
inline constexpr int kEventSpeaker = 14;
inline constexpr int kLastEventCode = 14;
// The notice record's size: member id and a zero-terminated text.
inline constexpr std::size_t kNoticeEventBytes = 256;

// The system pane's line for a class event (without its line break), or nullopt when nothing
// is shown: an unknown code, a state without text, a body too short for its fields, or a
// member that nameOf does not know (it returns nullopt then). event: u32 member id, then the
// fields.
std::optional<QString> ClassEventLine(
    int code, std::span<const BYTE> event,
    const std::function<std::optional<std::string>(DWORD)>& nameOf, DWORD powers,
    const QDateTime& now);

}  // namespace discussion
