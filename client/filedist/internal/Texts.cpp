#include "filedist/internal/Texts.h"

#include "net/ShellServices.h"
#include "platform/DialogService.h"

namespace filedist {

namespace {

// The conversions of a format in order ("%%" aside): 's' or 'd', or '?' for anything else.
QString Conversions(const QString& format) {
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (i + 1 >= format.size()) {
            out += '?';
            break;
        }
        const QChar next = format[i + 1];
        ++i;
        if (next == '%') continue;
        out += (next == 's' || next == 'd') ? next : QChar('?');
    }
    return out;
}

// Replaces the conversions in order: the text first for %s, the number for %d.
QString Fill(const QString& format, const QString& s, long long d) {
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        const QChar next = format[++i];
        if (next == 's')
            out += s;
        else if (next == 'd')
            out += QString::number(d);
        else
            out += next;
    }
    return out;
}

}  // namespace

QString Tr(std::string_view english) {
    return ShellServices::Current().Text(english);
}

QString TrFormat(std::string_view english, const QString& s, long long d) {
    const QString original = QString::fromUtf8(english.data(), english.size());
    QString format = Tr(english);
    // A translation must not ask for other arguments than the program gives.
    if (Conversions(format) != Conversions(original)) format = original;
    return Fill(format, s, d);
}

QString TrFormat(std::string_view english, long long d) {
    return TrFormat(english, QString(), d);
}

int Inform(QWidget* owner, const QString& text, UINT flags) {
    return DialogService::Current().MessageBox(owner, text, Tr(kCaptionInformation), flags);
}

}  // namespace filedist
