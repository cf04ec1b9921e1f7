// Windows, menus and message boxes translated through the language file.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "platform/AppPaths.h"
#include "platform/ScriptedDialogService.h"
#include "shell/CImageComboBox.h"
#include "shell/LangString.h"
#include "shell/LanguageFile.h"
#include "shell/internal/PrintfConversions.h"
#include "shell_fixture.h"
#include "temp_dir_fixture.h"

namespace {

constexpr char kGerman[] =
    "[Language]\n"
    "Find=Suchen\n"
    "Find next=Weitersuchen\n"
    "Cancel=Abbrechen\n"
    "Name:=Name:\n"
    "Options=Optionen\n"
    "Seat=Platz\n"
    "Course=Kurs\n"
    "Command name=Befehlsname\n"
    "Status=Zustand\n"
    "Directly=Direkt\n"
    "Proxy=Stellvertreter\n"
    "Information=Hinweis\n"
    "Refresh ths white board?=Die Tafel neu aufbauen?\n"
    "Class window=Klassenfenster\n"
    "Class control=Klassensteuerung\n"
    "Admin mode=Verwaltungsmodus\n"
    "Speak mode=Sprechmodus\n"
    "&File=&Datei\n"
    "Exit=Beenden\n"
    "Two\\nlines=Zwei\\nZeilen\n";

constexpr char kEnglishAgain[] =
    "[Language]\n"
    "Find=Find (en)\n";

class LangWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.Path() / "German.ini";
        testfs::WriteFile(path_, kGerman);
        LangSetFile(path_);
    }
    void TearDown() override { LangSetFile({}); }

    testfs::TempDir dir_;
    std::filesystem::path path_;
};

// A small find dialog as the program builds them: English texts, translated when it opens.
struct FindDialog {
    QDialog dialog;
    QLabel* label;
    QLineEdit* edit;
    QPushButton* next;
    QPushButton* cancel;
    QGroupBox* group;
    QComboBox* mode;
    QComboBox* servers;
    QTabWidget* tabs;
    QTableWidget* table;
    QLabel* twoLines;

    FindDialog() {
        dialog.setWindowTitle("Find");
        auto* layout = new QVBoxLayout(&dialog);
        label = new QLabel("Name:", &dialog);
        edit = new QLineEdit("Course", &dialog);  // edit fields are translated as well
        next = new QPushButton("Find next", &dialog);
        cancel = new QPushButton("Cancel", &dialog);
        group = new QGroupBox("Options", &dialog);
        auto* inner = new QVBoxLayout(group);
        mode = new QComboBox(group);
        mode->addItem("Directly", 11);
        mode->addItem("Proxy", 22);
        mode->addItem("Unknown", 33);
        mode->setCurrentIndex(1);
        inner->addWidget(mode);
        servers = new QComboBox(group);
        servers->addItem("Proxy");  // the user's data, kept as typed
        servers->setProperty(kLangKeepItemsProperty, true);
        inner->addWidget(servers);
        tabs = new QTabWidget(&dialog);
        tabs->addTab(new QWidget, "Seat");
        tabs->addTab(new QWidget, "Course");
        table = new QTableWidget(1, 2, &dialog);
        table->setHorizontalHeaderLabels({"Command name", "Status"});
        twoLines = new QLabel("Two\\nlines", &dialog);
        for (QWidget* w : std::initializer_list<QWidget*>{label, edit, next, cancel, group, tabs,
                                                          table, twoLines})
            layout->addWidget(w);
    }
};

