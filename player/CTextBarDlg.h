// The "Text" bar's content: one read-only multi-line field filling the bar, to which chat lines
// of the lesson are appended.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

class CTextBarDlg : public QWidget {
    Q_OBJECT
  public:
    // The field keeps at most this many characters; older lines go first.
    static constexpr int kMaxTextChars = 1 << 20;

    explicit CTextBarDlg(QWidget* parent = nullptr);

    // Appends a line at the end (interface thread).
    void AppendLine(const QString& line);
    void Clear();
    QString Text() const;
    QPlainTextEdit* Edit() const { return edit_; }

  private:
    QPlainTextEdit* edit_;
};
