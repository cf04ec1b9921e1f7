// Dialog-unit geometry of the program's small dialogs (8 pt "MS Sans Serif": a horizontal
// unit is a quarter of the 6-pixel average character, a vertical unit an eighth of the
// 13-pixel character height).
#pragma once

#include <QRect>

namespace recording_ui {

constexpr int DluX(int x) {
    return x * 6 / 4;
}
constexpr int DluY(int y) {
    return y * 13 / 8;
}
inline QRect DluRect(int x, int y, int w, int h) {
    return QRect(DluX(x), DluY(y), DluX(w), DluY(h));
}

}  // namespace recording_ui
