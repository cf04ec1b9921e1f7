// The desktop as the screen broadcast sees it, on X11: the screen's size, the pointer, the
// window in front and its parents, window rectangles and titles, keeping a window on top, and
// grabbing an area of the screen (MIT-SHM when the server offers it, a plain image request
// otherwise). One display connection per object, serialised by its own lock, so an object may
// be shared by the caster's threads.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

using DesktopWindow = unsigned long;  // an X window id, 0 = none

struct DesktopWindowInfo {
    DesktopWindow window = 0;
    QString title;
    QImage icon;  // may be null
};

class X11Desktop {
  public:
    // Null when no display can be opened (no X server).
    static std::unique_ptr<X11Desktop> Open();
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    QRect ScreenRect() const { return screen_; }
    bool UsesSharedMemory() const;
    // The area of the screen in 32-bit pixels (clipped to the screen); null when it cannot be
    // read.
    QImage Grab(const QRect& area);
    // The same into an image kept by the caller (made or resized when it does not fit). With
    // borrow, the image may instead look straight at the shared-memory buffer: valid until the
    // next grab of this object, never to be written.
    bool GrabInto(const QRect& area, QImage& into, bool borrow = false);
    bool Pointer(QPoint* at);
    // The window with the input focus: the desktop's active window, else the X focus.
    DesktopWindow ActiveWindow();
    // Whether window is the active window or one of its ancestors (so it is in front).
    bool InFront(DesktopWindow window);
    bool Exists(DesktopWindow window);
    // The window's rectangle on the screen (its outer frame when a window manager made one).
    QRect WindowRect(DesktopWindow window);
    QString Title(DesktopWindow window);
    // The visible top-level windows with a title, in stacking order, except own.
    std::vector<DesktopWindowInfo> TopLevelWindows(DesktopWindow own = 0);
    // Above every other window (the window manager's "above" state, else raised), or back to
    // normal stacking.
    void SetTopmost(DesktopWindow window, bool topmost);
    void Activate(DesktopWindow window);
    // Moves and sizes a top-level window to rect (screen coordinates); the root window (the
    // desktop itself) stays as it is.
    void Place(DesktopWindow window, const QRect& rect);
    // Whether the window stays above others (the "above" state, or no window manager and on
    // top of the stack).
    bool IsTopmost(DesktopWindow window);

  private:
    struct Impl;
    explicit X11Desktop(std::unique_ptr<Impl> impl);
    DesktopWindow TopLevelOf(DesktopWindow window);
    DesktopWindow Parent(DesktopWindow window);

    std::unique_ptr<Impl> impl_;
    QRect screen_;
    std::mutex lock_;
};
