// The player's live-class dialogs and commands, and its setting, language and registration
// dialogs.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "courseware/BrowserControl.h"
#include "live_fixture.h"
#include "platform/ScriptedDialogService.h"
#include "player/parts/CClassListDlg.h"
#include "player/parts/CLiveClassController.h"
#include "player/parts/CLiveClassReceiver.h"
#include "player/parts/CPlayerSettingDlg.h"
#include "player/parts/CRegisterUserDlg.h"
#include "player/parts/CSearchServerDlg.h"
#include "player/parts/CSelectLanguageDlg.h"
#include "qt_spin.h"
#include "qt_ui.h"
#include "shell/LangString.h"
#include "temp_dir_fixture.h"
#include "transport/CMultiCastSocket.h"

using namespace livetest;

namespace {

using qttest::WhenModal;

live::PLAYER_CLASS_ENTRY Entry(DWORD id, const char* name) {
    live::PLAYER_CLASS_ENTRY e;
    e.classId = id;
    std::snprintf(e.classroomName, sizeof e.classroomName, "%s", name);
    std::snprintf(e.teacherName, sizeof e.teacherName, "%s", "Teacher");
    return e;
}

// Keeps a picture of a dialog in QV_SHOT_DIR when set (to look at it).
void Keep(QWidget& w, const char* name) {
    if (const char* dir = std::getenv("QV_SHOT_DIR")) {
        std::filesystem::create_directories(dir);
        w.grab().save(QString::fromStdString((std::filesystem::path(dir) / name).string()));
    }
}

}  // namespace

TEST(ClassListDlg, OkWithoutARowSaysSoAndStaysThenTheChosenClassIsGiven) {
    ScriptedDialogService dialogs;
    ScopedDialogService scoped(&dialogs);
    CClassListDlg dlg;
    dlg.Fill({Entry(1, "Physics"), Entry(2, "History")});
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 2);
    EXPECT_EQ(dlg.List()->topLevelItem(1)->text(0), "History");
    EXPECT_EQ(dlg.List()->topLevelItem(1)->text(1), "Teacher");
    EXPECT_EQ(dlg.List()->headerItem()->text(0), "Classroom name");
    dlg.show();
    Keep(dlg, "class_list_dialog.png");
    dlg.accept();
    ASSERT_EQ(dialogs.MessageBoxes().size(), 1u);
    EXPECT_EQ(dialogs.MessageBoxes()[0].text, "Please select a classroom!");
    EXPECT_EQ(dialogs.MessageBoxes()[0].caption, "Information");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.Chosen());
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(1));
    // A refill keeps the selected class.
    dlg.Fill({Entry(0, "New"), Entry(1, "Physics"), Entry(2, "History")});
    dlg.accept();
    ASSERT_TRUE(dlg.Chosen());
    EXPECT_EQ(dlg.Chosen()->classId, 2u);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(SearchServerDlg, NoAnnouncementInTimeSaysSoAndCloses) {
    ScriptedDialogService dialogs;
    ScopedDialogService scoped(&dialogs);
    QWidget owner;
    CSearchServerDlg dlg(&owner, 50);
    dlg.Open();
    EXPECT_TRUE(dlg.isVisible());
    Keep(dlg, "search_dialog.png");
    ASSERT_TRUE(qttest::SpinUntil([&] { return !dlg.isVisible(); }));
    ASSERT_EQ(dialogs.MessageBoxes().size(), 1u);
    EXPECT_EQ(dialogs.MessageBoxes()[0].text,
              "Failed to search the server ,not found any valid server!");
}

class LiveCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        group_ = RandomGroup();
        port_ = FreeUdpPort();
        receiver_.SetSettingsSource([this] {
            LiveSettings s;
            s.bindIp = "127.0.0.1";
            s.searchGroup = group_;
            s.searchPort = port_;
            return s;
        });
        receiver_.SetReady(true);
        hooks_.isPlayingFile = [this] { return playing_; };
        hooks_.stopPlaying = [this] {
            playing_ = false;
            ++stops_;
        };
        hooks_.resetVideos = [this] { ++resets_; };
        hooks_.clearWhiteboard = [this] { ++clears_; };
        hooks_.loginDefaults = [] { return std::pair<std::string, int>{"239.255.1.2", 13116}; };
        hooks_.storeLogin = [this](const std::string& g, int p) { stored_ = {g, p}; };
        ASSERT_TRUE(sender_.Create(nullptr, group_.c_str(), htons(static_cast<uint16_t>(port_)),
                                   "127.0.0.1", 0, 0, 1));
    }
    std::string group_;
    UINT port_ = 0;
    ScriptedDialogService dialogs_;
    ScopedDialogService scoped_{&dialogs_};
    CLiveClassReceiver receiver_;
    LiveClassHooks hooks_;
    bool playing_ = false;
    int stops_ = 0, resets_ = 0, clears_ = 0;
    std::pair<std::string, int> stored_;
    CMultiCastSocket sender_;
    QWidget owner_;
};

