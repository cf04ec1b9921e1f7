#include "app/ClientApp.h"
#include "app/ClientContext.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/CClassInfoDlg.h"
#include "app/CConnectingDlg.h"
#include "app/CLoginDlg.h"
#include "app/CSelectClassDlg.h"
#include "app/CommandLine.h"
#include "config/CSysParam.h"
#include "config/SkinLayout.h"
#include "net/CNetHub.h"
#include "net/ServerMessageHandler.h"
#include "net/ShellServices.h"
#include "platform/DialogService.h"
#include "platform/PasswordVault.h"
#include "platform/WindowMessages.h"
#include "protocol/ServerCommands.h"
#include "protocol/UserRecord.h"
#include "shell/CSplashWnd.h"
#include "shell/DrawingUtilities.h"
#include "shell/LangString.h"

namespace {

std::function<void()> g_afterLogin;

// Whether the system lets this program have sockets at all.
bool SocketsUsable() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Until the main frame exists: says that the member is logged in; closing logs out.
// What the core uses of the shell: the language functions and the subnet test.
class AppShellServices : public ShellServices {
  public:
    QString Text(std::string_view english) override { return LangQString(english); }
    void TranslateWindow(QWidget* window) override { LangTranslateWindow(window, TRUE); }
    BOOL SameSubnet(DWORD a, DWORD b) override { return ::SameSubnet(a, b); }
};

// Stands in for the main frame until it exists: shows the session and takes the server
// events the frame will take (a lost connection reconnects).
class LoggedInWindow : public QWidget, public MessageTarget {
  public:
    explicit LoggedInWindow(ClientContext& context) : MessageTarget(this), context_(context) {
        setWindowTitle("Quorvel");
        label_ = new QLabel(this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(label_);
        // The teacher side edits the class notice here until the main frame's menu exists.
        notice_ = new QPushButton(LangQString("Class notice..."), this);
        layout->addWidget(notice_);
        connect(notice_, &QPushButton::clicked, this, [this] { EditClassNotice(this, context_); });
        ShowState();
    }
    void ShowState() {
        const CSysParam& p = context_.param;
        QString text =
            QString("Logged in to %1 as %2 (%3).")
                .arg(QString::fromStdString(p.m_strServer), QString::fromUtf8(p.m_Me.loginName),
                     QString::fromUtf8(p.m_Me.displayName));
        if (p.m_Me.flags & kUserFlagInClassroom) {
            QStringList names;
            {
                auto lock = p.m_UserList.Lock();
                for (int i = 0; i < p.m_UserList.GetSize(); ++i)
                    names << QString::fromUtf8(p.m_UserList.GetAt(i)->displayName);
            }
            text += "\n" + QString("%1: %2").arg(LangQString("Members"), names.join(", "));
        }
        notice_->setVisible((p.m_Me.flags & kUserFlagInClassroom) && p.IsTeacherSide());
        SetState(text);
    }
    void SetState(const QString& text) {
        label_->setText(text);
        // Test run mode: every state shown is also printed, for tests that drive the program.
        if (std::getenv(kTestPrintStateEnv)) {
            std::printf("state: %s\n", text.toUtf8().replace('\n', " | ").constData());
            std::fflush(stdout);
        }
    }
    // The connection is lost: connect again, retrying by itself while the server is away.
    void OnLost() {
        SetState(LangQString("Can not connect the server!"));
        CConnectingDlg::SetAutoReconnect(true);
        CConnectingDlg connecting(context_, this);
        const bool back = connecting.exec() == QDialog::Accepted;
        CConnectingDlg::SetAutoReconnect(false);
        if (!back) {
            close();
            return;
        }
        ShowState();
        // Back in, but in no classroom yet: choose it again (entered by itself with a filled
        // command line).
        context_.param.m_Classroom = CLASSROOM_RECORD{};
        OpenClassroomSelection(context_, this);
    }

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM) override {
        if (message != CNetHub::kDispatchMessage) return 0;
        if (LoWord(wParam) == server_cmd::kConnectionLost)
            QTimer::singleShot(0, this, [this] { OnLost(); });
        else
            ShowState();
        return 0;
    }

  protected:
    void closeEvent(QCloseEvent* event) override {
        context_.hub.Logout();
        QWidget::closeEvent(event);
    }

  private:
    ClientContext& context_;
    QLabel* label_ = nullptr;
    QPushButton* notice_ = nullptr;
};

}  // namespace

void SetAfterLoginHook(std::function<void()> hook) {
    g_afterLogin = std::move(hook);
}

int RunClient(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quorvel");
    const bool testRun = std::getenv(kTestExitAfterLoginEnv) != nullptr;

    // The command line is one text, as the host programs write it; the copies in argv are
    // cleared so the password does not stay visible to other processes.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
        std::memset(argv[i], 0, std::strlen(argv[i]));
    }

    CSysParam& p = SysParam();
    p.Initialise();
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
        if (testRun) {
            login.SetCloseOnFailure(true);
            login.SetConnectingHook([](CConnectingDlg& dlg) {
                dlg.SetResultObserver([&dlg](int code, const QString& text) {
                    std::printf("login result %d: %s\n", code, text.toUtf8().constData());
                    std::fflush(stdout);
                    if (code != 0) QTimer::singleShot(0, &dlg, &CConnectingDlg::reject);
                });
            });
        }
        if (login.exec() != QDialog::Accepted) {
            splash.reset();
            hub.Disconnect();
            return testRun ? login.LastResult() : 0;
        }
    }
    if (testRun) {
        hub.Logout();
        return 0;
    }
    {
        LoggedInWindow shown(context);
        handler.SetMainFrame(&shown);
        shown.resize(360, 110);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            shown.move(screen->availableGeometry().center() - shown.rect().center());
        shown.show();
        splash.reset();
        // Until the main frame exists, the classroom selection opens right after login.
        if (g_afterLogin)
            g_afterLogin();
        else
            OpenClassroomSelection(context, &shown);
        exitCode = QApplication::exec();
        handler.SetMainFrame(nullptr);
    }
    ShellServices::Install(nullptr);
    hub.Disconnect();
    p.SaveConfig();
    p.SaveLoginHistory();
    return exitCode;
}
