// The course tree: filling it from the list file, the commands of its menu (list files,
// directories and courses, deleting with its notice, opening each kind of course) and the
// search, under the offscreen platform with scripted dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <filesystem>
#include <fstream>
#include <memory>

#include "base/ByteOrder.h"
#include "courseware/CCourseTreeCtrl.h"
#include "courseware/CourseDeleteMessage.h"
#include "courseware_fixture.h"
#include "platform/ScriptedDialogService.h"
#include "protocol/ProtocolHeaders.h"
#include "temp_dir_fixture.h"

namespace fs = std::filesystem;

namespace {

using cwtest::Record;

class CourseTree : public ::testing::Test {
  protected:
    CourseTree() : scoped_(&dialogs_) {
        settings_.coursewareDir = (dir_.Path() / "Courseware").string();
        settings_.courseUrl = "http://srv/course/";
        settings_.server = "srv";
        settings_.inCharge = true;
        settings_.myId = 21;
        settings_.receiveDir = (dir_.Path() / "recv").string();
        fs::create_directories(settings_.coursewareDir);
        fs::create_directories(settings_.receiveDir);
    }

    std::string ListPath(const char* name) const {
        return (fs::path(settings_.coursewareDir) / name).string();
    }

    // Writes a list file: top dir 1 { course 2 (web), dir 3 { course 4 (local) } }, course 5.
    void WriteSampleList(const std::string& path) {
        CCourseList list;
        for (int i = 0; i < 5; ++i)
            list.NextId();
        list.Append(Record(1, 1, 0, "Chapter One"));
        list.Append(Record(5, 2, 0, "Welcome", "http://srv/welcome.htm", 0));
        list.Append(Record(2, 2, 1, "Intro page", "%course/t1/intro.htm", 0));
        list.Append(Record(3, 1, 1, "Exercises"));
        list.Append(Record(4, 2, 3, "Sheet", local_.string(), 1));
        ASSERT_TRUE(list.Save(path));
    }

    void Make() {
        CourseTreeServices s;
        s.settings = [this] { return settings_; };
        s.courseName = [this] { return courseName_; };
        s.setCourseName = [this](const std::string& p) { courseName_ = p; };
        s.askDirectoryName = [this](const std::string& name) -> std::optional<std::string> {
            askedNames_.push_back(name);
            return nextName_;
        };
        s.editCourse = [this](CourseFields& f) {
            editedFields_.push_back(f);
            if (!nextCourse_) return false;
            f = *nextCourse_;
            return true;
        };
        s.navigate = [this](const QString& url) { navigated_.push_back(url); };
        s.isCoursewarePageVisible = [this] { return pageVisible_; };
        s.showCoursewarePage = [this] {
            calls_.push_back("show page");
            pageVisible_ = true;
        };
        s.stopPlayback = [this] { calls_.push_back("stop playback"); };
        s.playCourseFile = [this](const std::string& p) { calls_.push_back("play " + p); };
        s.isUploadRunning = [this] { return uploadRunning_; };
        s.uploadCourse = [this](const std::string& p) {
            calls_.push_back("upload " + p);
            return uploadResult_;
        };
        s.openFindDialog = [this] { calls_.push_back("find dialog"); };
        s.send = [this](const std::vector<BYTE>& m) {
            sent_.push_back(m);
            return 1;
        };
        tree_ = std::make_unique<CCourseTreeCtrl>(std::move(s));
    }

    QTreeWidgetItem* Item(DWORD id) { return tree_->ItemOf(id); }
    void Select(QTreeWidgetItem* item) { tree_->setCurrentItem(item); }

    CCourseList Reload() {
        CCourseList list;
        EXPECT_TRUE(list.Load(tree_->List().Path()));
        return list;
    }

    std::vector<QString> MessageTexts() const {
        std::vector<QString> out;
        for (const auto& m : dialogs_.MessageBoxes())
            out.push_back(m.text);
        return out;
    }

