#include "whiteboard/CWhiteBoardWnd.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QThread>

#include <chrono>
#include <optional>

#include "base/Clock.h"
#include "platform/DialogService.h"
#include "shell/LangString.h"
#include "whiteboard/CGraph.h"
#include "whiteboard/CPicture.h"
#include "whiteboard/CWhiteBoardToolDlg.h"
#include "whiteboard/GraphRecord.h"
#include "whiteboard/GraphTypes.h"
#include "whiteboard/internal/WhiteboardCursors.h"

namespace {

// Object records a member sends to the class (a background picture is only recorded).
bool IsSentObjectType(DWORD type) {
    return (type >= kGraphPencil && type <= kGraphTextBox) || type == kGraphPicture ||
           type == kGraphGroup;
}

// Private messages: a repaint asked for from another thread; received records wait.
constexpr UINT kRepaintMessage = WM_USER + 0x7F00;
constexpr UINT kApplyMessage = WM_USER + 0x7F01;
// Records applied under one taking of the model lock.
constexpr std::size_t kBatchRecords = 256;

bool OnInterfaceThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_CONTROL = 0x0008;
// The window style bit that makes a created window visible.
constexpr DWORD kVisibleStyle = 0x10000000;

UINT KeyFlags(const QMouseEvent* event) {
    UINT flags = 0;
    if (event->buttons() & Qt::LeftButton) flags |= MK_LBUTTON;
    if (event->buttons() & Qt::RightButton) flags |= MK_RBUTTON;
    if (event->modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (event->modifiers() & Qt::ControlModifier) flags |= MK_CONTROL;
    return flags;
}

}  // namespace

bool CanDrawOnWhiteboard(const WhiteboardRights& rights) {
    if (!rights.inClassroom) return false;
    if (rights.inCharge) return true;
    if (rights.memberFlags & kMemberFlagWhiteboardForbidden) return false;
    if (rights.adminMode && rights.role == WhiteboardRights::kRoleStudent) return false;
    return true;
}

// The model's mouse operations do not paint; the painter only carries the mapping from page
// to window coordinates (a text box places its edit with it).
struct CWhiteBoardWnd::MappedPainter {
    explicit MappedPainter(const CWhiteBoardWnd& window) : image(1, 1, QImage::Format_RGB32) {
        painter.begin(&image);
        painter.setTransform(window.PrepareTransform());
    }
    QImage image;
    QPainter painter;
};

CWhiteBoardWnd::CWhiteBoardWnd(const WhiteboardSettings& settings, QWidget* parent)
    : CScrollWndEx(parent),
      MessageTarget(this),
      settings_(settings),
      model_(std::make_unique<CGraphManager>(settings.graph)) {
    ResetScrollSizes(kScrollWidth, kScrollHeight);
    viewport()->setMouseTracking(true);
    model_->Init(viewport(), settings_.ownUserId,
                 [this](const BYTE* record, int length, BOOL toNetwork) {
                     SendGraphRecord(record, length, toNetwork);
                 });
    // Awaited drawings are looked at again when their time is up, even if nothing else comes.
    gapTimer_.setSingleShot(true);
    gapTimer_.setInterval(static_cast<int>(RecordGapTracker::kGraceMs) + 100);
    QObject::connect(&gapTimer_, &QTimer::timeout, this, [this] { TellGaps(); });
    keepTimer_.setSingleShot(true);
    keepTimer_.setInterval(0);
    QObject::connect(&keepTimer_, &QTimer::timeout, this, [this] {
        if (model_->KeepDrawings(kKeptPerIdleStep)) keepTimer_.start();
    });
}

CWhiteBoardWnd::~CWhiteBoardWnd() = default;

BOOL CWhiteBoardWnd::CreateBoard(QWidget* parent, const QRect& rect, bool visible) {
    const BOOL made = Create(parent, rect, visible ? kVisibleStyle : 0);
    ResetScrollSizes(kScrollWidth, kScrollHeight);
    viewport()->setMouseTracking(true);
    return made;
}

void CWhiteBoardWnd::SetRecordSender(RecordSender sender) {
    sender_ = std::move(sender);
}

void CWhiteBoardWnd::SetRecordTap(RecordTap tap) {
    tap_ = std::move(tap);
}

void CWhiteBoardWnd::SetRights(const WhiteboardRights& rights) {
    std::lock_guard guard(rightsLock_);
    rights_ = rights;
}

void CWhiteBoardWnd::SetRightsProvider(RightsProvider provider) {
    std::lock_guard guard(rightsLock_);
    rightsProvider_ = std::move(provider);
}

WhiteboardRights CWhiteBoardWnd::Rights() const {
    RightsProvider provider;
    {
        std::lock_guard guard(rightsLock_);
        if (!rightsProvider_) return rights_;
        provider = rightsProvider_;
    }
    return provider();
}

void CWhiteBoardWnd::SetPasteSettings(bool limit, bool scale, QSize size) {
    settings_.pasteBmpLimit = limit;
    settings_.pasteBmpScale = scale;
    // A zero dimension stands for the default.
    settings_.pasteBmpSize =
        QSize(size.width() > 0 ? size.width() : 320, size.height() > 0 ? size.height() : 240);
}

void CWhiteBoardWnd::SendGraphRecord(const BYTE* record, int length, BOOL toNetwork) {
    if (!record || length < kGraphRecordHeaderBytes) return;
    if (sender_) sender_(record, length, toNetwork != FALSE);
    if (tap_) tap_(record, length);
}

void CWhiteBoardWnd::OnGraphData(const BYTE* record, int length, DWORD senderId) {
    // Our own records come back only through a faulty relay; they are applied already.
    if (senderId != 0 && senderId == settings_.ownUserId) return;
    if (!record || length <= 0) return;
    // Read where it arrived: a record that does not hold together goes no further.
    const auto view = ReadGraphRecord(std::span(record, static_cast<std::size_t>(length)));
    if (!view) return;
    const auto size = static_cast<std::size_t>(length);
    {
        std::lock_guard guard(queueLock_);
        if (IsSentObjectType(view->type))
            missing_ += gaps_.NoteObject(senderId, view->id1, view->id2, NowMs());
        // One record is always taken, however large: only a queue that is behind refuses.
        if (!queue_.empty() && queuedBytes_ + size > queueLimit_) {
            ++lost_;
        } else {
            queue_.push_back({std::vector<BYTE>(record, record + length), senderId});
            queuedBytes_ += size;
        }
    }
    if (OnInterfaceThread()) {
        // Whatever waits goes first: records are applied in the order they came.
        ApplyQueued(true);
        return;
    }
    if (!applyQueued_.exchange(true)) PostMessage(this, kApplyMessage, 0, 0);
}

void CWhiteBoardWnd::SetQueueLimit(std::size_t bytes) {
    std::lock_guard guard(queueLock_);
    queueLimit_ = bytes;
}

std::size_t CWhiteBoardWnd::PendingRecords() const {
    std::lock_guard guard(queueLock_);
    return queue_.size();
}

void CWhiteBoardWnd::ApplyPending() {
    ApplyQueued(true);
}

void CWhiteBoardWnd::ApplyQueued(bool all) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(kApplySliceMs);
    bool more = false;
    int lost = 0;
    bool tell = false;
    std::optional<DWORD> pageRequest;
    std::optional<bool> inCharge;
    std::vector<ReceivedGraphRecord> batch;
    for (;;) {
        batch.clear();
        {
            std::lock_guard guard(queueLock_);
            while (!queue_.empty() && batch.size() < kBatchRecords) {
                queuedBytes_ -= queue_.front().bytes.size();
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        if (!batch.empty()) {
            const auto results = model_->ApplyRecords(batch);
            int refused = 0;
            for (std::size_t i = 0; i < results.size(); ++i) {
                const GraphApplyResult& r = results[i];
                if (r.refused) ++refused;
                if (!r.accepted || !r.otherPage) continue;
                // The member in charge leads the page; only a local replay moves it.
                if (batch[i].sender != 0) {
                    if (!inCharge) inCharge = Rights().inCharge;
                    if (*inCharge) continue;
                }
                pageRequest = r.page;
            }
            if (refused > 0) {
                std::lock_guard guard(queueLock_);
                lost_ += refused;
            }
        }
        std::lock_guard guard(queueLock_);
        more = !queue_.empty();
        if (lost_ > 0 && !lossTold_) {
            lossTold_ = true;
            tell = true;
            lost = lost_;
        }
        // A stretch of losses ends when the receiver has caught up.
        if (!more) {
            lost_ = 0;
            lossTold_ = false;
        }
        if (!more || (!all && Clock::now() >= end)) break;
    }
    model_->ReapDiscarded();
    RepaintChanged();
    if (pageRequest) PostMessage(this, WM_WB_PAGE_REQUEST, *pageRequest, 0);
    if (more) {
        applyQueued_ = true;
        PostMessage(this, kApplyMessage, 0, 0);
    }
    if (tell && lossHandler_) lossHandler_(lost);
    TellGaps();
}

void CWhiteBoardWnd::TellGaps() {
    int missing = 0;
    bool awaiting = false;
    {
        std::lock_guard guard(queueLock_);
        const std::uint32_t now = NowMs();
        missing_ += gaps_.Expire(now);
        awaiting = gaps_.Awaiting();
        if (missing_ > 0 &&
            (!gapTold_ || static_cast<std::uint32_t>(now - gapToldMs_) >= kGapTellMs)) {
            missing = missing_;
            missing_ = 0;
            gapTold_ = true;
            gapToldMs_ = now;
        }
        // Found later, while the last telling is recent: told once that time is up.
        if (missing_ > 0) awaiting = true;
    }
    if (awaiting && !gapTimer_.isActive()) gapTimer_.start();
    if (missing > 0 && gapHandler_) gapHandler_(missing);
}

void CWhiteBoardWnd::RepaintChanged() {
    const QRect area = model_->TakeChangedArea();
    if (area.isEmpty()) return;
    viewport()->update(PrepareTransform().mapRect(area).adjusted(-1, -1, 1, 1));
}

void CWhiteBoardWnd::QueueRepaint() {
    if (!repaintQueued_.exchange(true)) PostMessage(this, kRepaintMessage, 0, 0);
}

LRESULT CWhiteBoardWnd::OnWindowMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case kRepaintMessage:
            repaintQueued_ = false;
            model_->ReapDiscarded();
            viewport()->update();
            return 0;
        case kApplyMessage:
            applyQueued_ = false;
            ApplyQueued(false);
            return 0;
        case WM_WB_PAGE_REQUEST: {
            const DWORD page = static_cast<DWORD>(wParam);
            if (pageRequest_)
                pageRequest_(page);
            else
                GotoPage(page);
            return 0;
        }
        case WM_COMMAND:
            OnCommand(LoWord(wParam));
            return 0;
        default:
            return 0;
    }
}

