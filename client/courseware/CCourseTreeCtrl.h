// The course tree of the left pane's "Course" tab: the course list under a root item, the
// commands of its context menu (new, load and save list files; new, edit and delete directories
// and courses; open and find courses) and the search that the find dialog drives.
//
// Every change is saved to the list's file at once; New and Load replace the list whole.
// Opening a course navigates the courseware pane, plays a course recording, or uploads a local
// file first and turns it into a web course. What this needs of the rest of the program (the
// course and directory dialogs, the pane, the player, the upload, the main link) comes through
// CourseTreeServices. Everything runs on the user-interface thread.
#pragma once

#include <QPixmap>
#include <QTreeWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "courseware/CCourseList.h"

// Menu command ids of the context menu.
inline constexpr int kCmdNewCourseList = 32807;
inline constexpr int kCmdLoadCourseList = 32806;
inline constexpr int kCmdSaveCourseListAs = 32808;
inline constexpr int kCmdOpenCourse = 33117;
inline constexpr int kCmdFindCourse = 32830;
inline constexpr int kCmdNewCourse = 33114;
inline constexpr int kCmdNewDirectory = 33113;
inline constexpr int kCmdEditCourse = 33116;
inline constexpr int kCmdDeleteCourse = 33115;

// A name of this many bytes or more is cut to kCourseNameCut bytes.
inline constexpr std::size_t kCourseNameCutFrom = 32;
inline constexpr std::size_t kCourseNameCut = 30;

struct CourseTreeSettings {
    std::string coursewareDir;  // folder of the course list files ("default.cwf")
    std::string courseUrl;      // the server's course folder address
    std::string server;         // the server's host name
    bool adminMode = false;
    bool inCharge = false;
    DWORD myId = 0;
    std::string receiveDir;  // received-files folder: local copies of courses
};

// What the course dialog edits.
struct CourseFields {
    DWORD sourceKind = kSourceWebSite;
    std::string name;
    std::string source;
};

struct CourseTreeServices {
    std::function<CourseTreeSettings()> settings;
    // The per-user course list path (CourseName), read and written.
    std::function<std::string()> courseName;
    std::function<void(const std::string&)> setCourseName;
    // The directory dialog: the name entered, nullopt on Cancel.
    std::function<std::optional<std::string>(const std::string& name)> askDirectoryName;
    // The course dialog: true on OK with fields changed (it has trimmed the name and refused
    // an empty one).
    std::function<bool(CourseFields& fields)> editCourse;
    // The courseware pane.
    std::function<void(const QString& url)> navigate;
    std::function<bool()> isCoursewarePageVisible;
    std::function<void()> showCoursewarePage;  // command 32777
    // The course player.
    std::function<void()> stopPlayback;  // command 32812
    std::function<void(const std::string& path)> playCourseFile;
    // The upload (send-file dialog in course mode): running now; run one for path and give
    // the server's file name on success, nullopt otherwise.
    std::function<bool()> isUploadRunning;
    std::function<std::optional<std::string>(const std::string& path)> uploadCourse;
    std::function<void()> openFindDialog;  // command 32861
    // Sends one message on the main link.
    std::function<int(const std::vector<BYTE>& message)> send;
};

class CCourseTreeCtrl : public QTreeWidget {
  public:
    explicit CCourseTreeCtrl(CourseTreeServices services, QWidget* parent = nullptr);
    ~CCourseTreeCtrl() override;

    // Loads the list named by the course name (or the default list) and fills the tree.
    void OnCreate();

    void OnNewCourseList();
    void OnLoadCourseList();
    void OnSaveCourseListAs();
    void OnNewDirectory();
    void OnNewCourse();
    void OnEditCourse();
    void OnDeleteCourse();
    void OnOpenCourse();
    void OnFindCourse();
    // Finds and selects the next course or directory whose name contains text (case ignored);
    // after the last match a message ends the search and the next call starts over.
    BOOL FindNext(const QString& text);
    // Inserts, in list order, an item for every record with parentId under parent, each
    // followed by its own children.
    void InsertChildren(DWORD parentId, QTreeWidgetItem* parent);

    // The context menu's commands for the selected item, with their enabled states (for the
    // menu and for tests).
    struct MenuEntry {
        int id;
        const char* text;
        bool enabled;
    };
    std::vector<MenuEntry> MenuEntries() const;
    void RunCommand(int id);

    // The pane's skin picture behind the tree, drawn under the items; null: plain background.
    void SetBackground(const QPixmap& picture, QPoint offsetInPicture);

    QTreeWidgetItem* RootItem() const { return root_; }
    // The record of an item; null for the root.
    COURSE_ITEM* RecordOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* ItemOf(DWORD id) const;
    CCourseList& List() { return m_List; }
    bool IsSearching() const { return m_bSearching; }
    // The default list file and the file a cancelled New starts.
    std::string DefaultListPath() const;
    std::string UntitledListPath() const;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    CourseTreeSettings Settings() const;
    std::string CourseName() const;
    void SetCourseName(const std::string& path);
    QTreeWidgetItem* InsertRoot(const QString& text);
    QString RootText() const;
    QTreeWidgetItem* MakeItem(const COURSE_ITEM& record, QTreeWidgetItem* parent);
    void SetItemLook(QTreeWidgetItem* item, const COURSE_ITEM& record);
    void FreeAllRecords(std::vector<std::string>* sources);
    QString AskListFile(bool save);
    bool Visit(QTreeWidgetItem* item, const QString& lowerText);
    void SendDeleteNotice(const std::vector<std::string>& sources);

    CourseTreeServices services_;
    CCourseList m_List;
    QTreeWidgetItem* root_ = nullptr;
    QString m_strFindText;
    bool m_bSearching = false;
    std::vector<QTreeWidgetItem*> m_Found;
    QPixmap background_;
    QPoint backgroundOffset_;
};

// Trims blanks at both ends and cuts a name of 32 bytes or more to its first 30 (at a character
// boundary).
std::string CutCourseName(std::string_view name);
