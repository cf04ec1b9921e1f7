// What the script's settings ask of the running program (see TestDriver.h): the parts' own
// commands run when the class is ready for them, and what the parts show is printed and kept
// as pictures.
#include "app/TestDriverWatches.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QSaveFile>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/FrameCoursePart.h"
#include "app/FramePrintPart.h"
#include "app/FrameQuizPart.h"
#include "app/FrameReelcastPart.h"
#include "app/FrameScreenPart.h"
#include "app/FrameToolsPart.h"
#include "app/FrameVideoPart.h"
#include "app/FrameWhiteboardPart.h"
#include "bars/CRVideoBar.h"
#include "config/CSysParam.h"
#include "courseware/CCourseDlg.h"
#include "courseware/CKvExplorer.h"
#include "net/CNetHub.h"
#include "panes/CKelvandriumView.h"
#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "platform/DialogService.h"
#include "platform/ScriptedDialogService.h"
#include "platform/WindowMessages.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/UserRecord.h"
#include "quiz/QuizDialogs.h"
#include "quiz/QuizMessages.h"
#include "quiz/TestPaperDialogs.h"
#include "reelcast/CMpgStreamPlayer.h"
#include "reelcast/CReelcastDlg.h"
#include "screen/CCastPanelDlg.h"
#include "screen/CScreenPenWnd.h"
#include "screen/CScreenWnd.h"
#include "screen/CSelectProgramDlg.h"
#include "screen/ScreenPenLayer.h"
#include "shell/CAdjustButton_Camlink.h"
#include "shell/LangString.h"
#include "shell/ScrollCodes.h"
#include "tools/CPrintFileDlg.h"
#include "tools/CRemoteCmdDlg.h"
#include "tools/ScreenLockControl.h"
#include "video/CVideoCaptureWnd.h"
#include "video/CVideoPlayWnd.h"
#include "whiteboard/BoardDigest.h"
#include "whiteboard/CGraph.h"
#include "whiteboard/CWhiteBoardWnd.h"

namespace {

constexpr int kCourseShotDelayMs = 1500;  // the courseware pane paints its page meanwhile
constexpr unsigned kVideoShotAfter = 20;  // pictures a bar shows before its picture is kept
constexpr int kReelcastTimesMs = 5;
constexpr int kScreenWatchMs = 250;
constexpr int kSlowWatchTicks = 3;    // the quiz, print, course and reelcast watches: 300 ms
constexpr int kStagedWatchTicks = 5;  // the remote commands' stages and the video bars: 500 ms

void Out(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// A picture is written whole under its name (the test reads it meanwhile: a picture being
// written would be read half).
void SaveWhole(const QImage& picture, const QString& path) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG")) file.commit();
}

// The members in the classroom besides this one.
std::vector<DWORD> OtherIds(CMainFrame& frame) {
    auto* video = frame.FindPart<FrameVideoPart>();
    return video ? video->AllOtherMembers() : std::vector<DWORD>{};
}

// How many, while this one is in the classroom (else 0).
int OthersIn(CMainFrame& frame) {
    if (!(frame.Context().param.m_Me.flags & kUserFlagInClassroom)) return 0;
    return static_cast<int>(OtherIds(frame).size());
}

bool FileNamed(const QString& path) {
    return !path.isEmpty() && QFile::exists(path);
}

}  // namespace

