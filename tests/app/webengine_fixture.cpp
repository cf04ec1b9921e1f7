// Qt WebEngine reads these before the application object exists: the shared GL contexts must
// be asked for then, and as root its sandbox cannot start. Harmless for the programs that never
// make a browser.
#include <unistd.h>

#include <QCoreApplication>

#include <cstdlib>

namespace {

struct WebEngineEnvironment {
    WebEngineEnvironment() {
        if (::geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
};
const WebEngineEnvironment kWebEngineEnvironment;

}  // namespace