void CWhiteBoardWnd::OnCommand(UINT id) {
    switch (id) {
        case ID_WB_STYLE_CHANGED: {
            MappedPainter dc(*this);
            model_->ApplyStyle(&dc.painter);
            viewport()->update();
            break;
        }
        case ID_WB_REFRESH:
            ClearPage();
            if (Rights().inCharge) {
                const auto record = BuildClearRecord(GetPage(), kClearThisPage);
                SendGraphRecord(record.data(), static_cast<int>(record.size()), TRUE);
            }
            break;
        case ID_WB_REFRESH_ALL:
            ClearAll();
            break;
        case ID_WB_PASTE:
            Paste();
            break;
        case ID_WB_OPEN:
            OnFileOpen();
            break;
        default:
            break;
    }
}

void CWhiteBoardWnd::ShowBoard(bool show) {
    setVisible(show);
    if (toolBar_) toolBar_->setVisible(show);
}

void CWhiteBoardWnd::GotoPage(DWORD page) {
    model_->GotoPage(page);
    viewport()->update();
}

void CWhiteBoardWnd::SendPageChange() {
    if (!Rights().inCharge) return;
    const auto record = BuildTurnPageRecord(GetPage());
    SendGraphRecord(record.data(), static_cast<int>(record.size()), TRUE);
}