void TestDriver::StartWatches() {
    w_ = std::make_unique<Watches>();
    if (Has("quiz") || Has("remote-command")) {
        w_->dialogs = std::make_unique<ScriptedDialogService>();
        DialogService::Install(w_->dialogs.get());
        // Every box the quiz meets is printed, so a failed run says where it stopped.
        if (Has("quiz"))
            w_->dialogs->SetOnMessageBox([](const ScriptedDialogService::AskedMessageBox& box) {
                Out("quiz: box " + box.text);
            });
    }
    if (Has("timer-lateness")) {
        // How late each tick comes after the one before, at the frame's watch period.
        w_->lateness.setInterval(CMainFrame::kWatchPeriodMs);
        connect(&w_->lateness, &QTimer::timeout, this, [this] {
            const auto now = std::chrono::steady_clock::now();
            if (w_->lastTick != std::chrono::steady_clock::time_point{}) {
                const auto late =
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - w_->lastTick)
                        .count() -
                    CMainFrame::kWatchPeriodMs;
                Out(QStringLiteral("timer: watch late %1 ms").arg(late));
            }
            w_->lastTick = now;
        });
        w_->lateness.start();
    }
    if (Has("reelcast-times")) {
        // Every picture shown: its stream time and when (for the delay benchmark).
        connect(&w_->reelcastTimes, &QTimer::timeout, this, [this] {
            auto* part = frame_ ? frame_->FindPart<FrameReelcastPart>() : nullptr;
            CReelcastDlg* dlg = part ? part->Dialog() : nullptr;
            auto* player = dlg ? dynamic_cast<CMpgStreamPlayer*>(dlg->Player()) : nullptr;
            if (!player || player->PictureShownAt() == w_->lastShownAt) return;
            w_->lastShownAt = player->PictureShownAt();
            std::printf("reelcast: picture %.3f at %lld\n", player->PictureTime(), w_->lastShownAt);
            std::fflush(stdout);
        });
        w_->reelcastTimes.start(kReelcastTimesMs);
    }
    if (Has("screen-cast") || Has("screen-shot")) {
        // The screen page's pictures are large: kept at most every kScreenWatchMs.
        connect(&w_->screenTimer, &QTimer::timeout, this, [this] {
            if (frame_) WatchScreen();
        });
        w_->screenTimer.start(kScreenWatchMs);
    }
    if (Has("screen-cast")) {
        const QStringList parts = Setting("screen-cast").split(':');
        w_->screenProgram = parts.value(0) == "program";
        w_->screenCastAfter = parts.value(1).toInt();
        w_->screenProgramTitle = parts.mid(2).join(':');
        if (w_->screenProgram) qApp->installEventFilter(this);
    }
}

void TestDriver::Watch() {
    if (!frame_ || !w_) return;
    if (Has("board-digest")) WatchBoard();
    ++w_->ticks;
    if (w_->ticks % kStagedWatchTicks == 0) {
        if (Has("remote-command")) WatchTools();
        if (Has("cast-video") || Has("video-shot")) WatchVideo();
    }
    if (w_->ticks % kSlowWatchTicks != 0) return;
    if (Has("quiz")) WatchQuiz();
    if (Has("print")) WatchPrint();
    if (Has("course-upload")) WatchCourseUpload();
    if (Has("reelcast-file") || Has("reelcast-steps") || Has("reelcast-shot")) WatchReelcast();
}

bool TestDriver::Watching() const {
    for (const char* name :
         {"board-digest", "remote-command", "cast-video", "video-shot", "quiz", "print",
          "course-upload", "reelcast-file", "reelcast-steps", "reelcast-shot"})
        if (Has(name)) return true;
    return false;
}

void TestDriver::OnWatchedReport(const QString& line) {
    if (!frame_) return;
    if (line.startsWith(QLatin1String("course: page ")) && Has("course-shot")) {
        // The frame showing the page a moment later (it paints).
        QTimer::singleShot(kCourseShotDelayMs, this, [this, path = Setting("course-shot")] {
            if (!frame_) return;
            if (frame_->MainView()) frame_->MainView()->ShowPage(CKelvandriumView::kPageCourseware);
            frame_->grab().save(path, "PNG");
            Out(QStringLiteral("course: shot"));
        });
    }
    if (line.startsWith(QLatin1String("printing: pages ")) && Has("print-shot")) {
        // The frame on each loaded page ("<shot>" for the first, "<shot>-2.png" ...).
        const int pages = line.section(' ', 2, 2).toInt();
        auto* part = frame_->FindPart<FrameWhiteboardPart>();
        CWhiteBoardWnd* board = part ? part->Window() : nullptr;
        if (!board) return;
        CKelvandriumView* view = frame_->MainView();
        if (view) view->ShowPage(CKelvandriumView::kPageWhiteboard);
        const DWORD shown = board->GetPage();
        const QString path = Setting("print-shot");
        for (int k = 0; k < pages; ++k) {
            if (view && view->PageTabs() && k < view->PageTabs()->count())
                view->PageTabs()->setCurrentIndex(k);
            else
                board->GotoPage(static_cast<DWORD>(k));
            QCoreApplication::processEvents();
            const QString name = k == 0
                                     ? path
                                     : QString(path).replace(QStringLiteral(".png"),
                                                             QStringLiteral("-%1.png").arg(k + 1));
            frame_->grab().save(name, "PNG");
        }
        if (view && view->PageTabs() && static_cast<int>(shown) < view->PageTabs()->count())
            view->PageTabs()->setCurrentIndex(static_cast<int>(shown));
        board->GotoPage(shown);
    }
}

