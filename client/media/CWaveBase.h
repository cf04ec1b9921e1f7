// Level of a PCM block, for the voice meters.
#pragma once

#include "base/BaseTypes.h"

class CWaveBase {
  public:
    // The peak level 0..32767 of a block of 16-bit samples (bits 16; 8-bit blocks of unsigned
    // samples are scaled up). A short or odd length counts the whole samples only.
    static short CalcVolume(const BYTE* pcm, int len, int bits);
};
