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

namespace {
// End-to-end runs: "teacher:<students>" puts a vote to the class once that many students are
// in and prints each row as it changes (and, with the shot variable, grabs the window once
// every row is complete); "answer:<letters>" answers the first quiz with those letters.
// "paper:<students>" writes a three-question test paper, distributes it once that many students
// are in, and sends the scores to the server when every sheet is back; "sheet:<letters>,..."
// ticks the received answer sheet question by question and submits it.
constexpr char kTestQuizEnv[] = "QUORVEL_TEST_QUIZ";
constexpr char kTestQuizShotEnv[] = "QUORVEL_TEST_QUIZ_SHOT";
constexpr int kQuizTestStepMs = 300;
}  // namespace

FrameQuizPart::FrameQuizPart(CMainFrame& frame) : frame_(frame) {}

FrameQuizPart::~FrameQuizPart() {
    testContext_.reset();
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
    if (std::getenv(kTestQuizEnv)) {
        testDialogs_ = std::make_unique<ScriptedDialogService>();
        testScope_ = std::make_unique<ScopedDialogService>(testDialogs_.get());
        // Every box the run meets is printed, so a failed run says where it stopped.
        testDialogs_->SetOnMessageBox([](const ScriptedDialogService::AskedMessageBox& box) {
            std::printf("quiz: box %s\n", box.text.toUtf8().constData());
            std::fflush(stdout);
        });
        testContext_ = std::make_unique<QObject>();
        auto* timer = new QTimer(testContext_.get());
        timer->setInterval(kQuizTestStepMs);
        QObject::connect(timer, &QTimer::timeout, testContext_.get(), [this] { TestStep(); });
        timer->start();
    }
}

void FrameQuizPart::TestStep() {
    const std::string script = std::getenv(kTestQuizEnv);
    if (script.rfind("paper:", 0) == 0)
        return TestPaperTeacher(static_cast<std::size_t>(std::atoi(script.c_str() + 6)));
    if (script.rfind("sheet:", 0) == 0) return TestPaperStudent(script.substr(6));
    if (script.rfind("teacher:", 0) == 0) {
        const auto wanted = static_cast<std::size_t>(std::atoi(script.c_str() + 8));
        if (!testStarted_) {
            CSeatView* seat = frame_.SeatView();
            if (!seat || !seat->MemberList() ||
                seat->MemberList()->GetAllMemberIds().size() < wanted + 1)
                return;
            OpenQuiz();
            if (!teacher_) return;
            quiz::QuizContent c;
            c.question = "Which colour?";
            c.choices = {"Red", "Green", "Blue", "", ""};
            c.key = 0x01;
            teacher_->SetContent(c);
            teacher_->Start();
            testStarted_ = true;
            std::printf("quiz: started\n");
            std::fflush(stdout);
            return;
        }
        PrintRows();
        return;
    }
    if (script.rfind("answer:", 0) == 0 && student_ && student_->isVisible() &&
        !student_->Answered()) {
        for (char letter : script.substr(7))
            if (letter >= 'A' && letter <= 'E') student_->TickAnswer(letter - 'A', true);
        testDialogs_->QueueAnswer(IDYES);  // no letter: waive
        testDialogs_->QueueAnswer(IDYES);  // submit
        student_->Submit();
        std::printf("quiz: answered %s\n", script.c_str() + 7);
        std::fflush(stdout);
        if (const char* shot = std::getenv(kTestQuizShotEnv))
            student_->grab().save(QString::fromLocal8Bit(shot));
    }
}