// What the board holds: its object count and a sum over the id pairs, printed when they change.
void TestDriver::WatchBoard() {
    auto* part = frame_->FindPart<FrameWhiteboardPart>();
    CWhiteBoardWnd* board = part ? part->Window() : nullptr;
    if (!board) return;
    CGraphManager& model = board->Model();
    std::uint64_t sum = 0;
    int count = 0;
    {
        std::lock_guard guard(model.Lock());
        count = model.ObjectCount();
        for (int i = 0; i < count; ++i) {
            const CGraph* g = model.ObjectAt(i);
            sum += board_digest::Term(g->GetId1(), g->GetId2());
        }
    }
    if (count == w_->boardCount && sum == w_->boardSum) return;
    w_->boardCount = count;
    w_->boardSum = sum;
    Out(QString::fromStdString(board_digest::Line(count, sum)));
}

// "<program>|<parameters>[|<work folder>]" run on every other member, ended, then the
// computers locked with black and unlocked.
void TestDriver::WatchTools() {
    auto* tools = frame_->FindPart<FrameToolsPart>();
    CSysParam& p = frame_->Context().param;
    const std::vector<DWORD> others = OtherIds(*frame_);
    if (!tools || !(p.m_Me.flags & kUserFlagInClassroom) || others.empty()) return;
    CNetHub& hub = frame_->Context().hub;
    CRemoteCmdDlg* dialog = tools->RemoteDialog();
    switch (w_->toolsStage) {
        case 0: {
            const std::string command = Setting("remote-command").toStdString();
            const std::size_t bar = command.find('|');
            const std::string rest = bar == std::string::npos ? "" : command.substr(bar + 1);
            const std::size_t bar2 = rest.find('|');
            p.m_RemoteCmds.Clear();
            p.m_RemoteCmds.Add(
                CRemoteCommand{"Test", command.substr(0, bar), rest.substr(0, bar2),
                               bar2 == std::string::npos ? "" : rest.substr(bar2 + 1), 0, 0});
            tools->OnRemoteCommand();
            dialog = tools->RemoteDialog();
            if (!dialog) return;
            dialog->SetTargets(others);
            dialog->List()->topLevelItem(0)->setSelected(true);
            dialog->OnRemoteExecute();
            Out(QStringLiteral("tools: remote ex"));
            ++w_->toolsStage;
            break;
        }
        case 1:
            // The same command again: refused while it runs.
            if (!dialog) return;
            dialog->OnRemoteExecute();
            for (const auto& box : w_->dialogs->MessageBoxes())
                Out("tools: message " + box.text);
            ++w_->toolsStage;
            break;
        case 2:
            if (!dialog || !FileNamed(Setting("remote-kill-when"))) return;
            dialog->OnKill();
            Out(QStringLiteral("tools: kill"));
            ++w_->toolsStage;
            break;
        case 3: {
            const BYTE lockBlack[] = {ScreenLockControl::kActionLock, 1};
            for (DWORD id : others)
                hub.SendPeerToUser(id, MakePeerWord(ScreenLockControl::kPeerCommand, 0, 3),
                                   lockBlack, 2);
            Out(QStringLiteral("tools: lock sent"));
            ++w_->toolsStage;
            break;
        }
        case 4: {
            if (!FileNamed(Setting("remote-unlock-when"))) return;
            const BYTE unlock[] = {ScreenLockControl::kActionUnlock};
            for (DWORD id : others)
                hub.SendPeerToUser(id, MakePeerWord(ScreenLockControl::kPeerCommand, 0, 3), unlock,
                                   1);
            Out(QStringLiteral("tools: unlock sent"));
            ++w_->toolsStage;
            break;
        }
        default:
            break;
    }
}

