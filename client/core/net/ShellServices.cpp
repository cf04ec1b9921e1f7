#include "net/ShellServices.h"

#include <atomic>

#include "platform/DialogService.h"

namespace {

std::atomic<ShellServices*> g_installed{nullptr};

}  // namespace

QString ShellServices::Text(std::string_view english) {
    return QString::fromUtf8(english.data(), static_cast<qsizetype>(english.size()));
}

void ShellServices::TranslateWindow(QWidget*) {}

BOOL ShellServices::SameSubnet(DWORD, DWORD) {
    return 0;
}

void ShellServices::RepaintBottomView() {}

int ShellServices::MessageBox(QWidget* owner, std::string_view text, std::string_view caption,
                              UINT flags) {
    return DialogService::Current().MessageBox(owner, Text(text), Text(caption), flags);
}

ShellServices& ShellServices::Current() {
    static ShellServices defaults;
    ShellServices* installed = g_installed.load();
    return installed ? *installed : defaults;
}

ShellServices* ShellServices::Install(ShellServices* services) {
    return g_installed.exchange(services);
}
