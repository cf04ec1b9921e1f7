// The class information dialog: a teacher-side member edits the class notice that the server
// shows to everyone. The caller sets the text, runs the dialog modally and reads the text
// after OK.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

class QLineEdit;
class CNetHub;
struct ClientContext;

class CClassInfoDlg : public QDialog {
  public:
    static constexpr int kIDD = 241;
    static constexpr int kEditId = 1260;
    static constexpr int kMaxNoticeChars = 250;

    explicit CClassInfoDlg(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return text_; }
    QLineEdit* Edit() const { return edit_; }

    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLineEdit* edit_ = nullptr;
    QString text_;
    bool translated_ = false;
};

// The class information command of a teacher-side member: opens the dialog with the current
// class notice and, on OK, keeps the edited text as the notice and sends it to the server
// (command 33). Returns whether the notice was sent; members who are not teacher side get
// nothing.
bool EditClassNotice(QWidget* parent, ClientContext& context);
// Sends text as the new class notice on the hub's main link (cut to 250 bytes at a character
// boundary); the send result.
int SendClassNotice(CNetHub& hub, const std::string& text);
