// Remote control at the casting member: what a controlling viewer's REMOTE_INPUT becomes on
// this computer. The rules of which input counts (only the member given control; mouse input
// of a shared program only inside that window, below its title bar, and only while it is in
// front) are here; the injection itself goes to an InputInjector (XTest in the program, a
// recorder in tests).
#pragma once

#include <QRect>
#include <QSize>
#include <array>
#include <memory>
#include <set>

#include "base/BaseTypes.h"
#include "screen/ScreenMessages.h"

class InputInjector {
  public:
    virtual ~InputInjector() = default;
    virtual void MoveTo(int x, int y) = 0;           // screen pixels
    virtual void Button(int button, bool down) = 0;  // 1 left, 2 middle, 3 right
    virtual void Key(BYTE virtualKey, bool down) = 0;
};

// XTest on the default display; null when the display or the extension is missing.
std::unique_ptr<InputInjector> OpenXTestInjector();

class RemoteInputApplier {
  public:
    // The margins of a shared window inside which mouse input counts (the title bar and the
    // border are the caster's own).
    static constexpr int kMarginLeft = 5;
    static constexpr int kMarginTop = 25;
    static constexpr int kMarginRight = 5;
    static constexpr int kMarginBottom = 5;

    struct Context {
        // A cast to one viewer (remote tutoring): screen coordinates, no window test.
        bool singleViewer = false;
        // Program sharing: the shared window's rectangle and whether it is in front.
        QRect window;
        bool windowInFront = false;
    };

    explicit RemoteInputApplier(InputInjector& injector) : injector_(injector) {}
    // Applies one input body; false when it was dropped.
    bool Apply(std::span<const BYTE> body, const Context& context);
    // Lets go of every key and button still held (control ended).
    void ReleaseAll();

  private:
    void Press(int button, bool down);

    InputInjector& injector_;
    std::set<BYTE> keys_;
    std::array<bool, 4> buttons_{};
};
