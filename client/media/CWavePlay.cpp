#include "media/CWavePlay.h"

#include "media/CSoundMixOutput.h"
#include "media/VoiceFormat.h"

BOOL CWavePlay::Open(CSoundMixOutput* output) {
    if (!stream_.Create(voice::kVoiceWaveFormat, output)) return FALSE;
    return stream_.Play();
}

void CWavePlay::Close() {
    stream_.Close();
}

int CWavePlay::WaveOutReceive(long len, const char* data) {
    if (len <= 0 || len > CSoundStreamWnd::kQueueLimit) return 0;
    return stream_.PutBlock(reinterpret_cast<const BYTE*>(data), static_cast<int>(len));
}
