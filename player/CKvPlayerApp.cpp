#include "player/CKvPlayerApp.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <memory>

#include <unistd.h>
#include <cstdlib>

#include "platform/AppPaths.h"
#include "player/CMainFrame.h"
#include "player/CPlayerConfig.h"
#include "player/PlayerTestDriver.h"
#include "player/StopSignals.h"
#include "shell/LangString.h"

namespace {

constexpr int kMaxPort = 65535;

}  // namespace

PlayerCommandLine CKvPlayerApp::ParseCommandLine(const QStringList& args) {
    PlayerCommandLine line;
    if (args.isEmpty()) return line;
    const QString all = args.join(QLatin1Char(' '));
    const QString marker = QString::fromLatin1(kLiveMarker);
    const qsizetype at = all.toLower().indexOf(marker);
    if (at >= 0) {
        // A live class: never a file name, even when the rest does not make a group.
        const QString rest = all.mid(at + marker.size()).trimmed();
        const qsizetype semicolon = rest.indexOf(QLatin1Char(';'));
        if (semicolon <= 0) return line;
        bool ok = false;
        const int port = rest.mid(semicolon + 1).trimmed().toInt(&ok);
        if (!ok || port <= 0 || port > kMaxPort) return line;
        line.live = true;
        line.group = rest.left(semicolon).trimmed();
        line.port = port;
        return line;
    }
    line.open = args.front();
    return line;
}

PlayerFrameOptions CKvPlayerApp::ProgramFrameOptions() {
    PlayerFrameOptions options;
    options.view.pagesFolder = AppPaths::DataDir() / "Player";
    options.dockStateFile = CPlayerConfig::DockStatePath();
    return options;
}

int CKvPlayerApp::Run(int argc, char** argv) {
    // The web pane (Qt WebEngine) needs shared GL contexts asked for before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium's sandbox refuses to run as root; the pages shown are the lesson's own.
    if (::geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QvPlayer"));

    CPlayerConfig config(AppPaths::ProgramDataDir());
    config.Load(CPlayerConfig::DefaultPath());
    SetPlayerConfig(&config);
    LangSetFile(config.LanguagePath());

    const PlayerCommandLine line = ParseCommandLine(QApplication::arguments().mid(1));
    int exitCode = 0;
    {
        CMainFrame frame(config, ProgramFrameOptions());
        // Ended by the system, the player closes as from its menu.
        StopSignals stopSignals(&frame);
        // Window managers that do not maximise still get a window as large as the screen.
        if (QScreen* screen = QApplication::primaryScreen())
            frame.setGeometry(screen->availableGeometry());
        frame.showMaximized();
        if (line.live) {
            frame.JoinLiveClass(line.group, line.port);
        } else if (!line.open.isEmpty()) {
            QTimer::singleShot(0, &frame,
                               [&frame, open = line.open] { frame.OpenFromCommandLine(open); });
        }
        std::unique_ptr<PlayerTestDriver> driver;
        const QString script = qEnvironmentVariable(kPlayerTestScriptEnv);
        if (!script.isEmpty()) driver = std::make_unique<PlayerTestDriver>(frame, script);
        exitCode = QApplication::exec();
        driver.reset();
    }
    config.Save(CPlayerConfig::DefaultPath());
    SetPlayerConfig(nullptr);
    return exitCode;
}
