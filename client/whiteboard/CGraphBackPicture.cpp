#include "whiteboard/CGraphBackPicture.h"

CGraphBackPicture::CGraphBackPicture(const GraphSettings& settings)
    : CGraphPicture(kGraphBackPicture, settings) {
    SetBackground(true);
}