void CWhiteBoardWnd::OnPageTabSelected(DWORD page) {
    GotoPage(page);
    SendPageChange();
}

void CWhiteBoardWnd::ClearPage() {
    model_->ClearPage(GetPage());
    viewport()->update();
}

void CWhiteBoardWnd::ClearAll() {
    model_->ClearAll();
    viewport()->update();
    packageName_.clear();
    if (Rights().inCharge) {
        const auto record = BuildClearRecord(GetPage(), kClearEveryPage);
        SendGraphRecord(record.data(), static_cast<int>(record.size()), TRUE);
    }
}

void CWhiteBoardWnd::RemoveBackPictures() {
    model_->RemoveBackPictures();
    viewport()->update();
}

void CWhiteBoardWnd::SetBoardColour(COLORREF colour) {
    model_->SetWhiteboardColour(colour);
    RedrawAll();
}

void CWhiteBoardWnd::RedrawAll() {
    model_->RecreateImages(nullptr);
    viewport()->update();
}

void CWhiteBoardWnd::CancelGesture() {
    model_->OnCancelMode();
    viewport()->update();
}

void CWhiteBoardWnd::hideEvent(QHideEvent* event) {
    CancelGesture();
    // Changes while hidden draw nothing; the page is drawn once when shown again.
    model_->SetShown(false);
    CScrollWndEx::hideEvent(event);
}

