// The Qt application of the targets that draw (whiteboard objects and files), on the offscreen
// platform unless told otherwise. Defines the fuzzer's initialisation: include it in the one
// source of a target.
#pragma once

#include <QGuiApplication>

#include <cstdlib>

// The font library keeps its caches for the process's life; that is not ours to report.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    return 0;
}
