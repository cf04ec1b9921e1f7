// The program's own volume control on the sound card's mixer: one slider for every line of the
// playback side (with a mute switch) or of the recording side (with the choice of the
// recording source). Levels changed elsewhere follow on the sliders.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "media/MixerBackend.h"

class QCheckBox;
class QRadioButton;
class QSlider;
class QSocketNotifier;

class CVolumeControlDlg : public QDialog {
  public:
    // mixer must not be null.
    CVolumeControlDlg(std::unique_ptr<MixerBackend> mixer, bool recording,
                      QWidget* parent = nullptr);
    ~CVolumeControlDlg() override;

    bool Recording() const { return recording_; }
    int LineCount() const { return static_cast<int>(lines_.size()); }
    // The slider and source choice of the n-th shown line (its mixer index in MixerIndex).
    QSlider* Slider(int n) const { return lines_[static_cast<std::size_t>(n)].slider; }
    QRadioButton* Source(int n) const { return lines_[static_cast<std::size_t>(n)].source; }
    QCheckBox* Mute(int n) const { return lines_[static_cast<std::size_t>(n)].mute; }
    int MixerIndex(int n) const { return lines_[static_cast<std::size_t>(n)].index; }

  private:
    struct Line {
        int index = 0;
        QSlider* slider = nullptr;
        QRadioButton* source = nullptr;
        QCheckBox* mute = nullptr;
    };
    void Refresh(int index);

    std::unique_ptr<MixerBackend> mixer_;
    bool recording_;
    std::vector<Line> lines_;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
};