    testfs::TempDir dir_;
    ScriptedDialogService dialogs_;
    ScopedDialogService scoped_;
    CourseTreeSettings settings_;
    std::string courseName_;
    fs::path local_ = dir_.Path() / "docs" / "sheet.doc";
    std::optional<std::string> nextName_;
    std::optional<CourseFields> nextCourse_;
    std::vector<std::string> askedNames_;
    std::vector<CourseFields> editedFields_;
    std::vector<QString> navigated_;
    std::vector<std::string> calls_;
    std::vector<std::vector<BYTE>> sent_;
    bool pageVisible_ = false;
    bool uploadRunning_ = false;
    std::optional<std::string> uploadResult_;
    std::unique_ptr<CCourseTreeCtrl> tree_;
};

TEST_F(CourseTree, FillsFromTheNamedListInListOrder) {
    courseName_ = ListPath("mine.cwf");
    WriteSampleList(courseName_);
    Make();
    QTreeWidgetItem* root = tree_->RootItem();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text(0), "Course:mine.cwf");
    EXPECT_TRUE(root->isExpanded());
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "Chapter One");
    EXPECT_EQ(root->child(1)->text(0), "Welcome");
    QTreeWidgetItem* chapter = root->child(0);
    ASSERT_EQ(chapter->childCount(), 2);
    EXPECT_EQ(chapter->child(0)->text(0), "Intro page");
    EXPECT_EQ(chapter->child(1)->child(0)->text(0), "Sheet");
    EXPECT_EQ(tree_->RecordOf(root), nullptr);
    EXPECT_EQ(tree_->RecordOf(chapter)->id, 1u);
}

TEST_F(CourseTree, FallsBackToTheDefaultListAndNeverOverwritesADamagedOne) {
    courseName_ = ListPath("gone.cwf");
    Make();
    EXPECT_EQ(courseName_, tree_->DefaultListPath());
    EXPECT_EQ(tree_->RootItem()->text(0), "Course:default.cwf");
    EXPECT_EQ(tree_->RootItem()->childCount(), 0);

    // The default list did not exist: the first change creates it.
    Select(tree_->RootItem());
    nextName_ = "First";
    tree_->OnNewDirectory();
    CCourseList back;
    ASSERT_TRUE(back.Load(tree_->DefaultListPath()));
    EXPECT_EQ(back.Items().size(), 1u);

    // A default list that is not a list: shown empty, and left as it is by later changes.
    testfs::WriteFile(tree_->DefaultListPath(), "not a course list at all");
    courseName_.clear();
    Make();
    EXPECT_EQ(tree_->RootItem()->childCount(), 0);
    Select(tree_->RootItem());
    tree_->OnNewDirectory();
    EXPECT_EQ(testfs::ReadFile(tree_->DefaultListPath()), "not a course list at all");
}

TEST_F(CourseTree, NewDirectoryNamesAreTrimmedCutAndNeverEmpty) {
    courseName_ = ListPath("mine.cwf");
    WriteSampleList(courseName_);
    Make();
    struct Case {
        std::string entered;
        std::string stored;
    };
    const Case cases[] = {
        {"  Chapter Two  ", "Chapter Two"},
        {std::string(31, 'a'), std::string(31, 'a')},
        {std::string(32, 'b'), std::string(30, 'b')},
        {std::string(40, 'c'), std::string(30, 'c')},
    };
    QTreeWidgetItem* chapter = Item(1);
    for (const auto& c : cases) {
        Select(chapter);
        nextName_ = c.entered;
        const DWORD id = tree_->List().PeekNextId();
        tree_->OnNewDirectory();
        const CCourseList back = Reload();
        const COURSE_ITEM* record = back.Find(id);
        ASSERT_TRUE(record) << c.entered;
        EXPECT_EQ(record->Name(), c.stored);
        EXPECT_EQ(record->parentId, 1u);
        EXPECT_TRUE(record->IsDirectory());
        ASSERT_TRUE(Item(id));
        EXPECT_EQ(Item(id)->parent(), chapter);
    }
    Select(chapter);
    nextName_ = "   ";
    const std::size_t count = tree_->List().Items().size();
    tree_->OnNewDirectory();
    EXPECT_EQ(tree_->List().Items().size(), count);
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0], "The name can not be empty!");

    // Not under a course.
    Select(Item(5));
    nextName_ = "x";
    tree_->OnNewDirectory();
    EXPECT_EQ(tree_->List().Items().size(), count);
}

