// A background picture: a picture kept uncompressed that lies beneath every other object and
// is never hit, moved or sent.
#pragma once

#include "whiteboard/CGraphPicture.h"

class CGraphBackPicture : public CGraphPicture {
  public:
    explicit CGraphBackPicture(const GraphSettings& settings = {});
};
