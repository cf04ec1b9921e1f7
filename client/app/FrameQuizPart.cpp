#include "app/FrameQuizPart.h"

#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/ClientApp.h"
#include "app/FrameReelcastPart.h"
#include "base/FixedText.h"
#include "config/CSysParam.h"
#include "net/CNetHub.h"
#include "net/ServerMessageHandler.h"
#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "platform/ProgramRunner.h"
#include "platform/ScriptedDialogService.h"
#include "protocol/CUserList.h"
#include "protocol/UserRecord.h"
#include "quiz/QuizDialogs.h"
#include "quiz/QuizMessages.h"
#include "quiz/TestPaperDialogs.h"
#include "reelcast/CMCIWnd.h"
#include "shell/LangString.h"

FrameQuizPart::FrameQuizPart(CMainFrame& frame) : frame_(frame) {}

FrameQuizPart::~FrameQuizPart() {
    ClassSeams& seams = frame_.Control().Seams();
    seams.openTestPaper = nullptr;
    // The windows use the services: they go first.
    delete sheet_.data();
    delete student_.data();
    delete teacher_.data();
    delete editor_.data();
}

void FrameQuizPart::RefreshServices() {
    CSysParam& p = frame_.Context().param;
    CNetHub& hub = frame_.Context().hub;
    services_.myId = p.m_Me.id;
    services_.classroomId = p.m_Classroom.id;
    services_.receiveDir = p.m_szReceiveDir;
    services_.uploadLimitMb = p.m_nUploadLimitMB > 0 ? p.m_nUploadLimitMB : 20;
    services_.sendToServer = [&hub](const std::vector<BYTE>& message) {
        return hub.MainLink().Send(message.data(), static_cast<int>(message.size()), 1, 0, 1);
    };
    services_.memberName = [&p](DWORD id) -> std::optional<std::string> {
        auto lock = p.m_UserList.Lock();
        const USER_RECORD* u = p.m_UserList.FindUser(id);
        if (!u) return std::nullopt;
        return std::string(FixedTextView(u->displayName));
    };
    services_.teacherId = [&p] { return p.m_Teacher.id; };
    services_.nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    services_.distributePaper = [this](const std::string& path) {
        const ClassSeams& seams = frame_.Control().Seams();
        if (seams.distributeTestPaper) seams.distributeTestPaper(path);
    };
    // A test paper's attached document opens in the desktop's program for it; a sound or
    // music one (wave, MIDI, MP3) plays in the program's own media window, which needs no
    // desktop player for it.
    services_.openWithShell = [this](const std::string& path) {
        const int type = CMCIWnd::FileTypeOf(path);
        const bool sound =
            type == CMCIWnd::kWave || type == CMCIWnd::kMidi || type == CMCIWnd::kMp3;
        const auto* reelcast = frame_.FindPart<FrameReelcastPart>();
        if (sound && reelcast && reelcast->MediaWindow()) {
            reelcast->MediaWindow()->PlayEventSound(path, false);
            return;
        }
        OpenWithDesktop(path);
    };
}

void FrameQuizPart::OnCreate() {
    RefreshServices();
    frame_.Control().Seams().openTestPaper = [this](const std::string& path) {
        OpenTestPaper(path);
    };
}

bool FrameQuizPart::OnCommand(int id) {
    if (id == kCmdQuiz) {
        OpenQuiz();
        return true;
    }
    if (id == kCmdTestPaper) {
        OpenEditor();
        return true;
    }
    return false;
}

void FrameQuizPart::OpenQuiz() {
    if (!frame_.Context().param.IsTeacherSide()) return;
    RefreshServices();
    if (!teacher_) {
        std::vector<DWORD> ids;
        if (CSeatView* seat = frame_.SeatView(); seat && seat->MemberList())
            ids = seat->MemberList()->GetAllMemberIds();
        teacher_ = new quiz::CQuizTeacherDlg(services_, &frame_);
        teacher_->setAttribute(Qt::WA_DeleteOnClose);
        teacher_->SetStudents(ids);
    }
    teacher_->show();
    teacher_->raise();
}