TEST_F(CourseTree, NewAndEditedCoursesAreSavedAtOnce) {
    courseName_ = ListPath("mine.cwf");
    WriteSampleList(courseName_);
    Make();
    Select(Item(3));
    nextCourse_ = CourseFields{kSourceWhiteboard, "Board", "/b/board.gwb"};
    const DWORD id = tree_->List().PeekNextId();
    tree_->OnNewCourse();
    {
        const CCourseList back = Reload();
        const COURSE_ITEM* r = back.Find(id);
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->IsCourse());
        EXPECT_EQ(r->parentId, 3u);
        EXPECT_EQ(r->sourceKind, kSourceWhiteboard);
        EXPECT_EQ(r->Source(), "/b/board.gwb");
    }

    // Editing shows the record and stores the answer.
    Select(Item(id));
    nextCourse_ = CourseFields{kSourceWebSite, "Board online", "http://srv/board.htm"};
    tree_->OnEditCourse();
    ASSERT_FALSE(editedFields_.empty());
    EXPECT_EQ(editedFields_.back().name, "Board");
    EXPECT_EQ(editedFields_.back().sourceKind, kSourceWhiteboard);
    EXPECT_EQ(Item(id)->text(0), "Board online");
    EXPECT_EQ(Reload().Find(id)->Source(), "http://srv/board.htm");

    // A source that does not fit its field is not stored cut.
    nextCourse_ = CourseFields{kSourceWebSite, "Long", "http://srv/" + std::string(300, 'x')};
    tree_->OnEditCourse();
    EXPECT_EQ(Reload().Find(id)->Source(), "http://srv/board.htm");

    // Editing a directory renames it.
    Select(Item(3));
    nextName_ = "Practice";
    tree_->OnEditCourse();
    EXPECT_EQ(askedNames_.back(), "Exercises");
    EXPECT_EQ(Reload().Find(3)->Name(), "Practice");

    // No new course under a course, no edit of the root.
    Select(Item(5));
    const std::size_t count = tree_->List().Items().size();
    tree_->OnNewCourse();
    EXPECT_EQ(tree_->List().Items().size(), count);
    Select(tree_->RootItem());
    const std::size_t asked = editedFields_.size() + askedNames_.size();
    tree_->OnEditCourse();
    EXPECT_EQ(editedFields_.size() + askedNames_.size(), asked);
}

TEST_F(CourseTree, DeletingADirectoryRemovesItsSubtreeAndTellsTheClass) {
    const fs::path recv = settings_.receiveDir;
    testfs::WriteFile(recv / "t1" / "intro.htm", "i");
    testfs::WriteFile(recv / "t1.kvz", "k");
    testfs::WriteFile(local_, "doc");
    courseName_ = ListPath("mine.cwf");
    WriteSampleList(courseName_);
    Make();

    Select(Item(1));
    dialogs_.QueueAnswer(IDNO);
    tree_->OnDeleteCourse();
    EXPECT_EQ(tree_->List().Items().size(), 5u);
    EXPECT_TRUE(sent_.empty());

    dialogs_.QueueAnswer(IDYES);
    tree_->OnDeleteCourse();
    EXPECT_EQ(Reload().Items().size(), 1u);  // "Welcome" stays
    EXPECT_FALSE(Item(1));
    EXPECT_FALSE(Item(4));
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(GetU32(sent_[0].data()), kCourseDeleteServerWord);
    EXPECT_EQ(GetU32(sent_[1].data() + kRelayInnerWordOffset), kCourseDeleteClassWord);
    const auto sources =
        ParseCourseDeleteBody(std::span<const BYTE>(sent_[0]).subspan(kHeaderWordSize));
    ASSERT_TRUE(sources);
    EXPECT_EQ(*sources, (std::vector<std::string>{"%course/t1/intro.htm", local_.string()}));
    // The local copy unpacked from a package went with its package.
    EXPECT_FALSE(fs::exists(recv / "t1"));
    EXPECT_FALSE(fs::exists(recv / "t1.kvz"));
    // The teacher's own file outside the received-files folder stays.
    EXPECT_TRUE(fs::exists(local_));
}

