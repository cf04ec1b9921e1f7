#include "media/internal/MixerLine.h"

bool MixerLine::Open(const MixerFactory& factory) {
    Close();
    if (!factory) return false;
    backend_ = factory();
    return backend_ != nullptr;
}

bool MixerLine::TakeLine(Side side, int index) {
    if (!backend_ || index < 0 || index >= backend_->LineCount(side)) {
        Close();
        return false;
    }
    side_ = side;
    index_ = index;
    info_ = backend_->Line(side, index);
    ready_ = info_.hasVolume && info_.volumeActive && info_.maximum > info_.minimum;
    return true;
}

void MixerLine::Close() {
    notifiers_.clear();
    backend_.reset();
    ready_ = false;
    index_ = -1;
}

void MixerLine::WatchChanges(std::function<bool()> forward) {
    if (!backend_) return;
    forward_ = std::move(forward);
    backend_->SetChangeHandler([this](Side side, int index) { OnChange(side, index); });
    for (int fd : backend_->PollDescriptors()) {
        auto n = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(n.get(), &QSocketNotifier::activated, n.get(), [this] {
            if (backend_) backend_->HandleEvents();
        });
        notifiers_.push_back(std::move(n));
    }
}

void MixerLine::OnChange(Side side, int index) {
    if (side != side_ || index != index_ || !ready_) return;
    if (forward_ && !forward_()) return;
    const DWORD level = Level();
    if (level != CMixerLineControl::kNotPresent && callback_) callback_(level, value_);
}

DWORD MixerLine::Step() const {
    return ready_ ? static_cast<DWORD>(info_.maximum - info_.minimum)
                  : CMixerLineControl::kNotPresent;
}

DWORD MixerLine::Lowest() const {
    return ready_ ? static_cast<DWORD>(info_.minimum) : CMixerLineControl::kNotPresent;
}

DWORD MixerLine::Highest() const {
    return ready_ ? static_cast<DWORD>(info_.maximum) : CMixerLineControl::kNotPresent;
}

DWORD MixerLine::Level() {
    long v = 0;
    if (!ready_ || !backend_->GetVolume(side_, index_, &v)) return CMixerLineControl::kNotPresent;
    return static_cast<DWORD>(v);
}

void MixerLine::SetLevel(DWORD level) {
    if (!ready_) return;
    const long v = static_cast<long>(level);
    if (v < info_.minimum || v > info_.maximum) return;
    backend_->SetVolume(side_, index_, v);
}

void MixerLine::SetCallback(CMixerLineControl::ChangeCallback callback, std::uintptr_t value) {
    callback_ = std::move(callback);
    value_ = value;
}
