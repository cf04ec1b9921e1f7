#include "discussion/ChatText.h"

#include <QKeyEvent>

#include <cstring>

#include "shell/LangString.h"

namespace discussion {

bool TakeInputKey(QEvent* event, const std::function<void()>& send) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) return true;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        send();
        return true;
    }
    return false;
}
namespace {

bool IsUnsafeChar(char32_t c, bool keepLineBreaks) {
    if (keepLineBreaks && (c == U'\n' || c == U'\t')) return false;
    const auto category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format ||
           category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
}

QString CleanText(std::string_view text, bool keepLineBreaks) {
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString out;
    out.reserve(decoded.size());
    for (char32_t c : decoded.toUcs4()) {
        if (c == U'\r' && keepLineBreaks) continue;  // "\r\n" becomes one break
        if (IsUnsafeChar(c, keepLineBreaks))
            out += QLatin1Char(' ');
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

QString CleanTextFwd(std::string_view text) {
    return CleanText(text, false);
}

// A translated format with the member's name put in place of its "%s" (names are never read
// as formats).
QString WithName(const char* englishFormat, const std::string& name) {
    QString format = QString::fromStdString(LangFormat(englishFormat));
    const qsizetype at = format.indexOf(QLatin1String("%s"));
    if (at >= 0) format.replace(at, 2, CleanTextFwd(name));
    return format;
}

const char* OnOff(BYTE on, const char* onText, const char* offText) {
    return on ? onText : offText;
}

}  // namespace

QString TrimTyped(const QString& text, int maxChars) {
    return FirstChars(text.trimmed(), maxChars);
}

QString PeerText(std::string_view text) {
    return CleanText(text, false);
}

QString PeerMultiLineText(std::string_view text) {
    return CleanText(text, true);
}

QString TimeSuffix(const QDateTime& time) {
    return QLatin1String(" (") + time.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(')');
}

QString BandwidthText(DWORD kbps) {
    if (kbps == 0) return LangQString("No limited");
    if (kbps >= 1024) return QString::fromStdString(LangSprintf("%.2fMbps", kbps / 1024.0));
    return QString::fromStdString(LangSprintf("%dkbps", static_cast<int>(kbps)));
}

QString PowersText(DWORD powers) {
    static constexpr struct {
        DWORD bit;
        const char* text;
    } kPowers[] = {{1, "Cast video control"},
                   {2, "Cast voice control"},
                   {4, "Cast screen control"},
                   {8, "Run course"},
                   {16, "Control student"}};
    QStringList parts;
    for (const auto& p : kPowers)
        if (powers & p.bit) parts << LangQString(p.text);
    return parts.join(QLatin1Char(','));
}

std::optional<QString> ClassEventLine(
    int code, std::span<const BYTE> event,
    const std::function<std::optional<std::string>(DWORD)>& nameOf, DWORD powers,
    const QDateTime& now) {
    if (code < 0 || code > kLastEventCode || event.size() < 4) return std::nullopt;
    DWORD id = 0;
    std::memcpy(&id, event.data(), 4);  // little-endian hosts only, as the wire
    const std::span<const BYTE> fields = event.subspan(4);
    const auto name = nameOf ? nameOf(id) : std::nullopt;
    if (!name) return std::nullopt;

    const QString system = LangQString("System message:");
    const QString time = TimeSuffix(now);
    auto flag = [&]() -> std::optional<BYTE> {
        if (fields.empty()) return std::nullopt;
        return fields[0];
    };

    QString text;
    switch (code) {
        case 0:
            text = WithName("%s logined the classroom", *name);
            break;
        case 1:
            text = WithName("%s leaved the classroom", *name);
            break;
        case 2:
            text = WithName("%s handup", *name);
            break;
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 10: {
            const auto on = flag();
            if (!on) return std::nullopt;
            static constexpr const char* kTexts[][2] = {
                {"The teacher authonize %s to user the whiteboard",
                 "The teacher disable %s to user the whiteboard"},
                {"The teacher authonize %s to record the course",
                 "The teacher disable %s to record the course"},
                {"The teacher start to remote tutor %s", "The teacher stop remote tutor %s"},
                {"The teacher share the program with %s", "The teacher canceled the share with %s"},
                {"The teacher allow %s to speaking", "The teacher disable %s speaking"},
                {"The teacher lock %s's computer", "The teacher unlock %s's computer"},
            };
            const int row = code == 10 ? 5 : code - 3;
            text = WithName(OnOff(*on, kTexts[row][0], kTexts[row][1]), *name);
            break;
        }
        case 8:
        case 13: {
            const auto state = flag();
            if (!state || *state > 3) return std::nullopt;
            static constexpr const char* kCast[] = {
                "The teacher stop casting %s's video", "The teacher start casting %s's video",
                "The teacher start casting %s's video is error", "%s's video is baned viewing"};
            static constexpr const char* kView[] = {
                "%s stop viewing my video", "%s start viewing my video", "View %s's video is error",
                "%s's video is baned viewing"};
            text = WithName(code == 8 ? kCast[*state] : kView[*state], *name);
            break;
        }
        case kEventBandwidth: {
            if (fields.size() < 4) return std::nullopt;
            DWORD kbps = 0;
            std::memcpy(&kbps, fields.data(), 4);
            return LangQString("The system limited the bandwidth of the classroom to:") +
                   BandwidthText(kbps) + time;
        }
        case kEventNotice: {
            // Up to its NUL, within the notice record.
            const std::size_t limit = std::min(fields.size(), kNoticeEventBytes - 4);
            std::size_t n = 0;
            while (n < limit && fields[n] != 0)
                ++n;
            return system +
                   PeerText(std::string_view(reinterpret_cast<const char*>(fields.data()), n)) +
                   time;
        }
        case kEventPowers:
            text = WithName("The teacher has modifyed %s's power,", *name) + PowersText(powers);
            break;
        case kEventSpeaker: {
            const auto state = flag();
            if (!state) return std::nullopt;
            text = LangQString(*state == 1 ? "The teacher start set me as speaker!"
                                           : "The teacher stop set me as speaker!");
            break;
        }
        default:
            return std::nullopt;
    }
    return system + text + time;
}

}  // namespace discussion