TEST_F(CourseTree, DeletingTheRootEmptiesTheListButKeepsTheRoot) {
    courseName_ = ListPath("mine.cwf");
    WriteSampleList(courseName_);
    Make();
    Select(tree_->RootItem());
    dialogs_.QueueAnswer(IDYES);
    tree_->OnDeleteCourse();
    ASSERT_TRUE(tree_->RootItem());
    EXPECT_EQ(tree_->RootItem()->text(0), "Course:mine.cwf");
    EXPECT_EQ(tree_->RootItem()->childCount(), 0);
    EXPECT_TRUE(Reload().Items().empty());
    ASSERT_EQ(sent_.size(), 2u);

    // Nothing with a source went: nothing is sent.
    sent_.clear();
    Select(tree_->RootItem());
    nextName_ = "Empty";
    tree_->OnNewDirectory();
    Select(tree_->ItemOf(tree_->List().Items().back()->id));
    dialogs_.QueueAnswer(IDYES);
    tree_->OnDeleteCourse();
    EXPECT_TRUE(sent_.empty());
}

TEST_F(CourseTree, OpeningEachKindOfCourse) {
    testfs::WriteFile(local_, "doc");
    courseName_ = ListPath("mine.cwf");
    WriteSampleList(courseName_);
    Make();

    // A path on the classroom server.
    Select(Item(2));
    tree_->OnOpenCourse();
    ASSERT_EQ(navigated_.size(), 1u);
    EXPECT_EQ(navigated_[0], "http://srv/course/t1/intro.htm");
    EXPECT_EQ(calls_, (std::vector<std::string>{"show page"}));

    // A web site, with the page already shown.
    Select(Item(5));
    tree_->OnOpenCourse();
    EXPECT_EQ(navigated_.back(), "http://srv/welcome.htm");
    EXPECT_EQ(calls_.size(), 1u);

    // A local file is uploaded once and is a web course from then on.
    calls_.clear();
    navigated_.clear();
    Select(Item(4));
    uploadResult_ = "teach\\sheet.kvz";
    tree_->OnOpenCourse();
    EXPECT_EQ(calls_, (std::vector<std::string>{"upload " + local_.string()}));
    ASSERT_EQ(navigated_.size(), 1u);
    EXPECT_EQ(navigated_[0], "http://srv/course/teach/sheet.kvz");
    const CCourseList back = Reload();
    const COURSE_ITEM* r = back.Find(4);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sourceKind, kSourceWebSite);
    EXPECT_EQ(r->Source(), "http://srv/course/teach/sheet.kvz");
}

