// One page of the system setting sheet. A page shows the sheet's copy of the settings: Load
// puts the values into its controls when the page is first shown, Exchange takes them back
// (when the user leaves the page and at OK) and refuses a value out of range, and OnOK makes
// the page's own conversions, only when the sheet ends with OK.
#pragma once

#include <QString>
#include <QWidget>

struct SystemSettings;
class QLineEdit;

class SettingsPage : public QWidget {
  public:
    using QWidget::QWidget;

    virtual void Load(const SystemSettings& values) = 0;
    // False when a field holds a value that cannot be taken: *badField is that field and
    // *message what to tell the user; nothing of the page is then taken.
    virtual bool Exchange(SystemSettings& values, QWidget** badField, QString* message) = 0;
    virtual void OnOK(SystemSettings& /*values*/) {}

    bool Loaded() const { return loaded_; }
    void SetLoaded() { loaded_ = true; }

  protected:
    // The integer in edit within [low, high]; false with the field and the message set.
    static bool ReadInt(QLineEdit* edit, int low, int high, int* out, QWidget** badField,
                        QString* message);

  private:
    bool loaded_ = false;
};
