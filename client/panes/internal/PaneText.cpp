#include "panes/internal/PaneText.h"

#include <cstring>

namespace panetext {

QString ElapsedClock(std::uint32_t loginMs, std::uint32_t nowMs) {
    if (loginMs == 0) return QStringLiteral("00:00:00");
    const std::uint32_t seconds = (nowMs - loginMs) / 1000;  // unsigned: wrap-around is fine
    return QString::asprintf("%02u:%02u:%02u", (seconds / 3600) % 24, (seconds / 60) % 60,
                             seconds % 60);
}

QString FixedField(const char* field, std::size_t size) {
    return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, size)));
}

}  // namespace panetext
