// The text cuts of ChatText.h that need Qt's Core only (the mailbox file's reader uses them).
#include "discussion/ChatText.h"

namespace discussion {

QString FirstChars(const QString& text, int maxChars) {
    const auto chars = text.toUcs4();
    if (chars.size() <= maxChars) return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), maxChars);
}

QString Summary(const QString& text) {
    return FirstChars(text, 10) + QLatin1String("...");
}

}  // namespace discussion
