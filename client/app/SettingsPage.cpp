#include "app/SettingsPage.h"

#include <QLineEdit>

#include "shell/LangString.h"

bool SettingsPage::ReadInt(QLineEdit* edit, int low, int high, int* out, QWidget** badField,
                           QString* message) {
    bool ok = false;
    const qlonglong value = edit->text().trimmed().toLongLong(&ok);
    if (!ok) {
        *badField = edit;
        *message = LangQString("Please enter an integer.");
        return false;
    }
    if (value < low || value > high) {
        *badField = edit;
        *message = QString::fromStdString(
            LangSprintf("Please enter an integer between %d and %d.", low, high));
        return false;
    }
    *out = static_cast<int>(value);
    return true;
}
