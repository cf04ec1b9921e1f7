// The window in which a member sees and edits the whiteboard: a scrolling 1200 × 1700 page
// that turns mouse input into model calls when this member may draw, paints the model's page
// image, pastes from the clipboard, runs the page commands and announces them to the class,
// and opens whiteboard and picture files.
//
// Seams to the rest of the program (the whiteboard knows no protocol or socket):
// - the record sender gets every record this member produces, with toNetwork telling whether
//   the class should receive it (background pictures are only recorded); the owner relays it
//   to the classroom as peer command 1;
// - the record tap gets every record as well (for "EWBR" records of a course recording);
// - the rights provider answers who may draw and who is in charge (any thread);
// - the page request handler turns the main view's page tabs when a received record shows
//   another page;
// - the package-name sender sends the printed-page package name to a member who joined late.
// Received records arrive through OnGraphData on any thread. There they are only checked and
// copied into a queue bounded in bytes; the window's own thread applies them in batches (one
// taking of the model lock and one repaint of the area they touched per batch, a few
// milliseconds at a time so that the rest of the program keeps its turn). A receive thread
// therefore never waits for the model or the interface. Records that find the queue full, or
// the board full, are lost: the loss handler hears of it once per stretch of losses. Records
// that never arrived (a sender's object numbers skipped, RecordGaps.h) are told to the gap
// handler, at most once every kGapTellMs.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WindowMessages.h"
#include "shell/CScrollWndEx.h"
#include "whiteboard/CGraphManager.h"
#include "whiteboard/RecordGaps.h"
#include "whiteboard/WhiteboardSettings.h"

class CWhiteBoardToolDlg;
class QMenu;

// Commands of the whiteboard (the ids of the program's menus and tool bars).
inline constexpr UINT ID_WB_OBJECT = 3000;
inline constexpr UINT ID_WB_STYLE_CHANGED = 3102;
inline constexpr UINT ID_WB_REFRESH = 3103;
inline constexpr UINT ID_WB_FONT = 3104;
inline constexpr UINT ID_WB_PASTE = 32835;
inline constexpr UINT ID_WB_OPEN = 32843;
inline constexpr UINT ID_WB_REFRESH_ALL = 32908;
// wParam = page: show that page (sent to the window for the main view's page tabs).
inline constexpr UINT WM_WB_PAGE_REQUEST = WM_USER + 112;

class CWhiteBoardWnd : public CScrollWndEx, public MessageTarget {
    Q_OBJECT

  public:
    using RecordSender = std::function<void(const BYTE* record, int length, bool toNetwork)>;
    using RecordTap = std::function<void(const BYTE* record, int length)>;
    using RightsProvider = std::function<WhiteboardRights()>;
    using PageRequestHandler = std::function<void(DWORD page)>;
    // (member id, body after the relay header): relay to that member alone with inner word
    // kPackageNameCommandWord over the main server link.
    using PackageNameSender = std::function<void(DWORD userId, const std::vector<BYTE>& body)>;
    // Commands of the context menu ("Paste", "Open"); by default the window runs them.
    using MenuCommandHandler = std::function<void(UINT command)>;
    // Received records were lost (interface thread): lost is how many so far in this stretch.
    using LossHandler = std::function<void(int lost)>;
    // Drawings of other members never arrived (interface thread): missing is how many were
    // found since the last time it was told.
    using GapHandler = std::function<void(int missing)>;
    static constexpr int kGapTellMs = 10000;

    // Bytes of received records that may wait to be applied: far beyond what the fastest
    // drawer sends in the time a slow receiver needs to catch up.
    static constexpr std::size_t kDefaultQueueBytes = 128u * 1024 * 1024;
    // Time the window's thread gives to applying records before it lets other work run.
    static constexpr int kApplySliceMs = 10;

    // The main view's page tabs, labelled "1" to "24": tab i shows page i. Pages beyond them
    // exist too (a received record may name one); the tabs then stay as they are.
    static constexpr int kPageTabs = 24;
    static constexpr int kScrollWidth = CGraphManager::kPageWidth;
    static constexpr int kScrollHeight = CGraphManager::kPageHeight;
    // Picture files larger than this (bytes of pixels) are not opened.
    static constexpr qint64 kMaxPictureFileBytes = 64LL * 1024 * 1024;
    static constexpr int kMaxPictureSide = 8000;
    // File-open choices of the whiteboard's "Open".
    static constexpr char kOpenFilter[] =
        "Plotvane(*.kgp)|*.kgp|BmpFiles(*.bmp;*.jpg;*.gif)|*.bmp;*.jpg;*.gif|All Files(*.*)|*.*||";

    explicit CWhiteBoardWnd(const WhiteboardSettings& settings, QWidget* parent = nullptr);
    ~CWhiteBoardWnd() override;

    // Makes the window a child of parent (the main view) in rect with the page's scroll sizes.
    BOOL CreateBoard(QWidget* parent, const QRect& rect, bool visible);

    CGraphManager& Model() { return *model_; }
    const WhiteboardSettings& Settings() const { return settings_; }

