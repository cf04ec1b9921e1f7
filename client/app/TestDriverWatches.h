// What the test driver keeps between the ticks of the watches its settings ask for.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

#include "app/TestDriver.h"
#include "platform/ScriptedDialogService.h"

struct TestDriver::Watches {
    // Message boxes of the quiz and the remote commands are answered by the script.
    std::unique_ptr<ScriptedDialogService> dialogs;
    QTimer lateness;
    std::chrono::steady_clock::time_point lastTick{};
    int ticks = 0;
    // The board's content as last printed.
    int boardCount = -1;
    std::uint64_t boardSum = 0;
    // remote-command
    int toolsStage = 0;
    // screen-cast, screen-shot, screen-annotate-file
    QTimer screenTimer;
    int screenCastAfter = -1;
    bool screenProgram = false;
    QString screenProgramTitle;
    bool screenCastStarted = false;
    bool screenStopped = false;
    int shotFrames = -1;
    int shotPage = -1;
    QPoint shotCursor{-2, -2};
    int shotBoard = 0;
    QStringList annotateLines;
    QString annotateSeen;
    // cast-video, video-shot
    bool videoCast = false;
    std::array<unsigned, 8> videoPrinted{};
    std::array<bool, 8> videoShot{};
    // quiz
    bool quizStarted = false;
    bool quizRowsDone = false;
    bool paperDone = false;
    // print, course-upload
    bool printed = false;
    bool uploaded = false;
    // reelcast-*
    bool reelcastStarted = false;
    int reelcastStepsDone = 0;
    QTimer reelcastTimes;
    long long lastShownAt = 0;
};
