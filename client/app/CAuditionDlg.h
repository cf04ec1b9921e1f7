// The audition dialog (253 "Audition"): a private talk between the teacher and one student,
// with a text line, the student's voice codec and recording device shown to the teacher and
// set by him from afar, and the student's volume controls opened on request. The same modeless
// dialog runs on both sides: the teacher opens it for the selected student, the student's
// frame opens it when the teacher's first message arrives. Its two meters are the own talk to
// the other party (with the microphone's level) and the other party's voice level.
//
// The frame routes the audition messages (peer command 33) here after the dispatch's gate has
// checked who sent them; the dialog sends its own through the services it is given.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "base/BaseTypes.h"

class CSysParam;
class CVoiceTalkWnd;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class VoiceTalkHost;

struct AuditionServices {
    // An audition message (sub-code, body) to the other party.
    std::function<void(BYTE sub, const std::vector<BYTE>& body)> send;
    // The product names of the recording devices, in device order.
    std::function<std::vector<std::string>()> deviceNames;
    // The volume control program: playback, or its recording page.
    std::function<void(bool recording)> openVolume;
    // The talk host of the own meter (null: no voice).
    VoiceTalkHost* talkHost = nullptr;
    // Where the microphone's and the partner's levels are shown (null meters: nowhere).
    std::function<void(CVoiceTalkWnd* own, CVoiceTalkWnd* other, DWORD partner)> meters;
    // The voice settings changed from afar were applied; keep them.
    std::function<void()> settingsChanged;
    // The dialog is done (its talk stopped, the end told): letSpeak when the teacher chose to
    // let the student speak to the class. The owner deletes the dialog afterwards.
    std::function<void(bool letSpeak)> finished;
    // Each line added to the conversation (optional: nothing follows it).
    std::function<void(const QString& line)> lineAdded;
};

class CAuditionDlg : public QDialog {
  public:
    static constexpr int kDialogId = 253;
    static constexpr int kMaxLines = 100;
    // The student's dialog ends this far right of its conversation box.
    static constexpr int kStudentRightMargin = 8;

    CAuditionDlg(CSysParam& param, bool teacherSide, DWORD partner, AuditionServices services,
                 QWidget* parent = nullptr);
    ~CAuditionDlg() override;

    // Sends the own setup and starts (student side) the talk; shows the dialog.
    void Start();
    // One audition message from the other party (the dispatch has checked the sender).
    void OnAuditionMessage(BYTE sub, const BYTE* body, int length);
    // Appends to the conversation; past kMaxLines lines the oldest goes.
    void AppendText(const QString& text);
    // Sends the input line (Enter).
    void SendLine();
    // "Remote set": the chosen codec and device to the student.
    void OnRemoteSet();
    // "Play volum" / "Select record".
    void OnVolume(bool recording);
    // Ends the dialog as its window's destruction does: talk stopped, the student told (teacher
    // side), and, when ask and the audition went through, the question whether he may speak.
    void Finish(bool ask);

    DWORD Partner() const { return partner_; }
    bool TeacherSide() const { return teacher_; }
    bool WentThrough() const { return wentThrough_; }
    void ForgetWentThrough() { wentThrough_ = false; }
    bool Finished() const { return finished_; }
    QString Conversation() const;
    int LineCount() const;
    CVoiceTalkWnd* OwnMeter() const { return own_; }
    CVoiceTalkWnd* OtherMeter() const { return other_; }
    QComboBox* CodecList() const { return codecs_; }
    QComboBox* DeviceList() const { return devices_; }
    QPushButton* RemoteSetButton() const { return remoteSet_; }
    QLineEdit* Input() const { return input_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
    void accept() override;

  private:
    void OnStart(const BYTE* body, int length);
    void OnRemoteSettings(const BYTE* body, int length);
    void RestartTalk();
    void ShowMeters(bool shown);
    std::vector<BYTE> OwnSetup() const;

    CSysParam& param_;
    bool teacher_;
    DWORD partner_;
    AuditionServices services_;
    bool wentThrough_ = true;
    bool finished_ = false;
    QTextEdit* conversation_ = nullptr;
    QLineEdit* input_ = nullptr;
    QComboBox* codecs_ = nullptr;
    QComboBox* devices_ = nullptr;
    QPushButton* remoteSet_ = nullptr;
    QPushButton* playVolume_ = nullptr;
    QPushButton* recordVolume_ = nullptr;
    QPushButton* ok_ = nullptr;
    QWidget* rightSide_ = nullptr;
    CVoiceTalkWnd* own_ = nullptr;
    CVoiceTalkWnd* other_ = nullptr;
};
