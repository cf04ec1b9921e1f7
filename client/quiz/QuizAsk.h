#pragma once
// The quiz windows' questions and notices: in the user's language, under the "Information" caption.

#include "platform/DialogService.h"
#include "shell/LangString.h"

class QWidget;

namespace quiz {

inline constexpr char kInfo[] = "Information";

inline int Ask(QWidget* owner, const char* text) {
    return LangMessageBox(owner, text, kInfo, MB_YESNO | MB_ICONQUESTION);
}

inline void Tell(QWidget* owner, const char* text, const char* caption = kInfo) {
    LangMessageBox(owner, text, caption, MB_OK | MB_ICONINFORMATION);
}

}  // namespace quiz
