#include "app/FrameWhiteboardPart.h"

#include <QMetaObject>
#include <QTabBar>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/ClientApp.h"
#include "app/FrameWhiteboardSession.h"
#include "app/PeerCommandDispatcher.h"
#include "config/CSysParam.h"
#include "net/ClassEventSink.h"
#include "panes/CKelvandriumView.h"
#include "protocol/ServerMessages.h"
#include "shell/CommandStates.h"
#include "shell/LangString.h"
#include "whiteboard/CWhiteBoardToolDlg.h"
#include "whiteboard/CWhiteBoardWnd.h"
#include "whiteboard/GraphRecord.h"

namespace {

constexpr DWORD kRecordTag = PeerCommandDispatcher::Tag("EWBR");
// Shown in the class events when received drawings could not all be kept.
constexpr char kLostDrawingsText[] =
    "Whiteboard drawings of the class were lost: this computer could not keep up.";
constexpr char kMissingDrawingsText[] =
    "Whiteboard drawings of the class did not arrive: this board is incomplete.";

WhiteboardRights ToBoardRights(const BoardRights& r) {
    WhiteboardRights w;
    w.inClassroom = r.inClassroom;
    w.inCharge = r.inCharge;
    w.memberFlags = r.memberFlags;
    w.adminMode = r.adminMode;
    w.role = r.role;
    return w;
}

bool IsBoardCommand(int id) {
    switch (id) {
        case ID_WB_REFRESH:
        case ID_WB_REFRESH_ALL:
        case ID_WB_PASTE:
        case ID_WB_OPEN:
            return true;
        default:
            return false;
    }
}

}  // namespace

FrameWhiteboardPart::FrameWhiteboardPart(CMainFrame& frame)
    : frame_(frame), session_(std::make_unique<FrameWhiteboardSession>(frame.Context())) {}

FrameWhiteboardPart::~FrameWhiteboardPart() {
    // The frame's dispatcher, class control and view outlive this part, the window as well
    // (the view owns it): nothing may call back into the part once it is gone.
    frame_.Dispatcher().SetHandler(kPeerBoardRecord, {});
    board_ = nullptr;
    ClassSeams& seams = frame_.Control().Seams();
    seams.enableDrawing = {};
    seams.clearWhiteboard = {};
    seams.whiteboardVisible = {};
    if (CKelvandriumView* view = frame_.MainView()) {
        view->SetTabChanged({});
        view->SetWhiteboardCommand({});
    }
    if (window_) {
        window_->SetRecordSender({});
        window_->SetRecordTap({});
        window_->SetRights(ToBoardRights(session_->Rights()));
        window_->SetRightsProvider({});
        window_->SetPageRequestHandler({});
        window_->SetPackageNameSender({});
        window_->SetMenuCommandHandler({});
        window_->SetLossHandler({});
        window_->SetGapHandler({});
        if (CWhiteBoardToolDlg* strip = window_->ToolBar()) strip->SetCommandForwarder({});
    }
}

CWhiteBoardWnd* FrameWhiteboardPart::Window() const {
    return window_.data();
}

