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
// looked like a race on everything the caller wrote before queuing it (the call's captures),
// and the caller's thread dropping its reference to the call after it ran like a race with the
// call. Our code queues calls through the library's QMetaObject::invokeMethodImpl, defined
// here first: the call is wrapped in one that announces the order to the sanitizer (queuing
// before running, running before destruction) and handed on to Qt. Qt's own allocations are
// left to scripts/tsan.supp. Only the scripts/tsan build has this.
namespace {
class AnnouncedCall : public QtPrivate::QSlotObjectBase {
  public:
    explicit AnnouncedCall(QtPrivate::QSlotObjectBase* inner)
        : QSlotObjectBase(&Impl), inner_(inner) {}

  private:
    static void Impl(int which, QSlotObjectBase* self, QObject* receiver, void** args, bool* ret) {
        auto* call = static_cast<AnnouncedCall*>(self);
        __tsan_acquire(call);
        switch (which) {
            case Destroy:
                call->inner_->destroyIfLastRef();
                delete call;
                break;
            case Call:
                call->inner_->call(receiver, args);
                __tsan_release(call);
                break;
            case Compare:
                if (ret) *ret = call->inner_->compare(args);
                break;
        }
    }
    QtPrivate::QSlotObjectBase* inner_;
};
}  // namespace

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot,
                                   Qt::ConnectionType type, void* ret) {
    using Impl = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);
    static const auto real = reinterpret_cast<Impl>(
        dlsym(RTLD_NEXT,
              "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBase"
              "EN2Qt14ConnectionTypeEPv"));
    auto* call = new AnnouncedCall(slot);
    __tsan_release(call);
    return real(object, call, type, ret);
}
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef QV_TEST_SOURCE_DIR
    if (!qEnvironmentVariableIsSet("QV_SOURCE_DIR")) qputenv("QV_SOURCE_DIR", QV_TEST_SOURCE_DIR);
#endif
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
