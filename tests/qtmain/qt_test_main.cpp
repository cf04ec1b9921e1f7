// The main() of the test programs that need Qt: one QApplication for the whole run, made
// before the first test and destroyed after the last. Widgets, fonts, timers and posted
// messages all need it. Without a chosen platform the tests run offscreen; without a source
// folder (run by hand rather than by CTest) they take the one they were built from.
#include <gtest/gtest.h>

#include <QApplication>

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

// Qt is not built with ThreadSanitizer, so the lock of its queue of posted calls is invisible to
// the sanitizer: a call queued from a network or media thread to the user-interface thread
// looked like a race on everything the caller wrote before queuing it. The queuing (our code
// calls the library's QMetaObject::invokeMethodImpl, defined here first and handed on) and the
// delivery (any event reaching its object on this thread) are announced to it, as a
// sanitizer build of Qt does itself. Only the scripts/tsan build has this.
bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot,
                                   Qt::ConnectionType type, void* ret) {
    using Impl = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);
    static const auto real = reinterpret_cast<Impl>(
        dlsym(RTLD_NEXT,
              "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBase"
              "EN2Qt14ConnectionTypeEPv"));
    __tsan_release(object);
    return real(object, slot, type, ret);
}

namespace {
class QueuedCallsSeen : public QObject {
  public:
    // Before the event is looked at: Qt made it after the release, in code the sanitizer does
    // not see (its freeing is listed in scripts/tsan.supp).
    bool eventFilter(QObject* watched, QEvent*) override {
        __tsan_acquire(watched);
        return false;
    }
};
}  // namespace
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef QV_TEST_SOURCE_DIR
    if (!qEnvironmentVariableIsSet("QV_SOURCE_DIR")) qputenv("QV_SOURCE_DIR", QV_TEST_SOURCE_DIR);
#endif
    QApplication app(argc, argv);
#if defined(__SANITIZE_THREAD__)
    QueuedCallsSeen queuedCalls;
    app.installEventFilter(&queuedCalls);
#endif
    return RUN_ALL_TESTS();
}