void FrameQuizPart::OpenEditor() {
    CSysParam& p = frame_.Context().param;
    if (!p.IsTeacherSide()) return;
    RefreshServices();
    if (!editor_) {
        std::vector<DWORD> students;
        if (CSeatView* seat = frame_.SeatView(); seat && seat->MemberList()) {
            auto lock = p.m_UserList.Lock();
            for (DWORD id : seat->MemberList()->GetAllMemberIds())
                if (!p.m_UserList.IsTeacherSideUser(id)) students.push_back(id);
        }
        editor_ = new quiz::CQuizDlg(services_, &frame_);
        editor_->setAttribute(Qt::WA_DeleteOnClose);
        editor_->SetStudents(students);
    }
    editor_->show();
    editor_->raise();
}

bool FrameQuizPart::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != ServerMessageHandler::kQuizMessage) return false;
    const auto length = static_cast<std::size_t>((wParam >> 16) & 0xFFFF);
    const auto* body = reinterpret_cast<const BYTE*>(lParam);
    if (!body && length) return true;
    OnQuizMessage(static_cast<WORD>(wParam & 0xFFFF), std::span<const BYTE>(body, length));
    return true;
}

void FrameQuizPart::OnQuizMessage(WORD subCode, std::span<const BYTE> body) {
    CSysParam& p = frame_.Context().param;
    const auto sender = quiz::BodySender(body);
    if (!sender || *sender == p.m_Me.id) return;
    RefreshServices();
    if (p.IsTeacherSide()) {
        if (subCode != quiz::kSubCodeData) return;
        const auto answer = quiz::ParseTeacherAnswer(body);
        if (!answer) return;
        // A quiz answer and a test-paper sheet differ by their length: each goes to its own
        // window, so a sheet is kept while the quiz window is open. The windows take answers
        // only from the students in their lists.
        bool taken = false;
        if (answer->test && editor_)
            taken = editor_->UpdateResult(*answer);
        else if (!answer->test && teacher_)
            taken = teacher_->OnAnswer(*answer);
        if (!taken) ++answersNotTaken_;
        return;
    }
    // Starts and stops come from the teacher side only.
    {
        auto lock = p.m_UserList.Lock();
        if (!p.m_UserList.IsTeacherSideUser(*sender)) return;
    }
    if (subCode == quiz::kSubCodeData) {
        // A start that does not read is dropped before any window opens.
        if (!quiz::ParseQuizStart(body)) return;
        if (!student_) student_ = new quiz::CQuizStudentDlg(services_, &frame_);
        student_->OnQuizMessage(subCode, body);
        student_->show();
        student_->raise();
        return;
    }
    // One stop ends a quiz and a test alike: the question window takes it while it shows or
    // waits for an answer; otherwise it ends the answer sheet (a hidden question window from an
    // earlier quiz does not hold it back).
    if (student_ && (student_->isVisible() || !student_->Answered()))
        student_->OnQuizMessage(subCode, body);
    else if (sheet_)
        sheet_->OnTestStopped(subCode, body);
}

void FrameQuizPart::OpenTestPaper(const std::string& path) {
    RefreshServices();
    // A new paper replaces the open sheet; its answers are not sent.
    if (sheet_) delete sheet_.data();
    sheet_ = new quiz::CAnswerSheetDlg(services_, &frame_);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->show();
    const bool loaded = sheet_->LoadPaper(QString::fromStdString(path));
    if (frame_.Watched())
        frame_.Report(QStringLiteral("paper: received %1%2")
                          .arg(QString::fromStdString(std::filesystem::path(path).filename()),
                               loaded ? QString() : QStringLiteral(" (unreadable)")));
}

void FrameQuizPart::OnClose() {
    if (sheet_) sheet_->hide();
}
