// The dialog service on Qt's own dialogs (QMessageBox, QFileDialog, QColorDialog). A call from
// a thread other than the user-interface thread is carried out on that thread while the caller
// waits (so the user-interface thread must never wait for such a caller); without an
// application object nothing is shown and the safe answer is given.
#pragma once

#include "platform/DialogService.h"

class QtDialogService : public DialogService {
  public:
    int MessageBox(QWidget* owner, const QString& text, const QString& caption,
                   UINT flags) override;
    QStringList AskFiles(QWidget* owner, const FileDialogRequest& request) override;
    bool ChooseColour(QWidget* owner, COLORREF initial, COLORREF* chosen) override;

  private:
    static int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                              UINT flags);
    static QStringList ShowFileDialog(QWidget* owner, const FileDialogRequest& request);
    static bool ShowColourDialog(QWidget* owner, COLORREF initial, COLORREF* chosen);
};