TEST_F(LiveCommandsTest, SearchThenAnAnnouncementOpensTheSelectionAndOkJoins) {
    CLiveClassController c(receiver_, &owner_, hooks_);
    c.OnSearchServer();
    ASSERT_TRUE(c.SearchDialog());
    EXPECT_TRUE(c.SearchDialog()->isVisible());
    EXPECT_TRUE(dialogs_.MessageBoxes().empty());
    bool chose = false;
    WhenModal<CClassListDlg>([&](CClassListDlg* d) {
        ASSERT_EQ(d->List()->topLevelItemCount(), 1);
        d->List()->setCurrentItem(d->List()->topLevelItem(0));
        chose = true;
        d->accept();
    });
    const ClassAnnouncement cls{3, "Room 3", "Teacher", Address("239.255.77.3"), htons(7800), 0};
    const auto m = ClassInfoMessage(1, cls, true);
    ASSERT_GT(sender_.Send(0, m.data(), static_cast<int>(m.size()), 1, 1), 0);
    ASSERT_TRUE(qttest::SpinUntil([&] { return receiver_.IsReceiving(); }));
    EXPECT_TRUE(chose);
    EXPECT_FALSE(c.SearchDialog());
    EXPECT_EQ(receiver_.JoinedGroup(), Address("239.255.77.3"));
    EXPECT_EQ(receiver_.JoinedPort(), htons(7800));
    // Leaving resets the videos and clears the whiteboard.
    c.LeaveClass();
    EXPECT_FALSE(receiver_.IsReceiving());
    EXPECT_EQ(resets_, 1);
    EXPECT_EQ(clears_, 1);
}

TEST_F(LiveCommandsTest, CancelAndSearchAgainShowsTheDialogAgain) {
    CLiveClassController c(receiver_, &owner_, hooks_);
    c.OnSearchServer();
    ASSERT_TRUE(c.SearchDialog());
    c.SearchDialog()->reject();
    EXPECT_FALSE(c.SearchDialog()->isVisible());
    c.OnSearchServer();
    ASSERT_TRUE(c.SearchDialog());
    EXPECT_TRUE(c.SearchDialog()->isVisible());
    EXPECT_TRUE(receiver_.IsSearching());
}

TEST_F(LiveCommandsTest, APlayingRecordingIsStoppedOnlyWhenTheUserSaysYes) {
    CLiveClassController c(receiver_, &owner_, hooks_);
    playing_ = true;
    dialogs_.QueueAnswer(IDNO);
    c.OnSearchServer();
    EXPECT_FALSE(c.SearchDialog());
    EXPECT_EQ(stops_, 0);
    ASSERT_EQ(dialogs_.MessageBoxes().size(), 1u);
    EXPECT_EQ(dialogs_.MessageBoxes()[0].text,
              "Playing local file,you must stop play and then can receive the casting!");
    EXPECT_EQ(dialogs_.MessageBoxes()[0].flags & MB_TYPEMASK, MB_YESNO);
    dialogs_.QueueAnswer(IDYES);
    c.OnSearchServer();
    EXPECT_EQ(stops_, 1);
    EXPECT_TRUE(c.SearchDialog());
}

// One source at a time: a class chosen in the class selection while a recording plays stops
// the recording before it is joined.
TEST_F(LiveCommandsTest, SelectingAClassStopsAPlayingRecording) {
    CLiveClassController c(receiver_, &owner_, hooks_);
    ASSERT_TRUE(receiver_.StartSearch());
    const ClassAnnouncement cls{4, "Room 4", "Teacher", Address("239.255.77.4"), htons(7801), 0};
    const auto m = ClassInfoMessage(1, cls, true);
    ASSERT_GT(sender_.Send(0, m.data(), static_cast<int>(m.size()), 1, 1), 0);
    ASSERT_TRUE(qttest::SpinUntil([&] { return receiver_.Classes().size() == 1u; }));
    playing_ = true;
    WhenModal<CClassListDlg>([](CClassListDlg* d) {
        d->List()->setCurrentItem(d->List()->topLevelItem(0));
        d->accept();
    });
    c.OnSelectClass();
    EXPECT_EQ(stops_, 1);
    EXPECT_FALSE(playing_);
    EXPECT_TRUE(receiver_.IsReceiving());
    EXPECT_EQ(receiver_.JoinedPort(), htons(7801));
}

