// The main view of the classroom window: the skinned tool bar across the top and, under it,
// one of three teaching pages stacked in the same place: the courseware page (a container
// that holds the browser pane), the screen page (the window showing a broadcast screen) and
// the whiteboard page (page tabs "1" … "24" along the bottom over the whiteboard, with the
// whiteboard's tool strip under them). The pages themselves are built by their subsystems and
// handed in; the view lays them out, switches them and routes a few commands and keys.
//
// User-interface thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "panes/PaneCommands.h"

class CSysParam;
class CToolBarView;
class QKeyEvent;
class QScrollBar;
class QTabBar;

class CSheetHostWnd : public QWidget {
    Q_OBJECT
  public:
    explicit CSheetHostWnd(QWidget* parent = nullptr) : QWidget(parent) {}
    // The hosted window; it is made a child and kept one scroll bar taller than the host, so
    // its own horizontal bar lies below the visible area.
    void SetChild(QWidget* child);
    QWidget* Child() const { return child_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QPointer<QWidget> child_;
};

class CKelvandriumView : public QWidget {
    Q_OBJECT
  public:
    enum Page { kPageWhiteboard = 0, kPageCourseware = 1, kPageScreen = 2 };
    static constexpr int kPageTabCount = 24;
    static constexpr int kPageTabsId = 476;
    static constexpr int kSheetHostId = 108;

    explicit CKelvandriumView(CSysParam& param, QWidget* parent = nullptr);
    ~CKelvandriumView() override;

    // ---- wiring ----
    void SetCommandSink(CommandSink sink);
    // The pages; each becomes a child of the view (the browser a child of its container).
    void SetCoursewarePane(QWidget* browser);
    void SetScreenWindow(QWidget* screen);
    void SetWhiteboard(QWidget* whiteboard, QWidget* toolStrip);
    // The whiteboard's tool strip (shown with the whiteboard page only); null before it is set.
    QWidget* ToolStrip() const { return strip_; }
    // Commands the view hands on to the whiteboard (refresh, refresh all, paste).
    void SetWhiteboardCommand(std::function<void(UINT id)> send) {
        whiteboardCmd_ = std::move(send);
    }
    // The page tab chosen by the user (0-based), for the whiteboard.
    void SetTabChanged(std::function<void(int tab)> changed) { tabChanged_ = std::move(changed); }
    // While the screen window controls a member (controlling()), every key pressed or released
    // in the view or one of its children goes to send() once and no further; Alt+F4 is never
    // sent and keeps its ordinary handling.
    void SetRemoteInput(std::function<void(const QKeyEvent&)> send,
                        std::function<bool()> controlling);
    // The screen window enters and leaves full view with the view (F2, Esc, the button).
    void SetScreenFullView(std::function<void(bool full)> follow) {
        screenFullView_ = std::move(follow);
    }

    // ---- the frame's page switch and the view's state ----
    void ShowPage(Page page);
    Page CurrentPage() const { return page_; }
    bool IsPageShown(Page page) const;
    void SetFullView(bool full);
    bool IsFullView() const { return fullView_; }
    BOOL SavedToolBarFlag() const { return savedToolBarFlag_; }
    // The view's own commands: refresh asks first; paste goes straight on. True when handled.
    bool OnCommand(UINT id);
    void OnOptionChanged() {}

    CToolBarView* ToolBar() const { return toolBar_; }
    QWidget* CoursewareContainer() const { return container_; }
    QTabBar* PageTabs() const { return tabs_; }
    // The horizontal scroll bar beside the tabs; it drives the whiteboard's own, which lies
    // out of sight below the sheet host.
    QScrollBar* PageScrollBar() const { return hbar_; }
    CSheetHostWnd* SheetHost() const { return sheetHost_; }
    QWidget* ScreenWindow() const { return screen_; }
    // Whether a tab selection is passed to the whiteboard (the whiteboard locks it while it
    // selects a page itself).
    void LockTabNotification(bool locked) { tabLock_ += locked ? 1 : -1; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Layout();
    void WatchTree(QWidget* root);

    CSysParam& param_;
    CToolBarView* toolBar_ = nullptr;
    QWidget* container_ = nullptr;
    QPointer<QWidget> browser_;
    QPointer<QWidget> screen_;
    QPointer<QWidget> whiteboard_;
    QPointer<QWidget> strip_;
    CSheetHostWnd* sheetHost_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    Page page_ = kPageWhiteboard;
    bool fullView_ = false;
    BOOL rowHiddenBeforeFull_ = FALSE;
    BOOL savedToolBarFlag_ = FALSE;
    int tabLock_ = 0;
    std::function<void(UINT)> whiteboardCmd_;
    std::function<void(int)> tabChanged_;
    std::function<void(const QKeyEvent&)> remoteInput_;
    std::function<bool()> controlling_;
    std::function<void(bool)> screenFullView_;
    // Set while a key press is handed to the whiteboard: that copy is the whiteboard's alone.
    bool forwardingKey_ = false;
};
