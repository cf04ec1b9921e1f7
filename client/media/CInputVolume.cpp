#include "media/CInputVolume.h"

#include <mutex>

#include "media/internal/MixerLine.h"

namespace {

// The object that forwards notifications, the live count and the shared line table; touched
// on the interface thread only, locked all the same.
std::mutex g_inputLock;
CInputVolume* g_notifyingInput = nullptr;
int g_liveInputs = 0;
std::vector<MixerLineInfo> g_inputLines;

}  // namespace

CInputVolume::CInputVolume(DWORD sourceIndex, MixerFactory factory)
    : line_(std::make_unique<MixerLine>()) {
    {
        std::lock_guard g(g_inputLock);
        ++g_liveInputs;
    }
    if (!line_->Open(factory)) return;
    {
        std::lock_guard g(g_inputLock);
        g_notifyingInput = this;
    }
    MixerBackend* m = line_->Backend();
    const int count = m->LineCount(MixerBackend::Side::Capture);
    for (int i = 0; i < count; ++i) {
        if (m->Line(MixerBackend::Side::Capture, i).isMicrophone) {
            microphone_ = static_cast<DWORD>(i);
            break;
        }
    }
    if (sourceIndex >= static_cast<DWORD>(count)) {
        line_->Close();
        return;
    }
    if (!line_->TakeLine(MixerBackend::Side::Capture, static_cast<int>(sourceIndex))) return;
    line_->WatchChanges([this] {
        std::lock_guard g(g_inputLock);
        return g_notifyingInput == this;
    });
}

CInputVolume::~CInputVolume() {
    line_->Close();
    std::lock_guard g(g_inputLock);
    if (g_notifyingInput == this) g_notifyingInput = nullptr;
    if (--g_liveInputs == 0) g_inputLines.clear();
}

bool CInputVolume::IsOpen() const {
    return line_->Backend() != nullptr;
}

BOOL CInputVolume::IsLineReady() {
    return line_->Ready() ? TRUE : FALSE;
}

void CInputVolume::EnableLine() {
    if (line_->Backend() && line_->Index() >= 0)
        line_->Backend()->SelectCaptureSource(line_->Index());
}

BOOL CInputVolume::DisableLine() {
    return TRUE;
}

DWORD CInputVolume::GetLevelStep() {
    return line_->Step();
}

DWORD CInputVolume::GetLowestLevel() {
    return line_->Lowest();
}

DWORD CInputVolume::GetHighestLevel() {
    return line_->Highest();
}

DWORD CInputVolume::GetLevel() {
    return line_->Level();
}

void CInputVolume::SetLevel(DWORD level) {
    line_->SetLevel(level);
}

void CInputVolume::SetChangeCallback(ChangeCallback callback, std::uintptr_t value) {
    line_->SetCallback(std::move(callback), value);
}

BOOL CInputVolume::EnumerateInputLines(const LineCallback& callback, std::uintptr_t value,
                                       const MixerFactory& factory) {
    if (!callback || !factory) return FALSE;
    std::unique_ptr<MixerBackend> m = factory();
    if (!m) return FALSE;
    const int count = m->LineCount(MixerBackend::Side::Capture);
    if (count <= 0) return FALSE;
    std::vector<MixerLineInfo> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(m->Line(MixerBackend::Side::Capture, i));
    {
        std::lock_guard g(g_inputLock);
        g_inputLines = lines;
    }
    for (int i = 0; i < count; ++i)
        callback(i, lines[static_cast<std::size_t>(i)], value);
    return TRUE;
}

std::vector<MixerLineInfo> CInputVolume::Lines() {
    std::lock_guard g(g_inputLock);
    return g_inputLines;
}

int CInputVolume::LiveObjects() {
    std::lock_guard g(g_inputLock);
    return g_liveInputs;
}