TEST_F(CourseTree, OpeningIsRefusedOrDoesNothingWhereItShould) {
    courseName_ = ListPath("mine.cwf");
    WriteSampleList(courseName_);
    Make();

    // The local file is missing.
    Select(Item(4));
    tree_->OnOpenCourse();
    ASSERT_EQ(dialogs_.MessageBoxes().size(), 1u);
    EXPECT_EQ(dialogs_.MessageBoxes()[0].caption, "Error");
    EXPECT_TRUE(dialogs_.MessageBoxes()[0].text.contains(QString::fromStdString(local_.string())));

    // An upload that fails leaves the course as it was.
    testfs::WriteFile(local_, "doc");
    uploadResult_.reset();
    tree_->OnOpenCourse();
    EXPECT_EQ(Reload().Find(4)->sourceKind, kSourceLocalFile);
    EXPECT_TRUE(navigated_.empty());

    // While an upload runs, nothing opens.
    uploadRunning_ = true;
    calls_.clear();
    tree_->OnOpenCourse();
    EXPECT_TRUE(calls_.empty());
    uploadRunning_ = false;

    // A student in admin mode.
    settings_.inCharge = false;
    settings_.adminMode = true;
    Select(Item(5));
    tree_->OnOpenCourse();
    EXPECT_TRUE(navigated_.empty());
    EXPECT_EQ(MessageTexts().back(), "You can't use this function on the adminmode!");
    settings_.adminMode = false;

    // Directories and the root open nothing.
    Select(Item(1));
    tree_->OnOpenCourse();
    Select(tree_->RootItem());
    tree_->OnOpenCourse();
    EXPECT_TRUE(navigated_.empty());
}

TEST_F(CourseTree, CourseRecordingsArePlayedAndWhiteboardsDoNothing) {
    const fs::path recording = dir_.Path() / "lesson.KVC";
    const fs::path board = dir_.Path() / "b.gwb";
    testfs::WriteFile(recording, "r");
    testfs::WriteFile(board, "b");
    Make();
    Select(tree_->RootItem());
    nextCourse_ = CourseFields{kSourceLocalFile, "Lesson", recording.string()};
    tree_->OnNewCourse();
    nextCourse_ = CourseFields{kSourceWhiteboard, "Board", board.string()};
    tree_->OnNewCourse();

    Select(tree_->RootItem()->child(0));
    tree_->OnOpenCourse();
    EXPECT_EQ(calls_, (std::vector<std::string>{"stop playback", "play " + recording.string()}));
    calls_.clear();
    Select(tree_->RootItem()->child(1));
    tree_->OnOpenCourse();
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(navigated_.empty());
}

TEST_F(CourseTree, NewListCancelledStartsTheUntitledOneAndIdsContinue) {
    courseName_ = ListPath("mine.cwf");
    WriteSampleList(courseName_);
    testfs::WriteFile(ListPath("untiled.cwf"), "old contents");
    Make();
    const DWORD next = tree_->List().PeekNextId();
    tree_->OnNewCourseList();  // the save dialog is cancelled (unscripted)
    EXPECT_EQ(courseName_, tree_->UntitledListPath());
    EXPECT_EQ(tree_->RootItem()->text(0), "Course:untiled.cwf");
    EXPECT_EQ(fs::file_size(tree_->UntitledListPath()), 12u);
    EXPECT_EQ(tree_->List().PeekNextId(), next);
    // The list that was shown is untouched on disk.
    CCourseList old;
    ASSERT_TRUE(old.Load(ListPath("mine.cwf")));
    EXPECT_EQ(old.Items().size(), 5u);
}

TEST_F(CourseTree, LoadAndSaveAsSwitchTheListFile) {
    WriteSampleList(ListPath("other.cwf"));
    Make();
    dialogs_.QueueFiles({QString::fromStdString(ListPath("other.cwf"))});
    tree_->OnLoadCourseList();
    EXPECT_EQ(courseName_, ListPath("other.cwf"));
    EXPECT_EQ(tree_->RootItem()->childCount(), 2);
    ASSERT_EQ(dialogs_.FileDialogs().size(), 1u);
    EXPECT_EQ(dialogs_.FileDialogs()[0].request.filter, "Course files (*.cwf)|*.cwf||");

    dialogs_.QueueFiles({QString::fromStdString(ListPath("copy.cwf"))});
    tree_->OnSaveCourseListAs();
    EXPECT_EQ(courseName_, ListPath("copy.cwf"));
    EXPECT_EQ(tree_->RootItem()->text(0), "Course:copy.cwf");
    CCourseList copy;
    ASSERT_TRUE(copy.Load(ListPath("copy.cwf")));
    EXPECT_EQ(copy.Items().size(), 5u);

    // Cancelled load and save change nothing.
    tree_->OnLoadCourseList();
    tree_->OnSaveCourseListAs();
    EXPECT_EQ(courseName_, ListPath("copy.cwf"));
}

