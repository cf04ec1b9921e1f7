#include "app/FrameParts.h"

#include "app/CMainFrame.h"
#include "app/FramePart.h"

void AddFrameParts(CMainFrame& frame) {
    (void)frame;
}
