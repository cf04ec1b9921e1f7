#include "app/TestDriver.h"
#include "app/TestDriverWatches.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabBar>
#include <QTextEdit>

#include <cstdio>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#include "app/CConnectingDlg.h"
#include "app/CLoginDlg.h"
#include "app/CMainFrame.h"
#include "app/TestDriverQuiz.h"
#include "discussion/CChatDlg.h"
#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "platform/QtDialogService.h"
#include "protocol/UserRecord.h"
#include "screen/CScreenWnd.h"
#include "whiteboard/CGraphManager.h"
#include "whiteboard/CGraphRect.h"
#include "whiteboard/CWhiteBoardWnd.h"
#include "whiteboard/GraphRecord.h"

namespace {

// A shown window of that class; dialogs without their own meta-object are known by their
// type's (mangled) name, which holds the class name.
QWidget* ShownWindowOf(const QString& className) {
    const std::string name = className.toStdString();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        if (className == w->metaObject()->className()) return w;
        const std::string type = typeid(*w).name();
        const auto at = type.find(name);
        // The name must end the mangled type ("13CTalkAnswerDlg", or "N4quiz15CQuizStudentDlgE"
        // in a namespace), not be part of a longer one.
        if (at == std::string::npos) continue;
        const std::size_t end = at + name.size();
        if (end == type.size() || (end + 1 == type.size() && type.back() == 'E')) return w;
    }
    return nullptr;
}

// Answers the next file dialog with a path, as the member would choose it; everything else
// goes to the program's own dialogs.
class AnswerFileOnce : public DialogService {
  public:
    explicit AnswerFileOnce(QString path) : path_(std::move(path)) {}
    int MessageBox(QWidget* owner, const QString& text, const QString& caption,
                   UINT flags) override {
        return qt_.MessageBox(owner, text, caption, flags);
    }
    QStringList AskFiles(QWidget* owner, const FileDialogRequest& request) override {
        if (path_.isEmpty()) return qt_.AskFiles(owner, request);
        return {std::exchange(path_, QString())};
    }
    bool ChooseColour(QWidget* owner, COLORREF initial, COLORREF* chosen) override {
        return qt_.ChooseColour(owner, initial, chosen);
    }

  private:
    QString path_;
    QtDialogService qt_;
};

QString Plain(QString text) {
    return text.remove('&').trimmed();
}

// The screen page's window while it controls a member (null otherwise).
CScreenWnd* ControllingScreen(CMainFrame& frame) {
    auto* screen = frame.findChild<CScreenWnd*>(QStringLiteral("ScreenWindow"));
    return screen && screen->Controlling() ? screen : nullptr;
}

void SendMouse(CScreenWnd& screen, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    // The picture's area takes the mouse (the viewport of a scrolled window).
    QWidget* target = &screen;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(&screen)) target = area->viewport();
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
}

}  // namespace

namespace {

bool IsSetting(const QString& step) {
    return step.startsWith(QStringLiteral("set "));
}

QStringList StepsOf(const QString& path) {
    QStringList steps = ScriptRun::ReadSteps(path);
    steps.removeIf(IsSetting);
    return steps;
}

}  // namespace

TestDriver::TestDriver(const QString& scriptPath)
    : ScriptRun(StepsOf(scriptPath), QStringLiteral("state: "), kStepTimeoutMs) {
    for (const QString& step : ReadSteps(scriptPath)) {
        if (!IsSetting(step)) continue;
        const QString setting = step.mid(4).trimmed();
        settings_.insert(setting.section(' ', 0, 0), setting.section(' ', 1).trimmed());
    }
}

TestDriver::~TestDriver() {
    qApp->removeEventFilter(this);
    if (frame_) frame_->SetReportWatcher(nullptr);
    // The answers of the script go with it.
    if (w_ && w_->dialogs) DialogService::Install(nullptr);
}

void TestDriver::WatchLogin(CLoginDlg& login) {
    Print(QStringLiteral("login dialog"));
    if (!ExitAfterLogin()) return;
    login.SetCloseOnFailure(true);
    login.SetConnectingHook([](CConnectingDlg& dlg) {
        dlg.SetResultObserver([&dlg](int code, const QString& text) {
            std::printf("login result %d: %s\n", code, text.toUtf8().constData());
            std::fflush(stdout);
            if (code != 0) QTimer::singleShot(0, &dlg, &CConnectingDlg::reject);
        });
    });
}

void TestDriver::Attach(CMainFrame& frame) {
    frame_ = &frame;
    frame.SetReportWatcher([this](const QString& line) { OnReport(line); });
}

void TestDriver::Start() {
    if (!frame_) return;
    StartWatches();
    ScriptRun::Start(*frame_);
}