TEST_F(CourseTree, SearchStepsThroughEveryMatchOnceThenStartsOver) {
    courseName_ = ListPath("mine.cwf");
    WriteSampleList(courseName_);
    Make();
    // "e" is in Chapter One, Welcome, Intro page, Exercises and Sheet; the order is the item,
    // its following siblings with what lies below them, then its children.
    std::vector<QString> found;
    while (tree_->FindNext("E")) {
        found.push_back(tree_->currentItem()->text(0));
        ASSERT_LE(found.size(), 10u);
    }
    EXPECT_EQ(found,
              (std::vector<QString>{"Chapter One", "Welcome", "Intro page", "Exercises", "Sheet"}));
    EXPECT_FALSE(tree_->IsSearching());
    EXPECT_EQ(MessageTexts().back(), "Finished the searching!");

    // F3 continues a running search, and does nothing without one.
    ASSERT_TRUE(tree_->FindNext("sheet"));
    QKeyEvent f3(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
    QApplication::sendEvent(tree_.get(), &f3);
    EXPECT_FALSE(tree_->IsSearching());  // no second "sheet": finished
    const std::size_t boxes = dialogs_.MessageBoxes().size();
    QApplication::sendEvent(tree_.get(), &f3);
    EXPECT_EQ(dialogs_.MessageBoxes().size(), boxes);

    // The root never matches a text.
    EXPECT_FALSE(tree_->FindNext("Course"));
}

TEST_F(CourseTree, MenuEnablesByTheSelectedItem) {
    courseName_ = ListPath("mine.cwf");
    WriteSampleList(courseName_);
    Make();
    auto enabled = [&](int id) {
        for (const auto& e : tree_->MenuEntries())
            if (e.id == id) return e.enabled;
        ADD_FAILURE() << id;
        return false;
    };
    Select(tree_->RootItem());
    EXPECT_FALSE(enabled(kCmdOpenCourse));
    EXPECT_TRUE(enabled(kCmdNewCourse));
    EXPECT_TRUE(enabled(kCmdNewDirectory));
    EXPECT_FALSE(enabled(kCmdEditCourse));
    EXPECT_TRUE(enabled(kCmdDeleteCourse));
    Select(Item(1));
    EXPECT_FALSE(enabled(kCmdOpenCourse));
    EXPECT_TRUE(enabled(kCmdNewCourse));
    EXPECT_TRUE(enabled(kCmdEditCourse));
    Select(Item(5));
    EXPECT_TRUE(enabled(kCmdOpenCourse));
    EXPECT_FALSE(enabled(kCmdNewCourse));
    EXPECT_FALSE(enabled(kCmdNewDirectory));
    EXPECT_TRUE(enabled(kCmdEditCourse));
    EXPECT_EQ(tree_->MenuEntries().size(), 9u);

    tree_->RunCommand(kCmdFindCourse);
    EXPECT_EQ(calls_, (std::vector<std::string>{"find dialog"}));
}

TEST_F(CourseTree, DamagedListWithACycleStillShows) {
    CCourseList list;
    for (int i = 0; i < 9; ++i)
        list.NextId();
    list.Append(Record(1, 1, 0, "top"));
    list.Append(Record(2, 1, 3, "loop a"));
    list.Append(Record(3, 1, 2, "loop b"));
    list.Append(Record(4, 1, 4, "self"));
    list.Append(Record(5, 2, 1, "course", "http://h/"));
    list.Append(Record(5, 2, 1, "duplicate id", "http://h/"));
    courseName_ = ListPath("cycle.cwf");
    ASSERT_TRUE(list.Save(courseName_));
    Make();
    ASSERT_EQ(tree_->RootItem()->childCount(), 1);
    EXPECT_EQ(tree_->RootItem()->child(0)->childCount(), 2);
}

}  // namespace
