// Flat tool bars built from a tool-bar description of the program's resources: button size,
// one command id per button (0 for a separator) and a picture strip with one picture per
// button. A click sends WM_COMMAND (command id, the tool bar's handle) to the parent.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "base/BaseTypes.h"

class QAction;
class QToolBar;
class QWidget;

inline constexpr UINT RT_TOOLBAR = 241;
inline constexpr WORD kToolBarResourceVersion = 1;
// Room around the pictures in the bar's rectangle.
inline constexpr int kToolBarButtonExtraWidth = 7;
inline constexpr int kToolBarExtraHeight = 10;

// A tool-bar description: little-endian words version, width, height, count, then the ids.
struct TOOLBAR_RESOURCE {
    WORD version = 0;
    WORD width = 0;
    WORD height = 0;
    std::vector<WORD> ids;
};

// FALSE for data that is short, of another version, or of empty buttons.
BOOL ParseToolBarResource(const QByteArray& data, TOOLBAR_RESOURCE* out);
// Makes the shell's resources (tool-bar descriptions, pictures) reachable; the path
// functions below call it.
void EnsureShellResources();
// Where the program keeps a tool-bar description and a picture strip of a resource id.
QString ToolBarResourcePath(UINT id);
QString BitmapResourcePath(UINT id);

// Builds bar as a visible child of parent at (x, y) from the description resourceId, with
// the pictures of bitmap bitmapId (0: the strip with the tool bar's own id). FALSE, and bar
// untouched, when the description is missing or bad.
BOOL CreateToolBarFromResource(QWidget* parent, QToolBar* bar, UINT resourceId, int x, int y,
                               UINT bitmapId);
// The button of a command id, or null.
QAction* FindToolBarButton(QToolBar* bar, UINT id);