void TestDriver::WatchScreen() {
    auto* part = frame_->FindPart<FrameScreenPart>();
    if (!part || !part->ScreenWindow()) return;
    CSysParam& p = frame_->Context().param;
    if (w_->screenCastAfter >= 0 && (p.m_Me.flags & kUserFlagInClassroom) &&
        OthersIn(*frame_) >= w_->screenCastAfter) {
        w_->screenCastAfter = -1;
        w_->screenCastStarted = true;
        // Posted: the program list runs its own loop, in which this watch answers it.
        QTimer::singleShot(0, frame_.data(), [this, part] {
            if (!frame_) return;
            frame_->OnCommand(w_->screenProgram ? FrameScreenPart::kCmdCastProgram
                                                : FrameScreenPart::kCmdCastScreen);
            Out(QStringLiteral("screen: cast %1")
                    .arg(part->CastPanelOpen() ? "started" : "refused"));
            if (w_->screenProgram)
                if (const auto view = part->MainViewOnXScreen())
                    Out(QStringLiteral("screen: main view at %1,%2 %3x%4")
                            .arg(view->x())
                            .arg(view->y())
                            .arg(view->width())
                            .arg(view->height()));
        });
    }
    if (Has("screen-stop-file") && w_->screenCastStarted && !w_->screenStopped &&
        FileNamed(Setting("screen-stop-file"))) {
        w_->screenStopped = true;
        frame_->OnCommand(FrameScreenPart::kCmdCastScreen);
        Out(QStringLiteral("screen: cast stopped"));
    }
    if (Has("screen-annotate-file") && w_->screenCastStarted) WatchScreenAnnotation();
    const QString dir = Setting("screen-shot");
    if (dir.isEmpty()) return;
    CScreenWnd* screen = part->ScreenWindow();
    const int board = part->BoardCommands();
    if (board != w_->shotBoard) {
        w_->shotBoard = board;
        SaveWhole(part->Board()->Board(), dir + "/board.png");
        SaveWhole(frame_->grab().toImage(), dir + "/page.png");
        Out(QStringLiteral("screen: board=%1 shown=%2")
                .arg(board)
                .arg(screen->AnnotationShown() ? 1 : 0));
    }
    // Frames drawn, not taken: a frame is decoded on the window's own thread after it came, and
    // a picture saved in between would stay the last one saved.
    const int frames = screen->FramesDecoded();
    const int page = frame_->CurrentMainPage();
    const QPoint cursor = screen->CursorPosition();
    if (frames != w_->shotFrames || page != w_->shotPage || cursor != w_->shotCursor) {
        w_->shotFrames = frames;
        w_->shotPage = page;
        w_->shotCursor = cursor;
        SaveWhole(screen->Picture(), dir + "/picture.png");
        SaveWhole(frame_->grab().toImage(), dir + "/page.png");
        const QSize r = screen->RemoteSize();
        Out(QStringLiteral("screen: page=%1 size=%2x%3 frames=%4 cursor=%5,%6")
                .arg(page)
                .arg(r.width())
                .arg(r.height())
                .arg(frames)
                .arg(cursor.x())
                .arg(cursor.y()));
    }
}

bool TestDriver::eventFilter(QObject* watched, QEvent* event) {
    auto* list =
        event->type() == QEvent::Show ? qobject_cast<CSelectProgramDlg*>(watched) : nullptr;
    if (!list || !w_) return false;
    // Answered as soon as its own loop runs: the window of that title, or none.
    QTimer::singleShot(0, list, [list, title = w_->screenProgramTitle] {
        const auto rows = list->List()->findItems(title, Qt::MatchExactly);
        if (rows.isEmpty()) {
            list->reject();
            return;
        }
        list->List()->setCurrentItem(rows.first());
        list->OnOK();
    });
    return false;
}