    void SetRecordSender(RecordSender sender);
    void SetRecordTap(RecordTap tap);
    void SetRights(const WhiteboardRights& rights);
    void SetRightsProvider(RightsProvider provider);
    void SetPageRequestHandler(PageRequestHandler handler) { pageRequest_ = std::move(handler); }
    void SetPackageNameSender(PackageNameSender sender) { packageSender_ = std::move(sender); }
    void SetMenuCommandHandler(MenuCommandHandler handler) { menuHandler_ = std::move(handler); }
    void SetLossHandler(LossHandler handler) { lossHandler_ = std::move(handler); }
    void SetGapHandler(GapHandler handler) { gapHandler_ = std::move(handler); }
    void SetQueueLimit(std::size_t bytes);
    // Applies every record that waits (interface thread).
    void ApplyPending();
    // Records received and not yet applied.
    std::size_t PendingRecords() const;
    // Paste settings of the per-user file.
    void SetPasteSettings(bool limit, bool scale, QSize size);
    void SetPrintRate(DWORD rate) { settings_.printRate = rate; }

    WhiteboardRights Rights() const;
    bool CanDraw() const { return CanDrawOnWhiteboard(Rights()); }

    // Hands a record to the sender (and the recording tap).
    void SendGraphRecord(const BYTE* record, int length, BOOL toNetwork);
    // A record received from senderId (0: replayed from a recording on this computer). Any
    // thread.
    void OnGraphData(const BYTE* record, int length, DWORD senderId);

    // Shows or hides the window and its tool bar.
    void ShowBoard(bool show);
    void GotoPage(DWORD page);
    DWORD GetPage() const { return model_->GetPage(); }
    // When in charge: the turn-page record of the page shown, so that the class follows.
    void SendPageChange();
    // The main view's page tab was picked: turn, and lead the class when in charge.
    void OnPageTabSelected(DWORD page);
    void ClearPage();
    void ClearAll();
    void RemoveBackPictures();
    void RedrawAll();
    // The page colour changed ([Format] WBColor): every image is made again.
    void SetBoardColour(COLORREF colour);
    // Abandons a gesture (the window lost the mouse, or is hidden during one).
    void CancelGesture();
    // Losing the right ends a gesture in progress at the cursor position.
    void EnableDrawing(BOOL allowed);
    void Paste();
    BOOL OpenGraphFile(const QString& path);
    BOOL LoadPicture(const QString& path, int page, BOOL background);
    // By extension: .kgp a whiteboard file, .bmp/.jpg/.gif a picture (case ignored). FALSE for
    // other extensions and failures.
    BOOL OpenFile(const QString& path);
    // The "Open" command: asks for a file (dialog service) and opens it; "Failed to open the
    // file!" when it cannot.
    void OnFileOpen();
    // The printed-page package name, given to members who join later.
    void SetText(const std::string& name) { packageName_ = name; }
    const std::string& GetText() const { return packageName_; }
    void SendText(DWORD userId);

    // Command handling (WM_COMMAND ids above).
    void OnCommand(UINT id);
    // The context menu as it would pop up (Paste greyed without clipboard content).
    std::unique_ptr<QMenu> BuildContextMenu();

    QPoint PastePoint() const { return pastePoint_; }
    // Makes the tool bar as a child of parent (the main view), once; later calls return it.
    CWhiteBoardToolDlg* CreateToolBar(QWidget* parent);
    CWhiteBoardToolDlg* ToolBar() const;

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // A painter that carries the window's page mapping (for the model's mouse operations).
    struct MappedPainter;

  protected:
    void OnDraw(QPainter* dc) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The window holding the board: a modal dialog that blocks it takes the mouse from a
    // gesture in progress, which is then cancelled.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void UpdateCursor(QPoint page);
    QPointer<QWidget> watchedWindow_;
    void QueueRepaint();
    // Applies queued records for one slice (all of them when all is set) and repaints what
    // they changed; asks for another slice when some remain.
    void ApplyQueued(bool all);
    // Takes awaited drawings whose time is up for missing, and tells the gap handler.
    void TellGaps();
    // Repaints the part of the page the model changed.
    void RepaintChanged();

    WhiteboardSettings settings_;
    std::unique_ptr<CGraphManager> model_;
    QPoint pastePoint_{0, 0};
    std::string packageName_;
    RecordSender sender_;
    RecordTap tap_;
    mutable std::mutex rightsLock_;
    WhiteboardRights rights_;
    RightsProvider rightsProvider_;
    PageRequestHandler pageRequest_;
    PackageNameSender packageSender_;
    MenuCommandHandler menuHandler_;
    QPointer<CWhiteBoardToolDlg> toolBar_;
    std::atomic<bool> repaintQueued_{false};
    LossHandler lossHandler_;

    mutable std::mutex queueLock_;
    std::deque<ReceivedGraphRecord> queue_;
    std::size_t queuedBytes_ = 0;
    std::size_t queueLimit_ = kDefaultQueueBytes;
    // Records lost in this stretch, and whether it has been told.
    int lost_ = 0;
    bool lossTold_ = false;
    // Drawings of other members awaited, and those found missing and not yet told.
    RecordGapTracker gaps_;
    int missing_ = 0;
    std::uint32_t gapToldMs_ = 0;
    bool gapTold_ = false;
    GapHandler gapHandler_;
    QTimer gapTimer_;
    // After a paint, what objects keep of their drawings is made a few at a time while the
    // event loop is idle, so that later redraws of the page use it.
    QTimer keepTimer_;
    static constexpr int kKeptPerIdleStep = 64;
    std::atomic<bool> applyQueued_{false};
};
