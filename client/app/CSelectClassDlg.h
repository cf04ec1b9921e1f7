// The classroom selection dialog: lists the server's classrooms, sends the entry request for
// the chosen one and closes itself when the server confirms the entry. It takes the
// classroom events of the server handler (WM_USER+200: 11 refill, 15 one classroom changed,
// 4 entered). An entry the server never answers ends after kEnterTimeoutMs with a message and
// the dialog ready for another try.
#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>

#include <functional>

#include "app/ClientContext.h"
#include "base/BaseTypes.h"
#include "platform/WindowMessages.h"

class ClassroomDialogHost;
class QTreeWidget;
class QTreeWidgetItem;
struct CLASSROOM_RECORD;

class CSelectClassDlg : public QDialog, public MessageTarget {
  public:
    static constexpr int kIDD = 405;
    static constexpr int kListId = 1022;
    static constexpr UINT kClassroomEventMessage = WM_USER + 200;
    static constexpr int kEnterTimeoutMs = 20000;
    static constexpr int kNameColumnWidth = 200;  // pixels
    static constexpr int kCountColumnWidth = 100;
    static constexpr int kStatusColumnWidth = 100;

    explicit CSelectClassDlg(ClientContext& context, QWidget* parent = nullptr,
                             ClassroomDialogHost* host = nullptr);
    ~CSelectClassDlg() override;

    // null refills every row from the classroom list; a record updates the texts of its row.
    void UpdateClassList(const CLASSROOM_RECORD* record);
    // Join: sends the entry request for the selected classroom.
    void OnOK();
    // Close: leaves when I am in a classroom, otherwise asks whether to end the program.
    void OnClose();

    // Where the entry request goes (default: the hub's SendEnterClassroom); the send result.
    void SetEnterSender(std::function<int(DWORD classroomId)> sender);
    void SetEnterTimeoutForTesting(int ms);
    bool IsWaiting() const { return waiting_; }
    QTreeWidget* List() const { return list_; }

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void accept() override;
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void OnInitDialog();
    // Keeps only the host program's classroom, and enters the command line's classroom
    // once it is listed.
    void ApplyNamedClassroom();
    void FillRow(QTreeWidgetItem* item, const CLASSROOM_RECORD& record);
    void FitColumns();
    void BeginWait();
    void EndWait();
    void OnEnterTimeout();
    void Finish(int result);

    ClientContext& context_;
    ClassroomDialogHost* host_;
    QTreeWidget* list_ = nullptr;
    QString savedTitle_;
    QTimer enterTimer_;
    bool waiting_ = false;
    bool waitCursor_ = false;
    bool initialised_ = false;
    // The classroom named on the command line was entered by itself (once per dialog).
    bool namedEntered_ = false;
    bool finishing_ = false;
    std::function<int(DWORD)> enterSender_;
};

// Opens the classroom selection modeless after login (the main frame does it from its timer
// once it exists) and registers it for the server handler's classroom events. The dialog
// deletes itself when closed.
CSelectClassDlg* OpenClassroomSelection(ClientContext& context, QWidget* parent,
                                        ClassroomDialogHost* host = nullptr);
