#include "app/ClientApp.h"
#include "app/ClientContext.h"
#include "app/TestDriver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/CConnectingDlg.h"
#include "app/CLoginDlg.h"
#include "app/CMainFrame.h"
#include "app/CSelectClassDlg.h"
#include "app/CommandLine.h"
#include "app/FrameParts.h"
#include "app/UpdaterLauncher.h"
#include "config/CSysParam.h"
#include "config/SkinLayout.h"
#include "net/CNetHub.h"
#include "net/ServerMessageHandler.h"
#include "net/ShellServices.h"
#include "platform/AppPaths.h"
#include "platform/DialogService.h"
#include "platform/PasswordVault.h"
#include "platform/WindowMessages.h"
#include "shell/CSplashWnd.h"
#include "shell/DrawingUtilities.h"
#include "shell/LangString.h"

namespace {

// Whether the system lets this program have sockets at all.
bool SocketsUsable() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// What the core uses of the shell: the language functions and the subnet test.
class AppShellServices : public ShellServices {
  public:
    QString Text(std::string_view english) override { return LangQString(english); }
    void TranslateWindow(QWidget* window) override { LangTranslateWindow(window, TRUE); }
    BOOL SameSubnet(DWORD a, DWORD b) override { return ::SameSubnet(a, b); }
};

// SIGTERM and SIGINT end the program as a host program would: the frame closes without the
// exit question, so the settings are saved and the server hears the logout. The handler only
// writes to a pipe; the interface thread reads it.
int g_signalPipe[2] = {-1, -1};
std::function<void()> g_onStop;

void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

void InstallStopSignals() {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

void SaveSettingsAtExit(CSysParam& p) {
    p.SaveConfig();
    p.SaveLoginHistory();
    if (p.m_Me.id != 0)
        p.SaveUserProfile(AppPaths::ConfigDir(), p.m_Me.loginName, p.m_szProgramDir);
}

int RunClient(int argc, char** argv) {
    // The courseware browser (Qt WebEngine) needs shared GL contexts asked for before the
    // application exists, and cannot start its sandbox as root.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quorvel");
    // Until the main frame exists a stop signal ends whatever dialog runs, as a cancel.
    g_onStop = [] { QApplication::exit(0); };
    InstallStopSignals();
    std::unique_ptr<QSocketNotifier> stopNotifier;
    if (g_signalPipe[0] >= 0) {
        stopNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, [] {
            char buffer[16];
            while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            if (g_onStop) g_onStop();
        });
    }
    // The tests' driver, when a script names what it plays (nothing of it runs otherwise).
    std::unique_ptr<TestDriver> driver;
    if (const char* script = std::getenv(kTestScriptEnv))
        driver = std::make_unique<TestDriver>(QString::fromLocal8Bit(script));
    const bool testRun = driver && driver->ExitAfterLogin();

    // The command line is one text, as the host programs write it; the copies in argv are
    // cleared so the password does not stay visible to other processes.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
        std::memset(argv[i], 0, std::strlen(argv[i]));
    }

    CSysParam& p = SysParam();
    // Without a secret store a password is not saved at all: the user hears it once, in a
    // notice that waits for nobody (the login goes on; at the end of the program it is late).
    p.SetPasswordNotRememberedCallback([] {
        if (DialogService::ProgramClosing()) return;
        auto* notice = new QDialog;
        notice->setObjectName(QStringLiteral("PasswordNotice"));
        notice->setWindowTitle(LangQString("Information"));
        notice->setAttribute(Qt::WA_DeleteOnClose);
        auto* rows = new QVBoxLayout(notice);
        auto* text = new QLabel(
            LangQString("No secret store is available: the password was not saved and must be "
                        "typed again next time."),
            notice);
        text->setWordWrap(true);
        rows->addWidget(text);
        auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, notice);
        QObject::connect(ok, &QDialogButtonBox::accepted, notice, &QDialog::accept);
        rows->addWidget(ok);
        notice->show();
    });
    p.Initialise();
    // An older file with the proxy password in clear is written again at once, protected.
    if (p.PlainPasswordRead()) p.SaveConfig();
    LangSetFile(p.m_szLanguageFile);
    PasswordVault::Default();
    p.LoadLoginHistory();
    ParseCommandLine(commandLine, p);
    std::fill(commandLine.begin(), commandLine.end(), '\0');

    if (!SocketsUsable()) {
        LangMessageBox(nullptr, "Initialize socket failed!", "Error", MB_OK | MB_ICONINFORMATION);
        return 1;
    }

    CNetHub hub(p);
    hub.Create(p.m_nPollingLink);
    hub.SetUpdatePrompt([] {
        return LangMessageBox(nullptr,
                              "There is a new version,would you like to update your system?",
                              "Information", MB_YESNO | MB_ICONQUESTION) == IDYES;
    });
    // A newer version: the updater in the program folder, as the frame's Update command starts it.
    hub.SetUpdaterStarter([dir = std::filesystem::path(p.m_szProgramDir)] {
        return updater::StartUpdater(dir, nullptr);
    });
    AppShellServices shell;
    ShellServices::Install(&shell);
    ServerMessageHandler handler(hub, p);
    handler.Install();
    ClientContext context{p, hub, handler};

    int exitCode = 0;
    // The splash stays from just before the login dialog to the end of start-up; without a
    // picture there is none.
    auto splash = std::make_unique<CSplashWnd>();
    QImage splashPicture;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && SkinLayout::LoadSplashPicture(p.m_szProgramDir, p.m_szCurSkin,
                                                screen->geometry().width(), &splashPicture))
        splash->Create(splashPicture);
    {
        CLoginDlg login(context);
        if (driver) driver->WatchLogin(login);
        if (login.exec() != QDialog::Accepted) {
            splash.reset();
            hub.Disconnect();
            ShellServices::Install(nullptr);
            // Changes made in the login dialog are kept even when no login came of it.
            SaveSettingsAtExit(p);
            return testRun ? login.LastResult() : 0;
        }
    }
    if (testRun) {
        hub.Logout();
        SaveSettingsAtExit(p);
        return 0;
    }
    {
        CMainFrame frame(context, FrameScreen::Primary());
        AddFrameParts(frame);
        if (driver) driver->Attach(frame);
        if (!frame.Create()) {
            LangMessageBox(nullptr, "Can not create the main window!", "Error",
                           MB_OK | MB_ICONINFORMATION);
            hub.Logout();
            exitCode = 1;
        } else {
            g_onStop = [&frame] { frame.CloseWithoutQuestion(); };
            if (driver) driver->Start();
            frame.show();
            splash.reset();
            exitCode = QApplication::exec();
            if (frame.CloseDone()) {
                // The close saved the settings, sent the logout and stopped every part: what
                // is left is freeing memory and tearing down windows, the browser and the GL
                // context one by one, which the end of the process does at once. A class of
                // programs stopped together on a busy machine would wait on that work alone.
                std::fflush(nullptr);
                std::_Exit(exitCode);
            }
        }
        g_onStop = [] { QApplication::exit(0); };
    }
    ShellServices::Install(nullptr);
    hub.Disconnect();
    SaveSettingsAtExit(p);
    return exitCode;
}
