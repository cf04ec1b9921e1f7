// A real Quorvel member of the screen tests: its screen page kept as pictures in its shot
// folder (picture.png: the cast area as received, board.png: the annotation board,
// page.png: the frame), its output and errors read together.
#pragma once

#include <QImage>

#include <functional>
#include <string>

#include "e2e_fixture.h"

class ScreenClient : public e2e::Program {
  public:
    // settings: the driver's, beside the pictures; steps: its script.
    ScreenClient(const std::string& login, const std::string& password, unsigned port,
                 const e2e::Env& settings, const e2e::Env& env, const std::string& seed = "",
                 const std::string& steps = "");
    // Ends the program as the system does, killed when it does not end in time.
    void Stop() {
        if (Running() && !Terminate(10000)) Kill();
    }

    // Waits until a line of the output matches the expression (any line, so far).
    bool WaitForLine(const std::string& expression, int ms = e2e::kWaitMs) {
        return WaitForMatch(expression, nullptr, ms);
    }
    // Waits until the saved picture (board) matches check (bounded).
    bool WaitForPicture(const std::function<bool(const QImage&)>& check, int ms = e2e::kWaitMs);
    bool WaitForBoard(const std::function<bool(const QImage&)>& check, int ms = e2e::kWaitMs);
    // Keeps the pictures for a look after the test; where.
    std::string Keep();
};
