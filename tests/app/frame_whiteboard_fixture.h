// Whiteboard helpers for the frame's tests, kept apart from the files that see the member
// records: records as a member's board makes them, the board's object count and page, and a
// stroke drawn with the mouse.
#pragma once

#include <QPoint>

#include <cstddef>
#include <mutex>
#include <vector>

#include "base/BaseTypes.h"

class CWhiteBoardWnd;
class QWidget;

namespace wbframetest {

// The record a pencil stroke makes on the board of member ownerId.
std::vector<BYTE> StrokeRecord(DWORD ownerId);
QWidget* AsWidget(CWhiteBoardWnd* board);
QWidget* ToolStrip(CWhiteBoardWnd* board);
// The printed-page package name the board gives late joiners.
void SetPackageName(CWhiteBoardWnd* board, const char* name);
int ObjectCount(CWhiteBoardWnd* board);
DWORD BoardPage(CWhiteBoardWnd* board);
// A pencil stroke from one page point to another, as the mouse draws it.
void DrawStroke(CWhiteBoardWnd* board, QPoint from, QPoint to);
// A small filled box record of the object (ownerId, sequence) on page 0.
std::vector<BYTE> BoxRecord(DWORD ownerId, DWORD sequence);
// Whether the board holds the object.
bool HasObject(CWhiteBoardWnd* board, DWORD ownerId, DWORD sequence);
void SetQueueLimit(CWhiteBoardWnd* board, std::size_t bytes);
std::size_t PendingRecords(CWhiteBoardWnd* board);
// The board's model lock, held.
std::unique_lock<std::mutex> HoldModel(CWhiteBoardWnd* board);
// Whether bytes are a pencil record of the object (ownerId, sequence).
bool IsStrokeOf(const std::vector<BYTE>& record, DWORD ownerId, DWORD sequence);

}  // namespace wbframetest