TEST_F(LiveCommandsTest, LoginClassJoinsTheTypedGroupAndStoresIt) {
    CLiveClassController c(receiver_, &owner_, hooks_);
    WhenModal<QDialog>([](QDialog* d) {
        auto* ip = d->findChild<QLineEdit*>("MulticastIp");
        auto* port = d->findChild<QLineEdit*>("MulticastPort");
        ASSERT_TRUE(ip && port);
        EXPECT_EQ(ip->text(), "239.255.1.2");
        EXPECT_EQ(port->text(), "13116");
        ip->setText("239.255.3.4");
        port->setText("7811");
        d->accept();
    });
    c.OnLoginClass();
    EXPECT_TRUE(receiver_.IsReceiving());
    EXPECT_EQ(stored_, (std::pair<std::string, int>{"239.255.3.4", 7811}));
    // A typed class is not the list's joined class.
    EXPECT_EQ(receiver_.JoinedGroup(), 0u);
}

TEST_F(LiveCommandsTest, ASearchSocketThatCannotBeMadeIsReported) {
    group_ = "not a group";
    CLiveClassController c(receiver_, &owner_, hooks_);
    c.OnSearchServer();
    ASSERT_EQ(dialogs_.MessageBoxes().size(), 1u);
    EXPECT_EQ(dialogs_.MessageBoxes()[0].text, "Failed to create multicast socket!");
    EXPECT_EQ(dialogs_.MessageBoxes()[0].caption, "Error");
    EXPECT_FALSE(c.SearchDialog());
}

