// "Classroom setting": pasted pictures, the whiteboard colour, kick-out, file distribution and
// display options. A student sees the kick-out values, the send speed and the multicast choice
// greyed. The send speed (20 to 100000 kbps) and the video cycling time (1 to 60 minutes) are
// refused outside their ranges.
#pragma once

#include "app/SettingsPage.h"
#include "base/BaseTypes.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDlgPPClass : public SettingsPage {
  public:
    static constexpr int kSendSpeedMin = 20, kSendSpeedMax = 100000;  // kbps
    static constexpr int kCycleMin = 1, kCycleMax = 60;               // minutes
    static constexpr int kBytesPerKb = 1024;

    CDlgPPClass(bool teacherSide, QWidget* parent = nullptr);

    void Load(const SystemSettings& values) override;
    bool Exchange(SystemSettings& values, QWidget** badField, QString* message) override;
    void OnOK(SystemSettings& values) override;

    // The bandwidth text: "No limited", "%.2fMbps" from 1024 kbit/s on, else "%dKbps".
    static QString BandwidthText(int kbps);

    QCheckBox* ImageLimited() const { return limited_; }
    QLineEdit* PasteWidth() const { return width_; }
    QLineEdit* PasteHeight() const { return height_; }
    QCheckBox* Proportional() const { return proportional_; }
    QCheckBox* StopVideo() const { return stopVideo_; }
    QPushButton* SelectColour() const { return colourButton_; }
    QLineEdit* KickoutScore() const { return kickScore_; }
    QLineEdit* KickoutTime() const { return kickTime_; }
    QLineEdit* SendSpeed() const { return speed_; }
    QCheckBox* Multicast() const { return multicast_; }
    QCheckBox* ShowInfo() const { return showInfo_; }
    QCheckBox* PlayLoop() const { return loop_; }
    QCheckBox* ShowVolume() const { return volume_; }
    QCheckBox* FloatVideo() const { return floatVideo_; }
    QCheckBox* SecondMonitor() const { return second_; }
    QLineEdit* CycleTime() const { return cycle_; }
    QLabel* Bandwidth() const { return bandwidth_; }
    QGroupBox* KickoutGroup() const { return kickGroup_; }
    DWORD Colour() const { return colour_; }

  private:
    void OnImageLimited();
    void OnSelectColour();
    void ShowColour();

    bool teacherSide_;
    DWORD colour_ = 0;
    QCheckBox* limited_ = nullptr;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    QCheckBox* proportional_ = nullptr;
    QCheckBox* stopVideo_ = nullptr;
    QCheckBox* voiceStop_ = nullptr;
    QPushButton* colourButton_ = nullptr;
    QFrame* colourFrame_ = nullptr;
    QCheckBox* autoHide_ = nullptr;
    QGroupBox* kickGroup_ = nullptr;
    QLineEdit* kickScore_ = nullptr;
    QLineEdit* kickTime_ = nullptr;
    QLineEdit* speed_ = nullptr;
    QCheckBox* multicast_ = nullptr;
    QCheckBox* showInfo_ = nullptr;
    QCheckBox* loop_ = nullptr;
    QCheckBox* volume_ = nullptr;
    QCheckBox* floatVideo_ = nullptr;
    QCheckBox* second_ = nullptr;
    QLineEdit* cycle_ = nullptr;
    QLabel* bandwidth_ = nullptr;
};
