// The "System setting" sheet: Compress, Multimedia device, Classroom setting, Sound, Assistant
// mangager (the teacher only) and Personal attribute. The pages edit a copy of the settings;
// the opener puts it back into the data object only when the sheet ends with OK. A page whose
// field is refused cannot be left (nor the sheet closed with OK) until the field is mended.
#pragma once

#include <QDialog>
#include <vector>

#include "app/CPPAttrib.h"
#include "app/CPPDevice.h"
#include "base/BaseTypes.h"
#include "config/SystemSettings.h"

class QDialogButtonBox;
class QTabWidget;
class SettingsPage;
class CPPFormat;
class CDlgPPClass;
class CPPSound;
class CPAssiManager;

struct SheetOptions {
    DWORD role = 0;            // 1 teacher (shows the assistant page), 2 student, 3 assistant
    bool teacherSide = false;  // the teacher or the assistant
    DeviceLists devices;
    PasswordChanger password;
};

class CPSConfig : public QDialog {
  public:
    // values is the copy the pages edit; it must outlive the sheet.
    CPSConfig(SystemSettings& values, const SheetOptions& options, QWidget* parent = nullptr);

    // OK: every page shown takes its fields and makes its conversions, then the sheet closes;
    // a refused field keeps it open with the field focused.
    void OnOK();

    QTabWidget* Tabs() const { return tabs_; }
    int PageCount() const;
    // The page of a caption ("Compress", ...), null when the sheet has none.
    SettingsPage* Page(const QString& caption) const;
    CPPFormat* FormatPage() const { return format_; }
    CPPDevice* DevicePage() const { return device_; }
    CDlgPPClass* ClassPage() const { return class_; }
    CPPSound* SoundPage() const { return sound_; }
    CPAssiManager* AssistantPage() const { return assistant_; }
    CPPAttrib* PersonalPage() const { return attrib_; }

  private:
    void AddPage(SettingsPage* page, const char* caption);
    void OnPageChanged(int index);
    bool Refuse(int index, QWidget* field, const QString& message);

    SystemSettings& values_;
    QTabWidget* tabs_ = nullptr;
    std::vector<SettingsPage*> pages_;
    int current_ = 0;
    CPPFormat* format_ = nullptr;
    CPPDevice* device_ = nullptr;
    CDlgPPClass* class_ = nullptr;
    CPPSound* sound_ = nullptr;
    CPAssiManager* assistant_ = nullptr;
    CPPAttrib* attrib_ = nullptr;
};