TEST(RegisterUrl, FourValuesReplacedAsTextAndEncoded) {
    const std::string f = PlayerSettingValues{}.registerAsp;
    struct Case {
        std::string format, server, user, password, id, want;
    };
    const Case cases[] = {
        {f, "10.0.0.5", "anna", "secret", "168496141",
         "http://10.0.0.5/Kelvan/SRUser/RegisterSUser.asp?UName=anna&UPass=secret&UID=168496141"},
        {f, "host:8080", "a&b=c", "p w/%s?", "1",
         "http://host:8080/Kelvan/SRUser/"
         "RegisterSUser.asp?UName=a%26b%3Dc&UPass=p%20w%2F%25s%3F&UID=1"},
        {f, "h/../x", "\xC3\xA4", "", "",
         "http://h%2F..%2Fx/Kelvan/SRUser/RegisterSUser.asp?UName=%C3%A4&UPass=&UID="},
        // Never a printf format: other conversions stay as they are, extra %s too.
        {"http://%s/%d%n%x?u=%s&p=%s&i=%s&more=%s", "h", "u", "p", "i",
         "http://h/%d%n%x?u=u&p=p&i=i&more=%s"},
        {"http://%s/only?u=%s", "h", "u", "p", "i", "http://h/only?u=u"},
        {"no conversions", "h", "u", "p", "i", "no conversions"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildRegisterUrl(c.format, c.server, c.user, c.password, c.id), c.want)
            << c.format;
}

TEST(PlayerSettingDlg, OpensWithTheSettingsAndOkTakesThemClamped) {
    PlayerSettingValues v;
    v.userName = "anna";
    v.serverIp = "10.0.0.5";
    CPlayerSettingDlg dlg(
        v, 0xF0000001u, nullptr,
        [] {
            return std::vector<std::string>{"192.0.2.7", "127.0.0.1"};
        },
        [](QWidget*) { return std::unique_ptr<BrowserControl>(); });
    EXPECT_EQ(dlg.BindCombo()->itemText(0), "127.0.0.1");
    EXPECT_EQ(dlg.BindCombo()->itemText(1), "192.0.2.7");
    EXPECT_EQ(dlg.BindCombo()->count(), 2);
    EXPECT_EQ(dlg.BindCombo()->currentText(), "0.0.0.0");
    EXPECT_EQ(dlg.SearchGroupEdit()->text(), "238.221.204.8");
    EXPECT_EQ(dlg.SearchPortEdit()->text(), "13112");
    EXPECT_EQ(dlg.SeekTempEdit()->text(), "5");
    EXPECT_EQ(dlg.UserIdEdit()->text(), "4026531841");
    EXPECT_FALSE(dlg.SecondMonitorCheck()->isChecked());
    EXPECT_TRUE(dlg.PasswordEdit()->text().isEmpty());
    dlg.show();
    Keep(dlg, "setting_dialog.png");

    QString url;
    WhenModal<CRegisterUserDlg>([&](CRegisterUserDlg* d) {
        url = d->Url();
        d->reject();
    });
    dlg.PasswordEdit()->setText("pa ss");
    dlg.RegisterButton()->click();
    EXPECT_EQ(url,
              "http://10.0.0.5/Kelvan/SRUser/RegisterSUser.asp?UName=anna&UPass=pa%20ss&UID="
              "4026531841");
    EXPECT_TRUE(dlg.PasswordEdit()->text().isEmpty()) << "the password is not kept";

    dlg.SecondMonitorCheck()->setChecked(true);
    dlg.SeekTempEdit()->setText("42");
    dlg.BindCombo()->setCurrentIndex(1);
    dlg.SearchPortEdit()->setText("14000");
    dlg.accept();
    EXPECT_EQ(dlg.Values().monitorIndex, 2);
    EXPECT_EQ(dlg.Values().seekTemp, 10);
    EXPECT_EQ(dlg.Values().bindIp, "192.0.2.7");
    EXPECT_EQ(dlg.Values().searchPort, 14000);
    EXPECT_EQ(dlg.Values().userName, "anna");

    CPlayerSettingDlg low(v, 1, nullptr, [] { return std::vector<std::string>{}; });
    low.SeekTempEdit()->setText("-3");
    low.accept();
    EXPECT_EQ(low.Values().seekTemp, 0);
    EXPECT_EQ(low.Values().bindIp, "0.0.0.0") << "the text stays unless an entry is picked";
}

TEST(SelectLanguageDlg, ListsThePlayersLanguagesAndAppliesAnother) {
    testfs::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "Language");
    auto write = [&](const char* name, const char* text) {
        std::ofstream(dir.Path() / "Language" / name) << text;
    };
    write("KvPlayerEnglish.ini", "[LanguageName]\nName=English\n[Language]\nOK=OK\n");
    write("KvPlayerGerman.ini", "[LanguageName]\nName=Deutsch\n[Language]\nOK=OK\n");
    write("English.ini", "[LanguageName]\nName=Client\n");
    LangSetFile(dir.Path() / "Language" / "KvPlayerEnglish.ini");
    CSelectLanguageDlg dlg(dir.Path());
    ASSERT_EQ(dlg.Combo()->count(), 2);
    EXPECT_EQ(dlg.Combo()->currentText(), "English");
    dlg.accept();
    EXPECT_TRUE(dlg.Chosen().empty()) << "the same language is not applied again";
    dlg.Combo()->setCurrentText("Deutsch");
    dlg.accept();
    ASSERT_FALSE(dlg.Chosen().empty());
    EXPECT_EQ(dlg.Chosen().filename(), "KvPlayerGerman.ini");
    LangSetFile({});
}

namespace {

// A browser that notes where it was sent.
class NotingBrowser : public BrowserControl {
  public:
    explicit NotingBrowser(QStringList* visited) : visited_(visited) {}
    QWidget* Widget() override { return nullptr; }
    void SetEvents(Events) override {}
    void Stop() override {}
    void Navigate(const QString& url, const QString&) override { visited_->push_back(url); }
    void GoBack() override {}
    void GoForward() override {}
    void Refresh() override {}
    QString LocationUrl() const override {
        return visited_->isEmpty() ? QString() : visited_->back();
    }

  private:
    QStringList* visited_;
};

}  // namespace

TEST(RegisterUserDlg, OpensTheRegistrationPageOnceWhenShown) {
    QStringList visited;
    const QString url = "http://10.0.0.5/Kelvan/SRUser/RegisterSUser.asp?UName=a&UPass=b&UID=1";
    CRegisterUserDlg dlg(url, nullptr,
                         [&](QWidget*) { return std::make_unique<NotingBrowser>(&visited); });
    EXPECT_TRUE(visited.isEmpty());
    dlg.show();
    dlg.hide();
    dlg.show();
    ASSERT_EQ(visited.size(), 1);
    EXPECT_EQ(visited[0], url);
    EXPECT_EQ(dlg.windowTitle(), "Register user");
}
