// A private X server (Xvfb, MIT-SHM and XTest) for the screen tests, and a window with a
// test pattern on it. Xvfb picks a free display number itself and writes it to a pipe, so
// parallel test programs never collide.
#pragma once

#include <QColor>
#include <QRect>
#include <string>

struct _XDisplay;

namespace xtest {

class PrivateXServer {
  public:
    // width x height, 24 bits.
    PrivateXServer(int width = 1024, int height = 768);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    bool Running() const { return pid_ > 0 && !name_.empty(); }
    const std::string& Name() const { return name_; }

  private:
    int pid_ = -1;
    std::string name_;
};

// The test program's server, started on first use; DISPLAY names it afterwards.
PrivateXServer* Server();

// A mapped top-level window with a title, filled with a pattern of coloured bands; drawn and
// flushed when made.
class PatternWindow {
  public:
    PatternWindow(const QRect& rect, const char* title);
    ~PatternWindow();
    PatternWindow(const PatternWindow&) = delete;
    PatternWindow& operator=(const PatternWindow&) = delete;
    unsigned long Id() const { return window_; }
    _XDisplay* Dpy() const { return display_; }
    // The pattern's colour at a point of the window.
    static QColor PatternAt(int x, int y);
    void Redraw();
    // Fills a part with one colour (RGB) and waits until the server has drawn it.
    void Fill(const QRect& part, QColor colour);
    void Focus();

  private:
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    QRect rect_;
};

}  // namespace xtest

#define REQUIRE_X_SERVER()                                                         \
    do {                                                                           \
        if (!xtest::Server()->Running()) GTEST_SKIP() << "Xvfb cannot be started"; \
    } while (0)
