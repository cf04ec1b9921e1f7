// The compose dialog "Send message": a multi-line text sent as a mail to the class, to one
// member or to several (MailSender). Ctrl+Enter sends like OK; a plain Enter breaks the line.
#pragma once

#include <QDialog>

#include <vector>

#include "base/BaseTypes.h"

class MailSender;
class QPlainTextEdit;

class CSendMessageDlg : public QDialog {
  public:
    // The longest text the dialog takes, in characters (well inside what receivers accept).
    static constexpr int kMaxTextChars = 4000;

    CSendMessageDlg(QWidget* parent, const std::vector<DWORD>& recipientIds, bool toAll,
                    MailSender& mail);

    const std::vector<DWORD>& Recipients() const { return recipients_; }
    bool ToAll() const { return toAll_; }
    // The text sent (trimmed), after OK.
    QString Text() const { return text_; }
    QPlainTextEdit* Editor() const { return edit_; }

    // OK: checks and sends; the dialog closes with Accepted when sent.
    void accept() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::vector<DWORD> recipients_;
    bool toAll_;
    MailSender& mail_;
    QString text_;
    QPlainTextEdit* edit_;
};
