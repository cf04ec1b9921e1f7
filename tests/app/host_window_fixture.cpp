#include "host_window_fixture.h"

#include "x_host_window.h"

namespace xtest {

struct HostWindowProbe::Impl {
    HostWindow window;
};

HostWindowProbe::HostWindowProbe() : impl_(std::make_unique<Impl>()) {}
HostWindowProbe::~HostWindowProbe() = default;

bool HostWindowProbe::Open() const {
    return impl_->window.display != nullptr;
}

unsigned long HostWindowProbe::Id() const {
    return impl_->window.window;
}

bool HostWindowProbe::NextNotice(long* message, long* step) {
    XClientMessageEvent got{};
    if (!impl_->window.Next(&got)) return false;
    *message = got.data.l[0];
    *step = got.data.l[1];
    return true;
}

}  // namespace xtest
