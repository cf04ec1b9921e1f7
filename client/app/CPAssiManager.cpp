#include "app/CPAssiManager.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "config/SystemSettings.h"

namespace {

constexpr const char* kTexts[CPAssiManager::kPowerCount] = {
    "Auto authonize power of control cast video", "Auto authonize power of control cast voice",
    "Auto authonize power of control cast screen", "Auto authonize power of control course run",
    "Auto authonize power of control student"};

std::array<BOOL*, CPAssiManager::kPowerCount> Fields(SystemSettings& v) {
    return {&v.autoAuthorizeCastVideo, &v.autoAuthorizeCastVoice, &v.autoAuthorizeCastScr,
            &v.autoAuthorizeRunCourse, &v.autoAuthorizeControlStu};
}

}  // namespace

CPAssiManager::CPAssiManager(QWidget* parent) : SettingsPage(parent) {
    auto* page = new QVBoxLayout(this);
    auto* group = new QGroupBox("While assistant login classroom", this);
    auto* box = new QVBoxLayout(group);
    for (int i = 0; i < kPowerCount; ++i) {
        checks_[static_cast<std::size_t>(i)] = new QCheckBox(kTexts[i], group);
        box->addWidget(checks_[static_cast<std::size_t>(i)]);
    }
    page->addWidget(group);
    page->addStretch(1);
}

void CPAssiManager::Load(const SystemSettings& values) {
    SystemSettings copy = values;
    const auto fields = Fields(copy);
    for (std::size_t i = 0; i < fields.size(); ++i)
        checks_[i]->setChecked(*fields[i] != 0);
}

bool CPAssiManager::Exchange(SystemSettings& values, QWidget**, QString*) {
    const auto fields = Fields(values);
    for (std::size_t i = 0; i < fields.size(); ++i)
        *fields[i] = checks_[i]->isChecked() ? 1 : 0;
    return true;
}