void FrameWhiteboardPart::OnCreate() {
    CKelvandriumView* view = frame_.MainView();
    if (!view) return;
    session_->Refresh();
    const BoardConfig config = session_->ReadConfig();
    WhiteboardSettings settings;
    settings.graph.receiveDir = config.receiveDir;
    settings.graph.imageQuality = config.imageQuality;
    settings.graph.wbColor = config.wbColor;
    settings.ownUserId = config.ownUserId;
    settings.pasteBmpLimit = config.pasteBmpLimit;
    settings.pasteBmpScale = config.pasteBmpScale;
    settings.pasteBmpSize = QSize(config.pasteWidth, config.pasteHeight);
    settings.printRate = config.printRate;
    settings.autoHideTools = config.autoHideTools;

    auto* window = new CWhiteBoardWnd(settings);
    window_ = window;
    board_ = window;
    window->CreateBoard(view, view->rect(), true);
    view->SetWhiteboard(window, window->CreateToolBar(view));

    // The drawing right is asked for on receive threads as well: they get the copy the
    // interface thread keeps.
    window->SetRightsProvider([this] { return ToBoardRights(session_->Rights()); });
    window->SetRecordSender([this](const BYTE* record, int length, bool toNetwork) {
        if (toNetwork) session_->SendToClass(record, length);
    });
    // Received records are written by the dispatcher; these are this member's own.
    window->SetRecordTap([this](const BYTE* record, int length) {
        if (frame_.Recording()) frame_.WriteRecord(kRecordTag, record, length);
    });
    window->SetPageRequestHandler([this](DWORD page) { OnPageRequest(page); });
    window->SetPackageNameSender([this](DWORD user, const std::vector<BYTE>& body) {
        session_->SendPackageName(user, body);
    });
    // Received drawings that could not be kept are told in the class events: the boards of
    // the class differ from then on.
    window->SetLossHandler([this](int) {
        ClassEventSink* sink = frame_.Control().EventSink();
        if (!sink) return;
        const std::vector<BYTE> event = server_msg::MakeNoticeEvent(frame_.Context().param.m_Me.id,
                                                                    LangString(kLostDrawingsText));
        sink->ShowClassEvent(ClassEventSink::kEventClassNotice, event.data(),
                             static_cast<int>(event.size()));
    });
    // Drawings of others that never arrived (dropped on the way) are told the same way.
    window->SetGapHandler([this](int missing) {
        // Whoever follows the program's reports reads it beside what the board holds.
        if (frame_.Watched())
            frame_.Report(
                QStringLiteral("whiteboard: %1 drawings of the class did not arrive").arg(missing));
        ClassEventSink* sink = frame_.Control().EventSink();
        if (!sink) return;
        const std::vector<BYTE> event = server_msg::MakeNoticeEvent(
            frame_.Context().param.m_Me.id, LangString(kMissingDrawingsText));
        sink->ShowClassEvent(ClassEventSink::kEventClassNotice, event.data(),
                             static_cast<int>(event.size()));
    });
    // "Paste" and "Open" of the context menu go the way of the frame's commands.
    window->SetMenuCommandHandler([this](UINT id) { frame_.OnCommand(static_cast<int>(id)); });

    QPointer<CWhiteBoardWnd> board = window;
    view->SetTabChanged([board](int tab) {
        if (board && tab >= 0) board->OnPageTabSelected(static_cast<DWORD>(tab));
    });
    view->SetWhiteboardCommand([board](UINT id) {
        if (board) board->OnCommand(id);
    });
    if (CWhiteBoardToolDlg* strip = window->ToolBar()) {
        strip->SetCommandForwarder([view, board](UINT id) {
            if (!board || view->OnCommand(id)) return;
            if (id == ID_WB_OPEN)
                board->OnFileOpen();
            else
                board->OnCommand(id);
        });
    }

    frame_.Dispatcher().SetHandler(kPeerBoardRecord, [this](const PeerCommand& c) {
        OnBoardRecord(c.sender, c.senderLeads, c.body, c.length);
    });

    ClassSeams& seams = frame_.Control().Seams();
    seams.enableDrawing = [this](bool allowed) {
        session_->Refresh();
        if (window_) window_->EnableDrawing(allowed ? TRUE : FALSE);
    };
    seams.clearWhiteboard = [this] {
        if (window_) window_->ClearAll();
    };
    seams.whiteboardVisible = [this] {
        CKelvandriumView* v = frame_.MainView();
        return v && v->IsPageShown(CKelvandriumView::kPageWhiteboard);
    };

    // The page buttons change with every page switch; so do the mode buttons with the modes.
    QObject::connect(&frame_.Commands(), &CommandStates::Changed, window, [this](int) {
        session_->Refresh();
        NoteShownPage();
    });
    NoteShownPage();
}

void FrameWhiteboardPart::NoteShownPage() {
    CKelvandriumView* view = frame_.MainView();
    boardShown_ = view && view->IsPageShown(CKelvandriumView::kPageWhiteboard);
}

// Socket thread (or the interface thread for a replay): the window only checks and queues the
// record here; the interface thread applies it.
void FrameWhiteboardPart::OnBoardRecord(DWORD sender, bool senderLeads, const BYTE* body,
                                        int length) {
    CWhiteBoardWnd* window = board_.load();
    if (!window || !body || length <= 0 || closing_) return;
    // One switch queued at a time: a burst of a leader's records asks for it once.
    if (!boardShown_ && senderLeads && !pageSwitchQueued_.exchange(true)) {
        CMainFrame* frame = &frame_;
        std::atomic<bool>* queued = &pageSwitchQueued_;
        QMetaObject::invokeMethod(
            frame,
            [frame, queued] {
                queued->store(false);
                frame->ShowMainPage(kShowWhiteboardPage);
            },
            Qt::QueuedConnection);
    }
    window->OnGraphData(body, length, sender);
}

void FrameWhiteboardPart::OnPageRequest(DWORD page) {
    if (!window_) return;
    CKelvandriumView* view = frame_.MainView();
    if (view && view->PageTabs() && page < static_cast<DWORD>(CWhiteBoardWnd::kPageTabs)) {
        // Selecting the tab here is not a choice of the user: nothing goes back to the class.
        view->LockTabNotification(true);
        view->PageTabs()->setCurrentIndex(static_cast<int>(page));
        view->LockTabNotification(false);
    }
    window_->GotoPage(page);
}

bool FrameWhiteboardPart::OnCommand(int id) {
    if (!IsBoardCommand(id)) return false;
    // Without the drawing right the board's commands do nothing, as on its tool strip.
    if (!window_ || !window_->CanDraw()) return true;
    CKelvandriumView* view = frame_.MainView();
    if (id == ID_WB_OPEN) {
        window_->OnFileOpen();
        return true;
    }
    if (view && view->OnCommand(static_cast<UINT>(id))) return true;
    window_->OnCommand(static_cast<UINT>(id));
    return true;
}

void FrameWhiteboardPart::OnServerEvent(WPARAM wParam, LPARAM lParam) {
    session_->Refresh();
    NoteShownPage();
    // The teacher gives a member who joins late the name of the printed pages.
    if (const DWORD joined = FrameWhiteboardSession::JoinedMember(wParam, lParam))
        if (window_ && session_->IsTeacher()) window_->SendText(joined);
}

void FrameWhiteboardPart::OnClose() {
    closing_ = true;
    if (window_) window_->CancelGesture();
}
