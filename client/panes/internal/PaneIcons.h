// The member list's built-in icon strips, drawn here, used when the program folder has no icon
// files of its own. Each strip is a row of square icons on pure green (the mask colour).
#pragma once

#include <QImage>

namespace paneicons {

inline constexpr unsigned kMaskRgb = 0x00FF00;  // pure green, as 0xRRGGBB
// Five 16×16 icons: screen cast, speaking, hand up, video, viewed here.
QImage StatusStrip();
// Four 16×16 icons: member, teacher, student, in charge.
QImage SmallStrip();
// Four 32×32 icons, the same four large.
QImage LargeStrip();

}  // namespace paneicons
