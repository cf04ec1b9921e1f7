#include "media/CWaveOutVolume.h"

#include <mutex>

#include "media/internal/MixerLine.h"

namespace {

std::mutex g_waveOutLock;
CWaveOutVolume* g_notifyingWaveOut = nullptr;

}  // namespace

CWaveOutVolume::CWaveOutVolume(MixerFactory factory) : line_(std::make_unique<MixerLine>()) {
    if (!line_->Open(factory)) return;
    {
        std::lock_guard g(g_waveOutLock);
        g_notifyingWaveOut = this;
    }
    if (!line_->TakeLine(MixerBackend::Side::Playback, line_->Backend()->WaveOutLine())) return;
    line_->WatchChanges([this] {
        std::lock_guard g(g_waveOutLock);
        return g_notifyingWaveOut == this;
    });
}

CWaveOutVolume::~CWaveOutVolume() {
    line_->Close();
    std::lock_guard g(g_waveOutLock);
    if (g_notifyingWaveOut == this) g_notifyingWaveOut = nullptr;
}

bool CWaveOutVolume::IsOpen() const {
    return line_->Backend() != nullptr;
}

BOOL CWaveOutVolume::IsLineReady() {
    return line_->Ready() ? TRUE : FALSE;
}

void CWaveOutVolume::EnableLine() {
    if (line_->Backend() && line_->Index() >= 0)
        line_->Backend()->SetPlaybackSwitch(line_->Index(), true);
}

BOOL CWaveOutVolume::DisableLine() {
    if (!line_->Backend() || line_->Index() < 0) return FALSE;
    return line_->Backend()->SetPlaybackSwitch(line_->Index(), false) ? TRUE : FALSE;
}

DWORD CWaveOutVolume::GetLevelStep() {
    return line_->Step();
}

DWORD CWaveOutVolume::GetLowestLevel() {
    return line_->Lowest();
}

DWORD CWaveOutVolume::GetHighestLevel() {
    return line_->Highest();
}

DWORD CWaveOutVolume::GetLevel() {
    return line_->Level();
}

void CWaveOutVolume::SetLevel(DWORD level) {
    line_->SetLevel(level);
}

void CWaveOutVolume::SetChangeCallback(ChangeCallback callback, std::uintptr_t value) {
    line_->SetCallback(std::move(callback), value);
}
