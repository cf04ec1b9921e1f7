// Desktop-like content for the benchmarks that capture or cast a screen, drawn on the root
// window of the X server DISPLAY names: a plain background, windows with title bars, and lines
// of "text" (short dark strokes). Header only: the programs that use it link Xlib.
#pragma once

#include <X11/Xlib.h>

namespace benchdesk {

class DesktopPainter {
  public:
    DesktopPainter() = default;
    ~DesktopPainter() { Close(); }
    DesktopPainter(const DesktopPainter&) = delete;
    DesktopPainter& operator=(const DesktopPainter&) = delete;

    // False when the display cannot be opened.
    bool Open() {
        d_ = XOpenDisplay(nullptr);
        if (!d_) return false;
        root_ = DefaultRootWindow(d_);
        gc_ = XCreateGC(d_, root_, 0, nullptr);
        return true;
    }
    void Close() {
        if (!d_) return;
        XFreeGC(d_, gc_);
        XCloseDisplay(d_);
        d_ = nullptr;
    }
    // Waits until the server has drawn what was asked.
    void Sync() { XSync(d_, False); }

    void Rect(int x, int y, int w, int h, unsigned long rgb) {
        Colour(rgb);
        XFillRectangle(d_, root_, gc_, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    }
    // White with lines of words whose lengths follow from the seed.
    void TextLines(int x, int y, int w, int h, int seed) {
        Rect(x, y, w, h, 0xFFFFFF);
        Colour(0x202020);
        for (int line = 0; line * 16 + 12 < h; ++line) {
            int cx = x + 6;
            unsigned v = static_cast<unsigned>(seed * 7919 + line * 104729);
            while (cx < x + w - 40) {
                v = v * 1103515245 + 12345;
                const int word = 10 + static_cast<int>((v >> 16) % 50);
                XFillRectangle(d_, root_, gc_, cx, y + line * 16 + 4, static_cast<unsigned>(word),
                               8);
                cx += word + 6;
            }
        }
    }
    // A window of text: frame, title bar, then the text area (x, y, w, h).
    void Window_(int x, int y, int w, int h, int seed) {
        Rect(x - 2, y - 24, w + 4, h + 26, 0x3050A0);
        Rect(x, y - 20, w, 18, 0x4070D0);
        TextLines(x, y, w, h, seed);
    }

  private:
    void Colour(unsigned long rgb) { XSetForeground(d_, gc_, rgb); }

    Display* d_ = nullptr;
    Window root_ = 0;
    GC gc_{};
};

}  // namespace benchdesk
