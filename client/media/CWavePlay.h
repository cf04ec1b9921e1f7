// Plays PCM blocks handed to it one at a time, on a stream of the mixing output: the output of
// the software voice mixer (speakers beyond the playback channels).
#pragma once

#include "base/BaseTypes.h"
#include "media/CSoundStreamWnd.h"

class CSoundMixOutput;

class CWavePlay {
  public:
    CWavePlay() = default;
    // Makes its stream on the output (voice format, default buffer) and starts it.
    BOOL Open(CSoundMixOutput* output);
    void Close();
    // Queues one block; the bytes taken (0 when refused or not open).
    int WaveOutReceive(long len, const char* data);
    CSoundStreamWnd& Stream() { return stream_; }

  private:
    CSoundStreamWnd stream_;
};
