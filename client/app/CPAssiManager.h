// "Assistant mangager": the powers an assistant receives by itself on entering the classroom
// (the teacher's sheet only).
#pragma once

#include <array>

#include "app/SettingsPage.h"

class QCheckBox;

class CPAssiManager : public SettingsPage {
  public:
    static constexpr int kPowerCount = 5;

    explicit CPAssiManager(QWidget* parent = nullptr);

    void Load(const SystemSettings& values) override;
    bool Exchange(SystemSettings& values, QWidget** badField, QString* message) override;

    QCheckBox* Power(int i) const { return checks_[static_cast<std::size_t>(i)]; }

  private:
    std::array<QCheckBox*, kPowerCount> checks_{};
};
