// A dialog service for tests: it shows nothing, answers from queues the test fills, and
// records every question it was asked. Safe to call from several threads.
//
// An unscripted message box gets DialogService::SafeAnswer of its flags, an unscripted file
// dialog is cancelled, an unscripted colour dialog is cancelled; each such call is counted in
// Unscripted(), so a test can tell that its script ran short.
#pragma once

#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/DialogService.h"

class ScriptedDialogService : public DialogService {
  public:
    struct AskedMessageBox {
        QPointer<QWidget> owner;
        bool hadOwner = false;
        QString text;
        QString caption;
        UINT flags = 0;
        int answer = 0;
    };
    struct AskedFiles {
        QPointer<QWidget> owner;
        FileDialogRequest request;
        QStringList answer;
    };
    struct AskedColour {
        COLORREF initial = 0;
        std::optional<COLORREF> answer;
    };

    // Answers, used in order.
    void QueueAnswer(int id);
    void QueueFiles(QStringList paths);  // an empty list cancels
    void QueueColour(std::optional<COLORREF> colour);

    // Runs inside every message box before it returns (on the asking thread), for looking at
    // the program's state while the box is "open".
    void SetOnMessageBox(std::function<void(const AskedMessageBox&)> hook);

    std::vector<AskedMessageBox> MessageBoxes() const;
    std::vector<AskedFiles> FileDialogs() const;
    std::vector<AskedColour> ColourDialogs() const;
    int Unscripted() const;
    void Clear();

    int MessageBox(QWidget* owner, const QString& text, const QString& caption,
                   UINT flags) override;
    QStringList AskFiles(QWidget* owner, const FileDialogRequest& request) override;
    bool ChooseColour(QWidget* owner, COLORREF initial, COLORREF* chosen) override;

  private:
    mutable std::mutex mutex_;
    std::deque<int> answers_;
    std::deque<QStringList> files_;
    std::deque<std::optional<COLORREF>> colours_;
    std::vector<AskedMessageBox> boxes_;
    std::vector<AskedFiles> fileDialogs_;
    std::vector<AskedColour> colourDialogs_;
    std::function<void(const AskedMessageBox&)> onMessageBox_;
    int unscripted_ = 0;
};
