// The dialog service: the scripted fake that tests use, the button rules, the filter form,
// and the Qt message box answered by a simulated click, also when asked from another thread.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/DialogService.h"
#include "platform/QtDialogService.h"
#include "platform/ScriptedDialogService.h"

namespace {

struct ButtonCase {
    UINT flags;
    QList<int> buttons;
    int defaultButton;
    int safeAnswer;
};

TEST(DialogServiceTest, ButtonRules) {
    const ButtonCase cases[] = {
        {MB_OK | MB_ICONINFORMATION, {IDOK}, IDOK, IDOK},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, {IDYES, IDNO}, IDYES, IDNO},
        {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES, IDNO},  // beyond the set: the first
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, IDABORT, IDABORT},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
        {0x000E, {IDOK}, IDOK, IDOK},  // an unknown set shows OK
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(DialogService::Buttons(c.flags), c.buttons);
        EXPECT_EQ(DialogService::DefaultButton(c.flags), c.defaultButton);
        EXPECT_EQ(DialogService::SafeAnswer(c.flags), c.safeAnswer);
    }
}

TEST(DialogServiceTest, FilterForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"Course files (*.cwf)|*.cwf|All files (*.*)|*.*||",
         "Course files (*.cwf);;All files (*.*)"},
        {"Pictures|*.bmp;*.gif||", "Pictures (*.bmp *.gif)"},
        {"|*.kvc||", "*.kvc (*.kvc)"},
        {"", ""},
        {"Broken|", ""},
        {"No patterns||Text|*.txt||", "Text (*.txt)"},  // an entry without patterns is left out
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(DialogService::QtFilter(QString::fromUtf8(in)), QString::fromUtf8(out));
    }
}

TEST(DialogServiceTest, ScriptedAnswersAndRecords) {
    ScriptedDialogService fake;
    {
        ScopedDialogService installed(&fake);
        EXPECT_EQ(&DialogService::Current(), &fake);
        fake.QueueAnswer(IDYES);
        fake.QueueFiles({"/tmp/a.kvc"});
        fake.QueueColour(0x00112233);
        fake.QueueColour(std::nullopt);
        int seenWhileOpen = 0;
        fake.SetOnMessageBox(
            [&](const ScriptedDialogService::AskedMessageBox& box) { seenWhileOpen = box.answer; });

        DialogService& service = DialogService::Current();
        EXPECT_EQ(service.MessageBox(nullptr, "Exit?", "Information", MB_YESNO), IDYES);
        EXPECT_EQ(seenWhileOpen, IDYES);
        EXPECT_EQ(service.MessageBox(nullptr, "Again?", "Information", MB_YESNOCANCEL),
                  IDCANCEL);  // nothing queued: the safe answer
        EXPECT_EQ(service.GetSaveFileName(nullptr, "Save", "/tmp", "Course (*.kvc)|*.kvc||", "kvc"),
                  "/tmp/a.kvc");
        EXPECT_EQ(service.GetOpenFileName(nullptr, "Open", "/tmp", ""), "");  // cancelled
        COLORREF colour = 0;
        EXPECT_TRUE(service.ChooseColour(nullptr, 0x00FFFFFF, &colour));
        EXPECT_EQ(colour, 0x00112233u);
        EXPECT_FALSE(service.ChooseColour(nullptr, 0x00FFFFFF, &colour));
        EXPECT_EQ(colour, 0x00112233u);

        const auto boxes = fake.MessageBoxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].text, "Exit?");
        EXPECT_EQ(boxes[0].caption, "Information");
        EXPECT_EQ(boxes[1].flags, MB_YESNOCANCEL);
        const auto files = fake.FileDialogs();
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[0].request.kind, FileDialogRequest::Kind::kSave);
        EXPECT_EQ(files[0].request.defaultSuffix, "kvc");
        EXPECT_EQ(files[1].request.kind, FileDialogRequest::Kind::kOpen);
        ASSERT_EQ(fake.ColourDialogs().size(), 2u);
        EXPECT_EQ(fake.ColourDialogs()[0].initial, 0x00FFFFFFu);
        EXPECT_EQ(fake.Unscripted(), 2);
    }
    EXPECT_NE(&DialogService::Current(), &fake);  // uninstalled with the scope
}

// Presses the button with the given text of the next modal box once it is up (bounded).
void ClickWhenShown(QMessageBox::StandardButton which, bool escape = false) {
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [which, escape, tries, poll] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            constexpr int kMaxTries = 500;
            constexpr int kPollMs = 10;
            if (++*tries < kMaxTries) QTimer::singleShot(kPollMs, qApp, *poll);
            return;
        }
        if (escape)
            box->reject();
        else
            box->button(which)->click();
    };
    QTimer::singleShot(0, qApp, *poll);
}

TEST(QtDialogServiceTest, MessageBoxReturnsThePressedButton) {
    QtDialogService service;
    ClickWhenShown(QMessageBox::No);
    EXPECT_EQ(service.MessageBox(nullptr, "Refresh?", "Information", MB_YESNO | MB_ICONQUESTION),
              IDNO);
    ClickWhenShown(QMessageBox::Retry);
    EXPECT_EQ(service.MessageBox(nullptr, "Again?", "Error", MB_RETRYCANCEL), IDRETRY);
    // Escape: the answer that changes nothing.
    ClickWhenShown(QMessageBox::NoButton, true);
    EXPECT_EQ(service.MessageBox(nullptr, "Leave?", "Information", MB_OKCANCEL), IDCANCEL);
}

TEST(QtDialogServiceTest, BoxAskedFromAnotherThreadRunsOnTheGuiThread) {
    QtDialogService service;
    ClickWhenShown(QMessageBox::Yes);
    std::promise<int> answer;
    std::future<int> result = answer.get_future();
    std::thread worker([&] {
        answer.set_value(service.MessageBox(nullptr, "From a worker", "Information", MB_YESNO));
    });
    // The GUI thread runs its events until the worker has its answer. Joining earlier would
    // deadlock, as the worker waits for this thread; past the deadline any open box is
    // rejected so that the test ends either way.
    constexpr auto kDeadline = std::chrono::seconds(30);
    const auto start = std::chrono::steady_clock::now();
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (std::chrono::steady_clock::now() - start > kDeadline) {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        }
    }
    worker.join();
    EXPECT_EQ(result.get(), IDYES);
}

}  // namespace