void TestDriver::OnReport(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
    OnWatchedReport(line);
}

int TestDriver::TimeoutMs(const QString& verb) const {
    // The test's go-ahead may follow its own slow checks.
    return verb == QLatin1String("file") ? kGoAheadTimeoutMs : kStepTimeoutMs;
}

bool TestDriver::Try(const QString& verb, const QString& rest) {
    if (!frame_) return false;
    const QString line = verb + ' ' + rest;
    if (verb == "wait") return frame_->StateText().contains(rest);
    if (verb == "waitnot") return !frame_->StateText().contains(rest);
    if (verb == "command") {
        Print("step " + line);
        PostMessage(frame_.data(), WM_COMMAND, static_cast<WPARAM>(rest.toInt()), 0);
        return true;
    }
    if (verb == "select") {
        CMemberListCtrl* list = frame_->SeatView() ? frame_->SeatView()->MemberList() : nullptr;
        if (!list) return false;
        if (rest == "*") {
            // The "All member" row: the whole class.
            list->clearSelection();
            if (list->count() > 0) list->item(0)->setSelected(true);
            return list->count() > 0;
        }
        for (int row = 1; row < list->count(); ++row) {
            const USER_RECORD* r = list->RecordAt(row);
            if (r && QString::fromUtf8(r->displayName) == rest) {
                list->clearSelection();
                list->item(row)->setSelected(true);
                return true;
            }
        }
        return false;
    }
    if (verb == "box") {
        // A message box showing the text (it is then answered with click).
        for (QWidget* w : QApplication::topLevelWidgets()) {
            const auto* box = qobject_cast<const QMessageBox*>(w);
            if (box && box->isVisible() && box->text().contains(rest)) {
                Print("box " + box->text());
                return true;
            }
        }
        return false;
    }
    if (verb == "enter" || verb == "choose") {
        QWidget* window = ShownWindowOf(rest.section(' ', 0, 0));
        if (!window) return false;
        if (verb == "choose") {
            // The first shown combo box of the window takes the row.
            for (QComboBox* c : window->findChildren<QComboBox*>()) {
                if (!c->isVisible() || !c->isEnabled()) continue;
                const int row = rest.section(' ', 1).toInt();
                if (row < 0 || row >= c->count()) return false;
                c->setCurrentIndex(row);
                return true;
            }
            return false;
        }
        // Enter in the window's first editable line.
        for (QLineEdit* e : window->findChildren<QLineEdit*>()) {
            if (!e->isVisible() || e->isReadOnly()) continue;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(e, &press);
            return true;
        }
        return false;
    }
    if (verb == "type" || verb == "click") {
        QWidget* window = ShownWindowOf(rest.section(' ', 0, 0));
        const QString text = rest.section(' ', 1);
        if (!window) return false;
        if (verb == "type") {
            // The first field the user can write in (a read-only conversation is passed over).
            for (auto* e : window->findChildren<QPlainTextEdit*>()) {
                if (e->isReadOnly()) continue;
                e->setPlainText(text);
                return true;
            }
            for (auto* e : window->findChildren<QTextEdit*>()) {
                if (e->isReadOnly()) continue;
                e->setPlainText(text);
                return true;
            }
            for (auto* e : window->findChildren<QLineEdit*>()) {
                if (e->isReadOnly()) continue;
                e->setText(text);
                return true;
            }
            return false;
        }
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            if (b->isVisible() && b->isEnabled() &&
                Plain(b->text()).compare(text, Qt::CaseInsensitive) == 0) {
                // Queued: a button that runs a modal window must not hold up the script,
                // which goes on inside that window's event loop.
                // Printed as it is pressed: a test can act on what the button did.
                QMetaObject::invokeMethod(
                    b,
                    [this, b, line] {
                        Print("step " + line);
                        b->click();
                    },
                    Qt::QueuedConnection);
                return true;
            }
        }
        return false;
    }
    // "mouse <move|press|release|click> x y" and "key <letters>" on the screen page while it
    // controls a member (they wait for that).
    if (verb == "mouse") {
        CScreenWnd* screen = ControllingScreen(*frame_);
        if (!screen) return false;
        const QString how = rest.section(' ', 0, 0);
        const QPoint at(rest.section(' ', 1, 1).toInt(), rest.section(' ', 2, 2).toInt());
        SendMouse(*screen, QEvent::MouseMove, at, Qt::NoButton);
        if (how == "press" || how == "click")
            SendMouse(*screen, QEvent::MouseButtonPress, at, Qt::LeftButton);
        if (how == "release" || how == "click")
            SendMouse(*screen, QEvent::MouseButtonRelease, at, Qt::NoButton);
        return true;
    }
    if (verb == "key" || verb == "keydown") {
        CScreenWnd* screen = ControllingScreen(*frame_);
        if (!screen) return false;
        for (const QChar c : rest) {
            const int key = c.toUpper().unicode();
            // Typed on the screen window, as the teacher's keyboard would.
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(screen, &down);
            if (verb == "keydown") continue;
            QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(screen, &up);
        }
        return true;
    }
    if (verb == "gone") return ShownWindowOf(rest) == nullptr;
    if (verb == "shown") return ShownWindowOf(rest) != nullptr;
    if (verb == "field") {
        QWidget* window = ShownWindowOf(rest.section(' ', 0, 0));
        auto* edit = window ? window->findChild<QLineEdit*>(rest.section(' ', 1, 1)) : nullptr;
        if (!edit) return false;
        edit->setText(rest.section(' ', 2));
        return true;
    }
    if (verb == "tab") {
        QList<QTabBar*> bars = frame_->findChildren<QTabBar*>();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != frame_.data() && w->isVisible()) bars += w->findChildren<QTabBar*>();
        for (QTabBar* bar : bars) {
            if (!bar->isVisible()) continue;
            for (int i = 0; i < bar->count(); ++i) {
                if (Plain(bar->tabText(i)) == rest) {
                    bar->setCurrentIndex(i);
                    return true;
                }
            }
        }
        return false;
    }
    if (verb == "answer-file") {
        // The next file dialog is answered with the path (kept for the program's life).
        static std::unique_ptr<AnswerFileOnce> answer;
        DialogService::Install(nullptr);
        answer = std::make_unique<AnswerFileOnce>(rest);
        DialogService::Install(answer.get());
        return true;
    }
    if (verb == "draw") {
        // A rectangle drawn on the whiteboard: kept, shown, sent and recorded as a stroke is.
        auto* board = frame_->findChild<CWhiteBoardWnd*>();
        const QStringList v = rest.split(' ', Qt::SkipEmptyParts);
        if (!board || v.size() != 4) return false;
        static DWORD sequence = 1000;
        CGraphRect box;
        box.Init(nullptr, board->Settings().ownUserId, ++sequence, 0, 0, 0x0000FF, 0, 3,
                 kBrushSolid, DefaultWhiteboardFont(), 0);
        box.AppendPoint(v[0].toInt(), v[1].toInt());
        box.AppendPoint(v[2].toInt(), v[3].toInt());
        const std::vector<BYTE> record = BuildObjectRecord(board->GetPage(), box);
        board->OnGraphData(record.data(), static_cast<int>(record.size()), 0);
        board->SendGraphRecord(record.data(), static_cast<int>(record.size()), TRUE);
        return true;
    }
    if (verb == "chat") {
        // A line said to the whole class from the discussion's "Say:" line.
        // The dialog has no meta-object of its own: found by its type.
        CChatDlg* chat = nullptr;
        for (QWidget* w : frame_->findChildren<QWidget*>())
            if (auto* c = dynamic_cast<CChatDlg*>(w)) chat = c;
        if (!chat) return false;
        QComboBox* say = nullptr;
        for (QComboBox* box : chat->findChildren<QComboBox*>())
            if (box->isEditable()) say = box;
        if (!say) return false;
        say->setEditText(rest);
        if (!chat->SendInput()) return false;
        // What was said, for whoever counts the lines the others must get.
        Print("chat said " + rest);
        return true;
    }
    if (verb == "drag") {
        const QStringList v = rest.split(' ', Qt::SkipEmptyParts);
        if (v.size() != 4) {
            Fail(line);
            return false;
        }
        CWhiteBoardWnd* board = nullptr;
        for (CWhiteBoardWnd* b : frame_->findChildren<CWhiteBoardWnd*>())
            if (b->isVisible()) board = b;
        if (!board) return false;
        const QPoint from(v[0].toInt(), v[1].toInt());
        const QPoint to(v[2].toInt(), v[3].toInt());
        board->Model().tool = CGraphManager::kToolPencil;
        auto mouse = [board](QEvent::Type type, QPoint page, Qt::MouseButton button,
                             Qt::MouseButtons buttons) {
            const QPoint device = board->PrepareTransform().map(page);
            const QPointF global(board->viewport()->mapToGlobal(device));
            QMouseEvent event(type, QPointF(device), global, button, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(board->viewport(), &event);
        };
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 8; ++i)
            mouse(QEvent::MouseMove, from + (to - from) * i / 8, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        return true;
    }
    bool known = false;
    const bool done =
        TryQuizStep(*frame_, verb, rest, &known, [this](const QString& text) { Print(text); });
    if (known) return done;
    Fail(line);
    return false;
}
