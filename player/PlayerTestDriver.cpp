#include "player/PlayerTestDriver.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QTreeWidget>

#include <cstdio>

#include "player/CMainFrame.h"
#include "player/parts/CClassListDlg.h"
#include "screen/CScreenWnd.h"
#include "screen/ScreenPenLayer.h"
#include "whiteboard/CWhiteBoardWnd.h"

PlayerTestDriver::PlayerTestDriver(CMainFrame& frame, const QString& scriptPath) : frame_(&frame) {
    QFile file(scriptPath);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) steps_.append(line);
        }
    }
    connect(&timer_, &QTimer::timeout, this, &PlayerTestDriver::Tick);
    timer_.start(kStepMs);
}

void PlayerTestDriver::Tick() {
    if (!frame_) return;
    while (next_ < steps_.size()) {
        const QString& line = steps_[next_];
        if (!Try(line)) {
            waitedMs_ += kStepMs;
            if (waitedMs_ > kStepTimeoutMs) {
                std::printf("script failed: %s\n", qPrintable(line));
                std::fflush(stdout);
                timer_.stop();
                QApplication::exit(3);
            }
            return;
        }
        ++next_;
        waitedMs_ = 0;
    }
    std::printf("script done\n");
    std::fflush(stdout);
    timer_.stop();
}

bool PlayerTestDriver::Try(const QString& line) {
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const QString verb = space < 0 ? line : line.left(space);
    const QString arg = space < 0 ? QString() : line.mid(space + 1).trimmed();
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
    if (verb == QLatin1String("sleep")) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (sleepUntil_ < 0) sleepUntil_ = now + arg.toInt();
        if (now < sleepUntil_) return false;
        sleepUntil_ = -1;
        return true;
    }
    if (verb == QLatin1String("shot")) {
        // The frame and the windows over it, where they stand on the screen.
        const QRect screen = QGuiApplication::primaryScreen()
                                 ? QGuiApplication::primaryScreen()->geometry()
                                 : QRect(0, 0, 1024, 768);
        QPixmap picture(screen.size());
        picture.fill(Qt::darkGray);
        QPainter painter(&picture);
        painter.drawPixmap(frame_->geometry().topLeft(), frame_->grab());
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != frame_.data() && w->isVisible() && w->isWindow())
                painter.drawPixmap(w->frameGeometry().topLeft(), w->grab());
        painter.end();
        picture.save(arg, "PNG");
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
    std::printf("script failed: unknown step %s\n", qPrintable(line));
    std::fflush(stdout);
    return true;
}
