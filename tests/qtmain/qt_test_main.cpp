// The main() of the test programs that need Qt: one QApplication for the whole run, made
// before the first test and destroyed after the last. Widgets, fonts, timers and posted
// messages all need it. Without a chosen platform the tests run offscreen; without a source
// folder (run by hand rather than by CTest) they take the one they were built from.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef QV_TEST_SOURCE_DIR
    if (!qEnvironmentVariableIsSet("QV_SOURCE_DIR")) qputenv("QV_SOURCE_DIR", QV_TEST_SOURCE_DIR);
#endif
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