// Once the file exists: the panel's annotate button, then the gestures of its lines ("rect x0
// y0 x1 y1", "stroke x0 y0 x1 y1", "fill x y", "text x y words", "black", "refresh", "close",
// "wait <file>"), one line a tick, each reported as "screen: annotate <line>". A new file
// replaces the lines played.
void TestDriver::WatchScreenAnnotation() {
    auto* part = frame_->FindPart<FrameScreenPart>();
    CCastPanelDlg* panel = part ? part->CastPanel() : nullptr;
    const QString file = Setting("screen-annotate-file");
    if (!panel || !QFile::exists(file)) return;
    if (w_->annotateLines.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return;
        const QString script = QString::fromUtf8(f.readAll());
        if (script == w_->annotateSeen) return;
        w_->annotateSeen = script;
        w_->annotateLines = script.split('\n', Qt::SkipEmptyParts);
        if (!panel->Annotating()) {
            panel->OnAnnotate();
            Out(QStringLiteral("screen: annotate %1")
                    .arg(panel->Annotating() ? "opened" : "refused"));
        }
        return;
    }
    CScreenPenWnd* overlay = panel->Overlay();
    if (!overlay) return;
    const QString line = w_->annotateLines.first();
    const QStringList w = line.split(' ', Qt::SkipEmptyParts);
    // "wait <file>": the lines go on once that file exists.
    if (w.value(0) == "wait" && !QFile::exists(w.value(1))) return;
    w_->annotateLines.removeFirst();
    auto n = [&](int i) { return w.value(i).toInt(); };
    auto mouse = [overlay](QEvent::Type type, QPoint at) {
        QMouseEvent e(type, QPointF(at), QPointF(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(overlay, &e);
    };
    auto drag = [&](int tool, QPoint from, QPoint to) {
        overlay->Palette()->OnCommand(static_cast<UINT>(tool));
        mouse(QEvent::MouseButtonPress, from);
        for (int i = 1; i <= 10; ++i)
            mouse(QEvent::MouseMove, from + (to - from) * i / 10);
        mouse(QEvent::MouseButtonRelease, to);
    };
    const QString verb = w.value(0);
    if (verb == "rect") drag(33206, {n(1), n(2)}, {n(3), n(4)});
    if (verb == "stroke") drag(33200, {n(1), n(2)}, {n(3), n(4)});
    if (verb == "fill") drag(33203, {n(1), n(2)}, {n(1), n(2)});
    if (verb == "text") {
        drag(33204, {n(1), n(2)}, {n(1), n(2)});
        if (CScreenPenEdit* edit = overlay->Edit()) {
            edit->setPlainText(w.mid(3).join(' '));
            edit->Close();
        }
    }
    if (verb == "black") overlay->Palette()->OnCommand(CScreenPenWnd::kCmdBlackBoard);
    if (verb == "refresh") overlay->Palette()->OnCommand(CScreenPenWnd::kCmdRefresh);
    if (verb == "close") overlay->Palette()->close();
    Out("screen: annotate " + line);
}

// The own video cast once enough members are in; what the bars show printed every ten
// pictures, and each bar's picture kept once it showed enough.
void TestDriver::WatchVideo() {
    auto* part = frame_->FindPart<FrameVideoPart>();
    if (!part) return;
    const CSysParam& p = frame_->Context().param;
    CVideoCaptureWnd* camera = part->Camera();
    if (Has("cast-video") && !w_->videoCast && camera && !camera->IsCastOpen() &&
        (p.m_Me.flags & kUserFlagInClassroom) &&
        OthersIn(*frame_) >= std::max(1, Setting("cast-video").toInt())) {
        part->OnVideoCast();
        w_->videoCast = camera->IsCastOpen();
        Out(QStringLiteral("video: casting %1 by %2")
                .arg(camera->IsCastOpen() ? 1 : 0)
                .arg(p.m_Me.sendProtocol != 0 ? "udp" : "links"));
    }
    const QString dir = Setting("video-shot");
    for (int i = 0; i < 8; ++i) {
        CVideoPlayWnd* play = part->PlayWindow(i);
        if (!play) continue;
        const auto k = static_cast<std::size_t>(i);
        const unsigned shown = play->PicturesShown();
        if (shown / 10 != w_->videoPrinted[k] / 10) {
            w_->videoPrinted[k] = shown;
            Out(QStringLiteral("video: bar %1 member %2 pictures %3")
                    .arg(i + 1)
                    .arg(play->SourceId())
                    .arg(shown));
        }
        if (!dir.isEmpty() && !w_->videoShot[k] && shown >= kVideoShotAfter && part->Bar(i)) {
            w_->videoShot[k] = true;
            const QString path = QString("%1/bar%2.png").arg(dir).arg(i + 1);
            part->Bar(i)->grab().save(path);
            Out("video: shot " + path);
        }
    }
}

// "teacher:<students>" puts a vote to the class once that many students are in and prints
// the rows once every one is complete (with quiz-shot, pictures of the windows);
// "answer:<letters>" answers the first quiz with those letters. "paper:<students>" writes a
// three-question test paper, distributes it once that many students are in, and sends the
// scores to the server when every sheet is back; "sheet:<letters>,..." ticks the received
// answer sheet question by question and submits it.
void TestDriver::WatchQuiz() {
    auto* part = frame_->FindPart<FrameQuizPart>();
    if (!part) return;
    const QString script = Setting("quiz");
    if (script.startsWith("paper:")) return WatchPaperTeacher(script.mid(6).toInt());
    if (script.startsWith("sheet:")) return WatchPaperStudent(script.mid(6));
    if (script.startsWith("teacher:")) {
        const auto wanted = static_cast<std::size_t>(script.mid(8).toInt());
        if (!w_->quizStarted) {
            CSeatView* seat = frame_->SeatView();
            if (!seat || !seat->MemberList() ||
                seat->MemberList()->GetAllMemberIds().size() < wanted + 1)
                return;
            part->OpenQuiz();
            quiz::CQuizTeacherDlg* teacher = part->TeacherDialog();
            if (!teacher) return;
            quiz::QuizContent c;
            c.question = "Which colour?";
            c.choices = {"Red", "Green", "Blue", "", ""};
            c.key = 0x01;
            teacher->SetContent(c);
            teacher->Start();
            w_->quizStarted = true;
            Out(QStringLiteral("quiz: started"));
            return;
        }
        WatchQuizRows();
        return;
    }
    quiz::CQuizStudentDlg* student = part->StudentDialog();
    if (script.startsWith("answer:") && student && student->isVisible() && !student->Answered()) {
        const QString letters = script.mid(7);
        for (const QChar letter : letters)
            if (letter >= 'A' && letter <= 'E') student->TickAnswer(letter.unicode() - 'A', true);
        w_->dialogs->QueueAnswer(IDYES);  // no letter: waive
        w_->dialogs->QueueAnswer(IDYES);  // submit
        student->Submit();
        Out("quiz: answered " + letters);
        if (Has("quiz-shot")) student->grab().save(Setting("quiz-shot"));
    }
}

void TestDriver::WatchPaperTeacher(int wanted) {
    auto* part = frame_->FindPart<FrameQuizPart>();
    if (!w_->quizStarted) {
        CSeatView* seat = frame_->SeatView();
        if (!seat || !seat->MemberList() ||
            seat->MemberList()->GetAllMemberIds().size() < static_cast<std::size_t>(wanted) + 1)
            return;
        // Set first: the upload's dialog runs a loop of its own, in which this watch runs.
        w_->quizStarted = true;
        part->OpenEditor();
        quiz::CQuizDlg* editor = part->PaperEditor();
        if (!editor) return;
        // Keys A, B and A|C; five points each.
        editor->ApplySetting(3, 5);
        editor->Toggle(0, 0);
        editor->Toggle(1, 1);
        editor->Toggle(2, 0);
        editor->Toggle(2, 2);
        editor->SetTitle(QStringLiteral("Test one"));
        editor->SetMinutes(10);
        const std::filesystem::path path =
            std::filesystem::path(frame_->Context().param.m_szReceiveDir) / "test-one.kqz";
        if (!editor->SaveTo(QString::fromStdString(path.string()))) return;
        Out(QStringLiteral("paper: started"));
        editor->Start();
        Out(QStringLiteral("paper: distributed"));
        return;
    }
    quiz::CQuizDlg* editor = part->PaperEditor();
    if (!editor || w_->paperDone) return;
    const auto& results = editor->Results();
    if (results.size() < static_cast<std::size_t>(wanted)) return;
    for (const quiz::ResultRecord& r : results) {
        QTreeWidgetItem* row = editor->Row(r.id);
        if (!row || row->text(quiz::CQuizDlg::kColStatus).isEmpty()) return;
    }
    w_->paperDone = true;
    for (const quiz::ResultRecord& r : results) {
        QTreeWidgetItem* row = editor->Row(r.id);
        Out(QStringLiteral("paper: row %1 %2 %3")
                .arg(row->text(0), row->text(quiz::CQuizDlg::kColStatus),
                     row->text(quiz::CQuizDlg::kColResult)));
    }
    editor->SaveResult();
    Out(QStringLiteral("paper: scores sent"));
    if (Has("quiz-shot")) {
        const QString shot = Setting("quiz-shot");
        editor->resize(560, 420);
        editor->grab().save(shot + ".paper.png");
        // The control tab holds the rows with the scores.
        if (auto* tabs = editor->findChild<QTabWidget*>()) tabs->setCurrentIndex(1);
        editor->grab().save(shot);
    }
}

void TestDriver::WatchPaperStudent(const QString& answers) {
    auto* part = frame_->FindPart<FrameQuizPart>();
    quiz::CAnswerSheetDlg* sheet = part->AnswerSheet();
    if (!sheet || !sheet->isVisible() || sheet->Submitted()) return;
    int question = 0;
    for (const QChar c : answers) {
        if (c == ',')
            ++question;
        else if (c >= 'A' && c <= 'E')
            sheet->Toggle(question, c.unicode() - 'A');
    }
    if (Has("quiz-shot")) sheet->grab().save(Setting("quiz-shot"));
    w_->dialogs->QueueAnswer(IDYES);
    sheet->Submit();
    Out("paper: submitted " + (sheet->Submitted() ? answers : QStringLiteral("nothing")));
}

void TestDriver::WatchQuizRows() {
    auto* part = frame_->FindPart<FrameQuizPart>();
    quiz::CQuizTeacherDlg* teacher = part->TeacherDialog();
    if (!teacher || w_->quizRowsDone) return;
    QTreeWidget* list = teacher->List();
    int complete = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        if (row->text(quiz::CQuizTeacherDlg::kColStatus) == LangQString("Complete")) ++complete;
    }
    if (complete < list->topLevelItemCount()) return;
    w_->quizRowsDone = true;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        Out(QStringLiteral("quiz: row %1 %2 %3").arg(row->text(0), row->text(1), row->text(2)));
    }
    const quiz::QuizCounts counts = quiz::CountAnswers(teacher->Masks());
    Out(QStringLiteral("quiz: counts total=%1 A=%2 B=%3 C=%4 D=%5 E=%6 waive=%7")
            .arg(counts.total)
            .arg(counts.letters[0])
            .arg(counts.letters[1])
            .arg(counts.letters[2])
            .arg(counts.letters[3])
            .arg(counts.letters[4])
            .arg(counts.waived));
    if (Has("quiz-shot")) {
        const QString shot = Setting("quiz-shot");
        teacher->grab().save(shot + ".question.png");
        teacher->ShowTab(1);
        teacher->grab().save(shot);
        quiz::CQuizResultDlg result(teacher);
        result.content = teacher->Content();
        result.SetAnswers(teacher->Students(), teacher->Masks());
        result.Prepare(part->Services());
        result.resize(420, 220);
        result.grab().save(shot + ".result.png");
    }
}