void CWhiteBoardWnd::EnableDrawing(BOOL allowed) {
    if (allowed) return;
    const QPoint client = viewport()->mapFromGlobal(QCursor::pos());
    const QPoint page = DPtoLP(client);
    MappedPainter dc(*this);
    model_->OnLButtonUp(&dc.painter, 0, page.x(), page.y());
    viewport()->update();
}

void CWhiteBoardWnd::Paste() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data) return;
    MappedPainter dc(*this);
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (model_->AddPicture(image, pastePoint_.x(), pastePoint_.y(), settings_.pasteBmpScale,
                               settings_.pasteBmpSize.width(), settings_.pasteBmpSize.height(),
                               settings_.pasteBmpLimit, -1, FALSE))
            model_->Commit(&dc.painter);
    } else if (data->hasText()) {
        const QByteArray text = data->text().toUtf8();
        model_->AddText(&dc.painter, std::string_view(text.constData(), text.size()),
                        pastePoint_.x(), pastePoint_.y());
        model_->Commit(&dc.painter);
    }
    pastePoint_ = QPoint(0, 0);
    viewport()->update();
}

BOOL CWhiteBoardWnd::OpenGraphFile(const QString& path) {
    const BOOL loaded = model_->LoadGraphFile(path);
    if (loaded) {
        MappedPainter dc(*this);
        model_->Commit(&dc.painter);
        viewport()->update();
    }
    return loaded;
}

BOOL CWhiteBoardWnd::LoadPicture(const QString& path, int page, BOOL background) {
    CPicture picture;
    if (!picture.Load(path)) return FALSE;
    if (picture.GetWidth() > kMaxPictureSide || picture.GetHeight() > kMaxPictureSide) return FALSE;
    // Transparent parts show white, as on a white page.
    QImage bitmap(picture.GetWidth(), picture.GetHeight(), QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    {
        QPainter painter(&bitmap);
        picture.Draw(&painter, 0, 0);
    }
    const QPoint at = page == -1 ? pastePoint_ : QPoint(0, 0);
    if (!model_->AddPicture(bitmap, at.x(), at.y(), settings_.pasteBmpScale,
                            settings_.pasteBmpSize.width(), settings_.pasteBmpSize.height(), FALSE,
                            page, background))
        return FALSE;
    MappedPainter dc(*this);
    model_->Commit(&dc.painter);
    viewport()->update();
    return TRUE;
}

BOOL CWhiteBoardWnd::OpenFile(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("kgp")) return OpenGraphFile(path);
    if (suffix == QLatin1String("bmp") || suffix == QLatin1String("jpg") ||
        suffix == QLatin1String("gif"))
        return LoadPicture(path, -1, FALSE);
    return FALSE;
}

void CWhiteBoardWnd::OnFileOpen() {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::kOpen;
    request.filter = QString::fromLatin1(kOpenFilter);
    const QStringList chosen = DialogService::Current().AskFiles(this, request);
    if (chosen.isEmpty() || chosen.front().isEmpty()) return;
    if (!OpenFile(chosen.front()))
        LangMessageBox(this, "Failed to open the file!", "Error", MB_ICONERROR);
}

void CWhiteBoardWnd::SendText(DWORD userId) {
    if (packageName_.empty() || !packageSender_) return;
    packageSender_(userId,
                   BuildPackageNameBody(settings_.ownUserId, packageName_, settings_.printRate));
}

