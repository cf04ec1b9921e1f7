// A window with a test pattern on the screen tests' private X server (x_server_fixture.h).
#pragma once

#include <QColor>
#include <QRect>
#include <string>

#include "x_server_fixture.h"

struct _XDisplay;

namespace xtest {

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