// "<file>|<members>": the print dialog, as command 32899 opens it with the file chosen, once
// that many other members are in.
void TestDriver::WatchPrint() {
    auto* part = frame_->FindPart<FramePrintPart>();
    if (!part || w_->printed || part->IsBusy()) return;
    const QString request = Setting("print");
    CSysParam& p = frame_->Context().param;
    if (!(p.m_Me.flags & kUserFlagInClassroom) ||
        OthersIn(*frame_) < request.section('|', 1, 1).toInt())
        return;
    w_->printed = true;
    Out(QStringLiteral("printing: start"));
    auto* dialog = new CPrintFileDlg(frame_.data());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetFilePath(request.section('|', 0, 0));
    dialog->SetPrintRate(p.m_nPrintRate);
    dialog->SetNotifyWindow(frame_.data());
    dialog->open();
}

// The course dialog's upload of the source, as a click on Upload runs it (its questions
// answered), once this member is in charge in the classroom; the address is then shown.
void TestDriver::WatchCourseUpload() {
    auto* part = frame_->FindPart<FrameCoursePart>();
    CSysParam& p = frame_->Context().param;
    if (!part || w_->uploaded || !(p.m_Me.flags & kUserFlagInClassroom) || !p.IsInCharge()) return;
    w_->uploaded = true;
    ScriptedDialogService answers;
    DialogService* previous = DialogService::Install(&answers);
    CCourseDlg dialog(part->CourseDialogServices(), frame_.data());
    dialog.m_nType = 1;
    dialog.m_strName = QStringLiteral("Uploaded");
    dialog.m_strSource = Setting("course-upload");
    dialog.OnInitDialog();
    dialog.OnUpload();
    DialogService::Install(previous);
    if (dialog.m_nType == 0) {
        Out("course: uploaded " + dialog.m_strSource);
        if (part->Explorer()) part->Explorer()->NavigateURL(dialog.m_strSource);
    } else {
        for (const auto& box : answers.MessageBoxes())
            Out("course: message " + box.text);
        Out(QStringLiteral("course: upload failed"));
    }
}

