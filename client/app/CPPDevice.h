// "Multimedia device": the camera (a capture device and its setting dialog) and the sound
// devices to play and record with. The lists come from the opener.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/SettingsPage.h"

class QComboBox;
class QPushButton;

struct DeviceLists {
    std::vector<std::string> captureDrivers;
    std::vector<std::string> playDevices;    // after "Default device"
    std::vector<std::string> recordDevices;  // after "Default device"
    // The camera's setting dialog, for the chosen driver, with its format or source details.
    std::function<void(int driver, bool formatDialog, bool sourceDialog)> videoSettings;
};

class CPPDevice : public SettingsPage {
  public:
    CPPDevice(const DeviceLists& devices, QWidget* parent = nullptr);

    void Load(const SystemSettings& values) override;
    bool Exchange(SystemSettings& values, QWidget** badField, QString* message) override;

    QComboBox* Driver() const { return driver_; }
    QComboBox* PlayDevice() const { return play_; }
    QComboBox* RecordDevice() const { return record_; }
    QPushButton* SourceButton() const { return source_; }
    QPushButton* FormatButton() const { return format_; }

  private:
    void RunVideoSettings(bool format, bool source);

    std::function<void(int, bool, bool)> videoSettings_;
    QComboBox* driver_ = nullptr;
    QPushButton* source_ = nullptr;
    QPushButton* format_ = nullptr;
    QComboBox* play_ = nullptr;
    QComboBox* record_ = nullptr;
};