std::unique_ptr<QMenu> CWhiteBoardWnd::BuildContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    QAction* paste = menu->addAction(QStringLiteral("Paste"));
    paste->setData(ID_WB_PASTE);
    QAction* open = menu->addAction(QStringLiteral("Open"));
    open->setData(ID_WB_OPEN);
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    paste->setEnabled(data && (data->hasImage() || data->hasText()));
    LangTranslateMenu(menu.get());
    return menu;
}

void CWhiteBoardWnd::contextMenuEvent(QContextMenuEvent* event) {
    if (!CanDraw()) return;
    auto menu = BuildContextMenu();
    QAction* chosen = menu->exec(event->globalPos());
    if (!chosen) return;
    const UINT command = chosen->data().toUInt();
    if (menuHandler_)
        menuHandler_(command);
    else
        OnCommand(command);
}

void CWhiteBoardWnd::OnDraw(QPainter* dc) {
    model_->Paint(dc, QRect(0, 0, kScrollWidth, kScrollHeight));
}

void CWhiteBoardWnd::paintEvent(QPaintEvent* event) {
    // Only the part asked for: a received object repaints its own few pixels.
    QPainter p(viewport());
    OnPrepareDC(&p);
    const QRect page = p.transform().inverted().mapRect(QRectF(event->rect())).toAlignedRect();
    model_->Paint(&p, page.adjusted(-1, -1, 1, 1));
    if (!keepTimer_.isActive()) keepTimer_.start();
}

void CWhiteBoardWnd::showEvent(QShowEvent* event) {
    model_->SetShown(true);
    if (window() != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
    CScrollWndEx::showEvent(event);
}

bool CWhiteBoardWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowBlocked) CancelGesture();
    return CScrollWndEx::eventFilter(watched, event);
}

void CWhiteBoardWnd::mousePressEvent(QMouseEvent* event) {
    const QPoint page = DPtoLP(event->position().toPoint());
    if (!CanDraw()) return;
    MappedPainter dc(*this);
    if (event->button() == Qt::LeftButton) {
        model_->OnLButtonDown(&dc.painter, KeyFlags(event), page.x(), page.y());
    } else if (event->button() == Qt::RightButton) {
        pastePoint_ = page;
        model_->OnRButtonDown(&dc.painter, KeyFlags(event), page.x(), page.y());
    }
    viewport()->update();
}

void CWhiteBoardWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !CanDraw()) return;
    const QPoint page = DPtoLP(event->position().toPoint());
    MappedPainter dc(*this);
    model_->OnLButtonUp(&dc.painter, KeyFlags(event), page.x(), page.y());
    viewport()->update();
}

void CWhiteBoardWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !CanDraw()) return;
    const QPoint page = DPtoLP(event->position().toPoint());
    MappedPainter dc(*this);
    model_->OnLButtonDblClk(&dc.painter, KeyFlags(event), page.x(), page.y());
    viewport()->update();
}

void CWhiteBoardWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint page = DPtoLP(event->position().toPoint());
    // Moves are not gated: without a press there is no gesture for them to act on.
    MappedPainter dc(*this);
    // The left button is up although its release never came here (let go where no window
    // reported it): the gesture ends as that release would have ended it, and is sent.
    if (!(event->buttons() & Qt::LeftButton) && CanDraw()) {
        const CGraph* current = model_->GetCurrentObject();
        if (current && (current->GetFlags() & (kFlagCreating | kFlagMoving))) {
            model_->OnLButtonUp(&dc.painter, KeyFlags(event), page.x(), page.y());
            viewport()->update();
        }
    }
    model_->OnMouseMove(&dc.painter, KeyFlags(event), page.x(), page.y());
    UpdateCursor(page);
    if (event->buttons() != Qt::NoButton) viewport()->update();
}

void CWhiteBoardWnd::UpdateCursor(QPoint page) {
    viewport()->setCursor(WhiteboardCursorShape(model_->CursorAt(page.x(), page.y())));
}

CWhiteBoardToolDlg* CWhiteBoardWnd::CreateToolBar(QWidget* parent) {
    if (!toolBar_) {
        auto* bar = new CWhiteBoardToolDlg(parent);
        bar->Create(parent, this);
        toolBar_ = bar;
    }
    return toolBar_.data();
}

CWhiteBoardToolDlg* CWhiteBoardWnd::ToolBar() const {
    return toolBar_.data();
}