void FrameQuizPart::TestPaperTeacher(std::size_t wanted) {
    if (!testStarted_) {
        CSeatView* seat = frame_.SeatView();
        if (!seat || !seat->MemberList() ||
            seat->MemberList()->GetAllMemberIds().size() < wanted + 1)
            return;
        // Set first: the upload's dialog runs a loop of its own, in which this timer fires.
        testStarted_ = true;
        OpenEditor();
        if (!editor_) return;
        // Keys A, B and A|C; five points each.
        editor_->ApplySetting(3, 5);
        editor_->Toggle(0, 0);
        editor_->Toggle(1, 1);
        editor_->Toggle(2, 0);
        editor_->Toggle(2, 2);
        editor_->SetTitle(QStringLiteral("Test one"));
        editor_->SetMinutes(10);
        const std::filesystem::path path =
            std::filesystem::path(frame_.Context().param.m_szReceiveDir) / "test-one.kqz";
        if (!editor_->SaveTo(QString::fromStdString(path.string()))) return;
        std::printf("paper: started\n");
        std::fflush(stdout);
        editor_->Start();
        std::printf("paper: distributed\n");
        std::fflush(stdout);
        return;
    }
    if (!editor_ || testPaperDone_) return;
    const auto& results = editor_->Results();
    if (results.size() < wanted) return;
    for (const quiz::ResultRecord& r : results) {
        QTreeWidgetItem* row = editor_->Row(r.id);
        if (!row || row->text(quiz::CQuizDlg::kColStatus).isEmpty()) return;
    }
    testPaperDone_ = true;
    for (const quiz::ResultRecord& r : results) {
        QTreeWidgetItem* row = editor_->Row(r.id);
        std::printf("paper: row %s %s %s\n", row->text(0).toUtf8().constData(),
                    row->text(quiz::CQuizDlg::kColStatus).toUtf8().constData(),
                    row->text(quiz::CQuizDlg::kColResult).toUtf8().constData());
    }
    editor_->SaveResult();
    std::printf("paper: scores sent\n");
    std::fflush(stdout);
    if (const char* shot = std::getenv(kTestQuizShotEnv)) {
        editor_->resize(560, 420);
        editor_->grab().save(QString::fromLocal8Bit(shot) + ".paper.png");
        // The control tab holds the rows with the scores.
        if (auto* tabs = editor_->findChild<QTabWidget*>()) tabs->setCurrentIndex(1);
        editor_->grab().save(QString::fromLocal8Bit(shot));
    }
}

void FrameQuizPart::TestPaperStudent(const std::string& answers) {
    if (!sheet_ || !sheet_->isVisible() || sheet_->Submitted()) return;
    int question = 0;
    for (char c : answers) {
        if (c == ',')
            ++question;
        else if (c >= 'A' && c <= 'E')
            sheet_->Toggle(question, c - 'A');
    }
    if (const char* shot = std::getenv(kTestQuizShotEnv))
        sheet_->grab().save(QString::fromLocal8Bit(shot));
    testDialogs_->QueueAnswer(IDYES);
    sheet_->Submit();
    std::printf("paper: submitted %s\n", sheet_->Submitted() ? answers.c_str() : "nothing");
    std::fflush(stdout);
}

void FrameQuizPart::PrintRows() {
    if (!teacher_) return;
    QTreeWidget* list = teacher_->List();
    int complete = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        if (row->text(quiz::CQuizTeacherDlg::kColStatus) == LangQString("Complete")) ++complete;
    }
    if (complete < list->topLevelItemCount() || testShot_) return;
    testShot_ = true;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        std::printf("quiz: row %s %s %s\n", row->text(0).toUtf8().constData(),
                    row->text(1).toUtf8().constData(), row->text(2).toUtf8().constData());
    }
    const quiz::QuizCounts counts = quiz::CountAnswers(teacher_->Masks());
    std::printf("quiz: counts total=%d A=%d B=%d C=%d D=%d E=%d waive=%d\n", counts.total,
                counts.letters[0], counts.letters[1], counts.letters[2], counts.letters[3],
                counts.letters[4], counts.waived);
    std::fflush(stdout);
    if (const char* shot = std::getenv(kTestQuizShotEnv)) {
        teacher_->grab().save(QString::fromLocal8Bit(shot) + ".question.png");
        teacher_->ShowTab(1);
        teacher_->grab().save(QString::fromLocal8Bit(shot));
        quiz::CQuizResultDlg result(teacher_);
        result.content = teacher_->Content();
        result.SetAnswers(teacher_->Students(), teacher_->Masks());
        result.Prepare(services_);
        result.resize(420, 220);
        result.grab().save(QString::fromLocal8Bit(shot) + ".result.png");
    }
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
    if (testContext_) {
        std::printf("paper: received %s%s\n", std::filesystem::path(path).filename().c_str(),
                    loaded ? "" : " (unreadable)");
        std::fflush(stdout);
    }
}

void FrameQuizPart::OnClose() {
    if (sheet_) sheet_->hide();
}