TEST_F(LangWindowTest, DialogTranslatedWhenItOpens) {
    FindDialog d;
    LangTranslateOnOpen(&d.dialog);
    EXPECT_EQ(d.dialog.windowTitle(), "Find");  // not yet shown
    d.dialog.show();
    EXPECT_EQ(d.dialog.windowTitle(), "Suchen");
    EXPECT_EQ(d.label->text(), "Name:");
    EXPECT_EQ(d.edit->text(), "Kurs");
    EXPECT_EQ(d.next->text(), "Weitersuchen");
    EXPECT_EQ(d.cancel->text(), "Abbrechen");
    EXPECT_EQ(d.group->title(), "Optionen");
    EXPECT_EQ(d.twoLines->text(), "Zwei\nZeilen");
    // Combo entries: translated in place, data and current entry kept.
    ASSERT_EQ(d.mode->count(), 3);
    EXPECT_EQ(d.mode->itemText(0), "Direkt");
    EXPECT_EQ(d.mode->itemText(1), "Stellvertreter");
    EXPECT_EQ(d.mode->itemText(2), "Unknown");
    EXPECT_EQ(d.mode->itemData(0).toInt(), 11);
    EXPECT_EQ(d.mode->itemData(1).toInt(), 22);
    EXPECT_EQ(d.mode->itemData(2).toInt(), 33);
    EXPECT_EQ(d.mode->currentIndex(), 1);
    EXPECT_EQ(d.servers->itemText(0), "Proxy");
    EXPECT_EQ(d.tabs->tabText(0), "Platz");
    EXPECT_EQ(d.tabs->tabText(1), "Kurs");
    EXPECT_EQ(d.table->horizontalHeaderItem(0)->text(), "Befehlsname");
    EXPECT_EQ(d.table->horizontalHeaderItem(1)->text(), "Zustand");

    // Opened again after the language changed: translated from the English once more, not
    // from the German shown.
    d.dialog.hide();
    testfs::WriteFile(path_, kEnglishAgain);
    d.dialog.show();
    EXPECT_EQ(d.dialog.windowTitle(), "Find (en)");
    EXPECT_EQ(d.next->text(), "Find next");
    EXPECT_EQ(d.mode->itemText(1), "Proxy");
    EXPECT_EQ(d.tabs->tabText(0), "Seat");
}

TEST_F(LangWindowTest, TranslatingTwiceChangesNothing) {
    // "Seat" -> "Platz"; were "Platz" a key of its own, a second pass must not apply it.
    testfs::WriteFile(path_, std::string(kGerman) + "Platz=Falsch\n");
    FindDialog d;
    LangTranslateWindow(&d.dialog, TRUE);
    LangTranslateWindow(&d.dialog, TRUE);
    EXPECT_EQ(d.tabs->tabText(0), "Platz");
    // A text the program set since is taken as the new English.
    d.next->setText("Cancel");
    LangTranslateWindow(&d.dialog, TRUE);
    EXPECT_EQ(d.next->text(), "Abbrechen");
}

TEST_F(LangWindowTest, WithoutChildrenOnlyTheWindowItself) {
    FindDialog d;
    LangTranslateWindow(&d.dialog, FALSE);
    EXPECT_EQ(d.dialog.windowTitle(), "Suchen");
    EXPECT_EQ(d.next->text(), "Find next");
    LangTranslateWindow(nullptr, TRUE);  // nothing happens
}

TEST_F(LangWindowTest, OwnerDrawnComboLeftAlone) {
    CImageComboBox combo;
    combo.addItem("Seat", 5);
    combo.SetOwnerDraw(true);
    LangTranslateComboBox(&combo);
    EXPECT_EQ(combo.itemText(0), "Seat");
    combo.SetOwnerDraw(false);
    LangTranslateComboBox(&combo);
    EXPECT_EQ(combo.itemText(0), "Platz");
    EXPECT_EQ(combo.itemData(0).toInt(), 5);
}

TEST_F(LangWindowTest, ContextMenuWithSubmenuKeepsStates) {
    QMenu menu;
    QAction* classWindow = menu.addAction("Class window");
    classWindow->setCheckable(true);
    classWindow->setChecked(true);
    classWindow->setData(32858);
    menu.addSeparator();
    QMenu* sub = menu.addMenu("Class control");
    QAction* admin = sub->addAction("Admin mode");
    admin->setEnabled(false);
    QAction* speak = sub->addAction("Speak mode");

    LangTranslateMenuOnOpen(&menu);
    menu.popup(QPoint(10, 10));
    shelltest::PumpEvents();
    EXPECT_EQ(classWindow->text(), "Klassenfenster");
    EXPECT_TRUE(classWindow->isChecked());
    EXPECT_EQ(classWindow->data().toInt(), 32858);
    EXPECT_EQ(sub->menuAction()->text(), "Klassensteuerung");
    EXPECT_EQ(sub->menuAction()->menu(), sub);  // the popup still opens its submenu
    EXPECT_EQ(admin->text(), "Verwaltungsmodus");
    EXPECT_FALSE(admin->isEnabled());
    EXPECT_EQ(speak->text(), "Sprechmodus");
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    menu.close();
}