// "<file>:<n>" broadcast once n other members are in; the steps file's lines ("pause",
// "play", "seek <slider position>", "stop", "close") carried out as they appear; the window's
// picture and state.
void TestDriver::WatchReelcast() {
    auto* part = frame_->FindPart<FrameReelcastPart>();
    if (!part) return;
    CSysParam& p = frame_->Context().param;
    const QString request = Setting("reelcast-file");
    if (!request.isEmpty() && !w_->reelcastStarted && p.IsTeacherSide()) {
        const int colon = request.lastIndexOf(':');
        const QString file = colon > 0 ? request.left(colon) : request;
        const int after = colon > 0 ? request.mid(colon + 1).toInt() : 0;
        if (static_cast<int>(OtherIds(*frame_).size()) >= after) {
            w_->reelcastStarted = true;
            CReelcastDlg* dlg = part->OpenBroadcast();
            const bool ok = dlg && dlg->StartFile(file.toStdString());
            Out(QStringLiteral("reelcast: started %1").arg(ok ? 1 : 0));
        }
    }
    if (Has("reelcast-steps")) {
        QFile f(Setting("reelcast-steps"));
        if (f.open(QIODevice::ReadOnly)) {
            const QStringList lines =
                QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
            while (w_->reelcastStepsDone < lines.size()) {
                const QStringList words =
                    lines[w_->reelcastStepsDone++].split(' ', Qt::SkipEmptyParts);
                CReelcastDlg* dlg = part->Dialog();
                if (words.isEmpty() || !dlg) continue;
                if (words[0] == "pause") dlg->OnCommand(CReelcastDlg::kCmdPause);
                if (words[0] == "play") dlg->OnCommand(CReelcastDlg::kCmdPlay);
                if (words[0] == "stop") dlg->OnCommand(CReelcastDlg::kCmdStop);
                if (words[0] == "close") dlg->OnCommand(CReelcastDlg::kCmdClose);
                if (words[0] == "seek" && words.size() > 1)
                    PostMessage(dlg, WM_SLIDER_POSITION,
                                MakeWParam(SB_ENDSCROLL, static_cast<WORD>(words[1].toInt())),
                                HandleParam(dlg->Slider(CReelcastDlg::kSliderPosition)));
                Out("reelcast: step " + words[0]);
            }
        }
    }
    CReelcastDlg* dlg = part->Dialog();
    int pictures = 0;
    long long sound = 0;
    int paused = 0;
    const QString shotDir = Setting("reelcast-shot");
    if (dlg) {
        if (auto* player = dynamic_cast<CMpgStreamPlayer*>(dlg->Player())) {
            pictures = player->PicturesShown();
            sound = player->SoundFramesWritten();
            paused = player->Paused() ? 1 : 0;
        }
        if (!shotDir.isEmpty() && dlg->isVisible()) {
            dlg->grab().save(shotDir + QStringLiteral("/reelcast.png"));
            // On a real display also the whole screen: the window's shape and what is under it.
            if (QGuiApplication::platformName() != QLatin1String("offscreen"))
                if (QScreen* screen = QGuiApplication::primaryScreen())
                    screen->grabWindow(0).save(shotDir + QStringLiteral("/screen.png"));
        }
    }
    if (!shotDir.isEmpty() || !request.isEmpty()) {
        constexpr DWORD kUserFlagMediaBroadcast = 0x100;
        std::printf(
            "reelcast: open=%d sender=%d running=%d pictures=%d sound=%lld paused=%d "
            "head=%d data=%d flag=%d\n",
            dlg && dlg->isVisible() ? 1 : 0, dlg && dlg->IsSender() ? 1 : 0,
            dlg && dlg->Running() ? 1 : 0, pictures, sound, paused,
            dlg ? dlg->HeadPiecesTaken() : 0, dlg ? dlg->DataPiecesTaken() : 0,
            (p.m_Me.flags & kUserFlagMediaBroadcast) ? 1 : 0);
        std::fflush(stdout);
    }
}
