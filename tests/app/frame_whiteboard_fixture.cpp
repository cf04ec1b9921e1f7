#include "frame_whiteboard_fixture.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include "whiteboard/CGraphManager.h"
#include "whiteboard/CGraphRect.h"
#include "whiteboard/CWhiteBoardToolDlg.h"
#include "whiteboard/CWhiteBoardWnd.h"
#include "whiteboard/GraphRecord.h"
#include "whiteboard/GraphTypes.h"

namespace wbframetest {

namespace {

void Mouse(CWhiteBoardWnd* board, QEvent::Type type, QPoint page, Qt::MouseButton button,
           Qt::MouseButtons buttons) {
    const QPoint device = board->PrepareTransform().map(page);
    const QPointF global(board->viewport()->mapToGlobal(device));
    QMouseEvent event(type, QPointF(device), global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(board->viewport(), &event);
}

}  // namespace

std::vector<BYTE> StrokeRecord(DWORD ownerId) {
    WhiteboardSettings settings;
    settings.ownUserId = ownerId;
    CWhiteBoardWnd board(settings);
    board.CreateBoard(nullptr, QRect(0, 0, 600, 500), true);
    WhiteboardRights rights;
    rights.inClassroom = true;
    rights.inCharge = true;
    board.SetRights(rights);
    std::vector<BYTE> made;
    board.SetRecordSender([&](const BYTE* r, int n, bool) { made.assign(r, r + n); });
    DrawStroke(&board, {40, 40}, {200, 120});
    return made;
}

std::vector<BYTE> BoxRecord(DWORD ownerId, DWORD sequence) {
    CGraphRect box;
    box.Init(nullptr, ownerId, sequence, 0, 0, 0xFF, 0, 1, kBrushSolid, DefaultWhiteboardFont(), 0);
    const int x = static_cast<int>(sequence * 13 % 1100);
    const int y = static_cast<int>(sequence * 7 % 1600);
    box.AppendPoint(x, y);
    box.AppendPoint(x + 8, y + 6);
    return BuildObjectRecord(0, box);
}

bool HasObject(CWhiteBoardWnd* board, DWORD ownerId, DWORD sequence) {
    std::lock_guard guard(board->Model().Lock());
    return board->Model().FindById(ownerId, sequence) != nullptr;
}

void SetQueueLimit(CWhiteBoardWnd* board, std::size_t bytes) {
    board->SetQueueLimit(bytes);
}

std::size_t PendingRecords(CWhiteBoardWnd* board) {
    return board->PendingRecords();
}

std::unique_lock<std::mutex> HoldModel(CWhiteBoardWnd* board) {
    return std::unique_lock<std::mutex>(board->Model().Lock());
}

QWidget* AsWidget(CWhiteBoardWnd* board) {
    return board;
}

QWidget* ToolStrip(CWhiteBoardWnd* board) {
    return board ? board->ToolBar() : nullptr;
}

void SetPackageName(CWhiteBoardWnd* board, const char* name) {
    board->SetText(name);
}

int ObjectCount(CWhiteBoardWnd* board) {
    return board ? board->Model().ObjectCount() : -1;
}

DWORD BoardPage(CWhiteBoardWnd* board) {
    return board ? board->GetPage() : 0xFFFFFFFF;
}

void DrawStroke(CWhiteBoardWnd* board, QPoint from, QPoint to) {
    board->Model().tool = CGraphManager::kToolPencil;
    Mouse(board, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(board, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    Mouse(board, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Mouse(board, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

bool IsStrokeOf(const std::vector<BYTE>& record, DWORD ownerId, DWORD sequence) {
    const auto view = ReadGraphRecord(record);
    return view && view->type == kGraphPencil && view->id1 == ownerId && view->id2 == sequence;
}

}  // namespace wbframetest
