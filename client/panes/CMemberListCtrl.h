// The member list of the seat pane: "All member" in row 0, then every member of the
// classroom's user list with its role icon and status icons (screen cast, speaking, hand up,
// video), my own row highlighted, a context menu by my role and the selection.
//
// Rows borrow the records of the user list (CUserList owns them): the frame removes a
// member's row (RemoveMember, ClearMembers or Rebuild) before the user list frees the record.
// Everything runs on the user-interface thread, which changes the user list and may read it
// without its lock.
#pragma once

#include <QListWidget>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/BaseTypes.h"
#include "panes/MemberMenu.h"
#include "panes/PaneCommands.h"
#include "shell/CImageList.h"

class CSkinFormView;
class CSysParam;
class CUserList;
class QHeaderView;
class QMenu;
class QResizeEvent;
struct USER_RECORD;

class CMemberListCtrl : public QListWidget {
    Q_OBJECT
  public:
    static constexpr int kReportNameWidth = 76;    // column "Student"
    static constexpr int kReportStatusWidth = 64;  // column "Status"
    static constexpr int kSmallIcon = 16;
    static constexpr int kLargeIcon = 32;
    static constexpr int kStatusSlot = 16;
    static constexpr int kRecordRole = Qt::UserRole + 1;
    // Status icons by index in the status list.
    enum StatusIcon {
        kIconScreenCast = 0,
        kIconSpeaking = 1,
        kIconHandUp = 2,
        kIconVideo = 3,
        kIconViewed = 4
    };
    // A status icon drawn in a slot of the status column.
    struct SlotIcon {
        int slot;
        int icon;
        bool operator==(const SlotIcon&) const = default;
    };

    CMemberListCtrl(CSysParam& param, CUserList& users, QWidget* parent = nullptr);
    ~CMemberListCtrl() override;

    // ---- wiring ----
    void SetCommandSink(CommandSink sink) { sink_ = std::move(sink); }
    // Whether a command of the menu is enabled and ticked now (the frame's command states);
    // without it every item is enabled and only the menu's own marks are shown.
    void SetCommandState(std::function<bool(UINT id)> enabled,
                         std::function<bool(UINT id)> ticked) {
        enabled_ = std::move(enabled);
        ticked_ = std::move(ticked);
    }
    // The pane whose cold picture shows behind the list.
    void SetSkinPane(CSkinFormView* pane) { pane_ = pane; }

    // ---- the frame's calls ----
    void Rebuild();
    void AddMember(USER_RECORD* record);
    // The row index removed, -1 when the record had none.
    int RemoveMember(const USER_RECORD* record);
    void ClearMembers();
    void UpdateMembers(const std::vector<USER_RECORD*>& records);
    BOOL IsAllMembersSelected() const;
    std::vector<USER_RECORD*> GetSelectedMembers() const;
    std::vector<DWORD> GetSelectedIds() const;
    std::vector<USER_RECORD*> GetAllMembers() const;
    std::vector<DWORD> GetAllMemberIds() const;
    void SortByName();
    // Sorts by a column's text ("All member", the teacher and I stay on top), alternately
    // ascending and descending per column; a click on the column header does the same.
    void SortByColumn(int column);
    // The column header shown over the report view ("Student", "Status").
    QHeaderView* ColumnHeader() const { return header_; }
    void SetIconView();
    void SetReportView();
    bool IsReportView() const { return reportView_; }
    void ChooseBackgroundColor();

    // ---- what a row shows ----
    USER_RECORD* RecordAt(int row) const;
    int RowOf(const USER_RECORD* record) const;
    // Row icon: large picture 0 in icon view; in report view 1 teacher, 3 in-charge, 2 others.
    static int RowIconFor(const USER_RECORD& record, bool reportView);
    static std::vector<SlotIcon> StatusIconsFor(const USER_RECORD& record, bool viewedHere);
    std::vector<SlotIcon> StatusIconsOfRow(int row) const;
    int RowIconOfRow(int row) const;

    // The menu a right click would show now, as a model and as a menu whose items hand their
    // command to the sink.
    MemberMenu ContextMenuModel() const;
    std::unique_ptr<QMenu> BuildContextMenu();

    const CImageList& StatusImages() const { return status_; }
    const CImageList& SmallImages() const { return small_; }
    const CImageList& LargeImages() const { return large_; }

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    class Delegate;
    friend class Delegate;

    void LoadImageLists();
    void CopyRoleRecord(const USER_RECORD& record);
    void AppendRow(USER_RECORD* record);
    void InsertRow(int row, USER_RECORD* record);
    void RefreshRow(int row);
    void Post(UINT id);
    void PlaceHeader();

    CSysParam& param_;
    CUserList& users_;
    CommandSink sink_;
    std::function<bool(UINT)> enabled_;
    std::function<bool(UINT)> ticked_;
    CSkinFormView* pane_ = nullptr;
    CImageList large_, small_, status_;
    bool reportView_ = true;
    QHeaderView* header_ = nullptr;
    int sortColumn_ = -1;
    std::array<bool, 3> ascending_{true, true, true};
};
