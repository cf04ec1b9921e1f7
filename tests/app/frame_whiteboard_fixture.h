// Whiteboard helpers for the frame's tests, kept apart from the files that see the member
// records: records as a member's board makes them, the board's object count and page, and a
// stroke drawn with the mouse.
#pragma once

#include <QPoint>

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
// Whether bytes are a pencil record of the object (ownerId, sequence).
bool IsStrokeOf(const std::vector<BYTE>& record, DWORD ownerId, DWORD sequence);

}  // namespace wbframetest
