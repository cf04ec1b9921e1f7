#include "platform/ScriptRun.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <utility>

QStringList ScriptRun::ReadSteps(const QString& path) {
    QStringList steps;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return steps;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        const QString step = line.trimmed();
        if (!step.isEmpty() && !step.startsWith('#')) steps << step;
    }
    return steps;
}

bool ScriptRun::SaveScreen(QWidget& window, const QString& path) {
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->geometry()
                             : QRect(0, 0, 1024, 768);
    QPixmap picture(screen.size());
    picture.fill(Qt::darkGray);
    QPainter painter(&picture);
    painter.drawPixmap(window.geometry().topLeft(), window.grab());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &window && w->isVisible() && w->isWindow())
            painter.drawPixmap(w->frameGeometry().topLeft(), w->grab());
    painter.end();
    return picture.save(path, "PNG");
}

ScriptRun::ScriptRun(QStringList steps, QString prefix, int stepTimeoutMs)
    : steps_(std::move(steps)), prefix_(std::move(prefix)), stepTimeoutMs_(stepTimeoutMs) {
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
}

void ScriptRun::Print(const QString& text) const {
    std::printf("%s%s\n", prefix_.toUtf8().constData(), text.toUtf8().constData());
    std::fflush(stdout);
}

void ScriptRun::Start(QWidget& window) {
    window_ = &window;
    timer_.start();
}

void ScriptRun::Fail(const QString& line) {
    if (failed_) return;
    failed_ = true;
    Print("script failed: " + line);
    Failed();
}

int ScriptRun::TimeoutMs(const QString&) const {
    return stepTimeoutMs_;
}

void ScriptRun::Tick() {
    // A step may run a window's own event loop, in which the timer fires again.
    if (!window_ || ticking_) return;
    ticking_ = true;
    Watch();
    while (!failed_ && next_ < steps_.size()) {
        const QString& line = steps_[next_];
        const QString verb = line.section(' ', 0, 0);
        const QString rest = line.section(' ', 1).trimmed();
        bool known = true;
        const bool done = TryCommon(verb, rest, &known) || (!known && Try(verb, rest));
        if (failed_ || !window_) break;
        if (!done) {
            waitedMs_ += kStepMs;
            // A sleep is bounded by its own length, however long the steps may wait.
            if (verb != QLatin1String("sleep") && waitedMs_ >= TimeoutMs(verb)) Fail(line);
            break;
        }
        ++next_;
        waitedMs_ = 0;
    }
    // A run without steps (only watching the program) says nothing of its end.
    if (!failed_ && !doneTold_ && !steps_.isEmpty() && next_ >= steps_.size()) {
        doneTold_ = true;
        Print(QStringLiteral("script done"));
    }
    // Nothing left to do: the program is not woken for nothing.
    if ((failed_ || next_ >= steps_.size()) && !Watching()) timer_.stop();
    ticking_ = false;
}

bool ScriptRun::TryCommon(const QString& verb, const QString& rest, bool* known) {
    if (verb == QLatin1String("sleep")) return waitedMs_ >= rest.toInt();
    if (verb == QLatin1String("file")) return QFile::exists(rest);
    if (verb == QLatin1String("shot")) return SaveScreen(*window_, rest);
    *known = false;
    return false;
}
