#include "app/CPPDevice.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/SettingsWidgets.h"
#include "config/SystemSettings.h"
#include "shell/LangString.h"

using namespace settingsui;

namespace {

// Device names are the system's: they stay as they are, only "Default device" is translated.
QComboBox* DeviceCombo(const std::vector<std::string>& names, bool withDefault, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setProperty(kLangKeepItemsProperty, true);
    if (withDefault) c->addItem(LangQString("Default device"));
    for (const std::string& n : names)
        c->addItem(QString::fromStdString(n));
    return c;
}

}  // namespace

CPPDevice::CPPDevice(const DeviceLists& devices, QWidget* parent)
    : SettingsPage(parent), videoSettings_(devices.videoSettings) {
    auto* page = new QVBoxLayout(this);
    auto* video = new QGroupBox("Video", this);
    auto* vg = new QGridLayout(video);
    driver_ = DeviceCombo(devices.captureDrivers, false, video);
    Row(vg, 0, "Device:", driver_);
    auto* buttons = new QHBoxLayout;
    source_ = new QPushButton("Select video source", video);
    format_ = new QPushButton("Set video format", video);
    buttons->addWidget(source_);
    buttons->addWidget(format_);
    buttons->addStretch(1);
    vg->addLayout(buttons, 1, 1);
    page->addWidget(video);

    auto* voice = new QGroupBox("Voice", this);
    auto* og = new QGridLayout(voice);
    play_ = DeviceCombo(devices.playDevices, true, voice);
    Row(og, 0, "Play device:", play_);
    record_ = DeviceCombo(devices.recordDevices, true, voice);
    Row(og, 1, "Record devide:", record_);
    page->addWidget(voice);
    page->addStretch(1);

    const bool camera = !devices.captureDrivers.empty();
    driver_->setEnabled(camera);
    source_->setEnabled(camera);
    format_->setEnabled(camera);
    connect(source_, &QPushButton::clicked, this, [this] { RunVideoSettings(false, true); });
    connect(format_, &QPushButton::clicked, this, [this] { RunVideoSettings(true, false); });
}

void CPPDevice::Load(const SystemSettings& v) {
    SelectIndex(driver_, v.videoDriver);
    SelectIndex(play_, v.wavePlayDevice);
    SelectIndex(record_, v.waveRecordDevice);
}

bool CPPDevice::Exchange(SystemSettings& v, QWidget**, QString*) {
    // Without any camera the stored choice stays (a camera may be plugged in again).
    if (driver_->count() > 0)
        v.videoDriver = driver_->currentIndex();
    else if (v.videoDriver < 0)
        v.videoDriver = 0;
    v.wavePlayDevice = play_->currentIndex();
    v.waveRecordDevice = record_->currentIndex();
    return true;
}

void CPPDevice::RunVideoSettings(bool format, bool source) {
    if (videoSettings_) videoSettings_(std::max(0, driver_->currentIndex()), format, source);
}
