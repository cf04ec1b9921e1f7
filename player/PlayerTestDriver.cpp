#include "player/PlayerTestDriver.h"

#include <QApplication>
#include <QDialog>
#include <QTreeWidget>

#include "player/CMainFrame.h"
#include "player/parts/CClassListDlg.h"
#include "screen/CScreenWnd.h"
#include "screen/ScreenPenLayer.h"
#include "whiteboard/CWhiteBoardWnd.h"

PlayerTestDriver::PlayerTestDriver(CMainFrame& frame, const QString& scriptPath)
    : ScriptRun(ReadSteps(scriptPath), QString(), kStepTimeoutMs), frame_(&frame) {
    Start(frame);
}

void PlayerTestDriver::Failed() {
    QApplication::exit(3);
}

bool PlayerTestDriver::Try(const QString& verb, const QString& arg) {
    if (!frame_) return false;
    CKvPlayerView* view = frame_->View();
    CCourseEngine& engine = frame_->Document().Engine();
    if (verb == QLatin1String("text")) return frame_->TextBar()->Text().contains(arg);
    if (verb == QLatin1String("pane")) {
        const CKvPlayerView::Pane want =
            arg == QLatin1String("screen") ? CKvPlayerView::Pane::kScreen
            : arg == QLatin1String("web")  ? CKvPlayerView::Pane::kWeb
                                           : CKvPlayerView::Pane::kWhiteboard;
        return view->ShownPane() == want;
    }
    if (verb == QLatin1String("playing")) return engine.IsOpen() && engine.IsPlaying();
    if (verb == QLatin1String("ended"))
        return engine.IsOpen() && !engine.IsPlaying() && view->SliderPosition() == 0;
    if (verb == QLatin1String("command")) {
        // Posted: a command that opens a modal dialog returns only when it closes.
        QTimer::singleShot(0, frame_.data(), [frame = frame_, id = arg.toUInt()] {
            if (frame) frame->OnCommand(id);
        });
        return true;
    }
    if (verb == QLatin1String("escape")) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return false;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        return true;
    }
    if (verb == QLatin1String("pick")) {
        auto* dialog = qobject_cast<CClassListDlg*>(QApplication::activeModalWidget());
        if (!dialog) return false;
        QTreeWidget* list = dialog->List();
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            if (list->topLevelItem(row)->text(0) != arg) continue;
            list->setCurrentItem(list->topLevelItem(row));
            // Accepted once this step has returned: the dialog's own loop then ends.
            QTimer::singleShot(0, dialog, [dialog] { dialog->accept(); });
            return true;
        }
        return false;
    }
    if (verb == QLatin1String("receiving")) return frame_->Document().Receiving();
    if (verb == QLatin1String("board")) {
        CWhiteBoardWnd* board = view->Whiteboard();
        return board && board->Model().ObjectCount() >= arg.toInt();
    }
    if (verb == QLatin1String("video")) return frame_->VideoShown(arg.toInt());
    if (verb == QLatin1String("annotation"))
        return view->ScreenWindow()->AnnotationShown() &&
               view->AnnotationBoard()->Drawn() >= arg.toInt();
    if (verb == QLatin1String("quit")) {
        QApplication::exit(0);
        return true;
    }
    Fail(QStringLiteral("unknown step ") + verb);
    return false;
}
