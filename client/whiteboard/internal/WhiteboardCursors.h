// The cursors of the whiteboard's tools, drawn here (the eraser of the Delete tool, the
// pencil) or taken from the toolkit's shapes.
#pragma once

#include <QCursor>

#include "whiteboard/CGraphManager.h"

QCursor WhiteboardCursorShape(WhiteboardCursor cursor);
