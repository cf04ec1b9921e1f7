// Shown texts of file distribution: translated through the language file before use.
#pragma once

#include <QString>

#include <string_view>

#include "base/BaseTypes.h"

class QWidget;

namespace filedist {

inline constexpr char kCaptionInformation[] = "Information";
inline constexpr char kCaptionError[] = "Error";

// The translation of an English text.
QString Tr(std::string_view english);
// The translation of a text holding one %s and/or %d conversion, filled in order; the
// translated text is used only when it has the same conversions as the English one.
QString TrFormat(std::string_view english, const QString& s, long long d);
QString TrFormat(std::string_view english, long long d);
// A message box captioned "Information" (translated) with the given text and buttons.
int Inform(QWidget* owner, const QString& text, UINT flags);

}  // namespace filedist
