// "Sound": the wave file and the play switch of each event sound. Hand up, voice cast and start
// of class are shown; the other three keep their values unseen. A path must fit the settings'
// path buffer (at most 259 bytes); a longer one is refused, never cut.
#pragma once

#include <array>

#include "app/SettingsPage.h"
#include "config/CSysParam.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class CPPSound : public SettingsPage {
  public:
    static constexpr std::size_t kMaxPathBytes = kMaxPathSize - 1;

    explicit CPPSound(QWidget* parent = nullptr);

    void Load(const SystemSettings& values) override;
    bool Exchange(SystemSettings& values, QWidget** badField, QString* message) override;

    // Browse for sound i: an open dialog for a wave file starting at the edit's path.
    void Browse(std::size_t i);

    QCheckBox* Play(std::size_t i) const { return play_[i]; }
    QLineEdit* Path(std::size_t i) const { return path_[i]; }
    QPushButton* BrowseButton(std::size_t i) const { return browse_[i]; }

  private:
    std::array<QCheckBox*, kEventSoundCount> play_{};
    std::array<QLineEdit*, kEventSoundCount> path_{};
    std::array<QPushButton*, kEventSoundCount> browse_{};
};
