// Received screen annotation commands: read, then executed on a small board (a viewer's board
// is as large as the picture it froze, whatever the command says).
#include <QGuiApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "screen/CScreenPenEngine.h"
#include "screen/ScreenPenCommand.h"

// Font configuration keeps caches of its own for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libfreetype\nleak:libglib\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Text needs fonts, and fonts need a GUI application.
    static int argc = 1;
    static char name[] = "fuzz_screen_pen";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    const std::span<const std::uint8_t> bytes(data, size);
    (void)screenpen::ParsePenCommand(bytes);
    static QImage picture = [] {
        QImage p(160, 120, QImage::Format_RGB32);
        p.fill(0xFF808080u);
        return p;
    }();
    CScreenPenEngine engine;
    engine.SetBackground(picture, picture.size());
    (void)engine.ExecuteCommand(bytes);
    return 0;
}