TEST_F(LangWindowTest, MenuBarInAWindowTranslatedOnce) {
    QWidget window;
    window.setWindowTitle("Find");
    auto* bar = new QMenuBar(&window);
    QMenu* file = bar->addMenu("&File");  // a child of the bar, and the bar's action's menu
    file->addAction("Exit");
    LangTranslateWindow(&window, TRUE);
    EXPECT_EQ(window.windowTitle(), "Suchen");
    EXPECT_EQ(file->menuAction()->text(), "&Datei");
    EXPECT_EQ(file->actions()[0]->text(), "Beenden");
}

TEST_F(LangWindowTest, SetWindowTextTranslates) {
    QLabel label;
    EXPECT_EQ(LangSetWindowText(&label, "Refresh ths white board?"), TRUE);
    EXPECT_EQ(label.text(), "Die Tafel neu aufbauen?");
    QWidget window;
    LangSetWindowText(&window, "Information");
    EXPECT_EQ(window.windowTitle(), "Hinweis");
    EXPECT_EQ(LangSetWindowText(nullptr, "Information"), FALSE);
}

TEST_F(LangWindowTest, MessageBoxAnsweredWithTranslatedTextAndCaption) {
    ScriptedDialogService fake;
    ScopedDialogService installed(&fake);
    fake.QueueAnswer(IDNO);
    QWidget owner;
    EXPECT_EQ(LangMessageBox(&owner, "Refresh ths white board?", "Information",
                             MB_YESNO | MB_ICONQUESTION),
              IDNO);
    EXPECT_EQ(LangMessageBox(nullptr, "Two\\nlines", "Not translated", MB_OK), IDOK);
    const auto boxes = fake.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Die Tafel neu aufbauen?");
    EXPECT_EQ(boxes[0].caption, "Hinweis");
    EXPECT_EQ(boxes[0].flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(boxes[0].owner, &owner);
    EXPECT_EQ(boxes[1].text, "Zwei\nZeilen");
    EXPECT_EQ(boxes[1].caption, "Not translated");
    EXPECT_FALSE(boxes[1].hadOwner);
    EXPECT_EQ(fake.Unscripted(), 1);  // the OK box had no answer queued
}

// The shipped files: German translates, English is the identity, both have the same keys, and
// every German format takes the English one's arguments.
TEST(ShippedLanguageFilesTest, GermanAndEnglish) {
    const std::filesystem::path dir = AppPaths::ProgramDataDir() / "Language";
    const auto english = LanguageFile::Parse(testfs::ReadFile(dir / "English.ini"));
    const auto german = LanguageFile::Parse(testfs::ReadFile(dir / "German.ini"));
    EXPECT_EQ(english.languageName, "English");
    EXPECT_EQ(german.languageName, "Deutsch");
    ASSERT_GT(english.entries.size(), 50u);
    EXPECT_EQ(english.entries.size(), german.entries.size());
    for (const auto& [key, value] : english.entries) {
        SCOPED_TRACE(key);
        EXPECT_EQ(LanguageFile::FoldKey(value), key);
        ASSERT_EQ(german.entries.count(key), 1u);
        const std::string& translation = german.entries.at(key);
        EXPECT_FALSE(translation.empty());
        if (value.find('%') != std::string::npos) {
            EXPECT_TRUE(PrintfConversions::SameArguments(value, translation));
        }
    }

    LangSetFile(dir / "German.ini");
    EXPECT_EQ(LangString("Initialize socket failed!"),
              "Die Sockets konnten nicht initialisiert werden!");
    EXPECT_EQ(LangString("Pale green "), "Blassgrün");
    EXPECT_EQ(LangSprintf("Connecting to %s ...", "10.0.0.1"), "Verbinde mit 10.0.0.1 ...");
    LangSetFile(dir / "English.ini");
    EXPECT_EQ(LangString("Would you like to exit the system?"),
              "Would you like to exit the system?");
    LangSetFile({});
}

}  // namespace
