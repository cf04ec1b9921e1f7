#include "app/FrameParts.h"

#include "app/CMainFrame.h"
#include "app/FrameCastingPart.h"
#include "app/FrameControlPart.h"
#include "app/FrameCoursePart.h"
#include "app/FrameDiscussionPart.h"
#include "app/FrameFilesPart.h"
#include "app/FramePart.h"
#include "app/FramePrintPart.h"
#include "app/FrameQuizPart.h"
#include "app/FrameReelcastPart.h"
#include "app/FrameScreenPart.h"
#include "app/FrameSeatPart.h"
#include "app/FrameSettingsPart.h"
#include "app/FrameToolsPart.h"
#include "app/FrameVideoPart.h"
#include "app/FrameVoicePart.h"
#include "app/FrameWhiteboardPart.h"

void AddFrameParts(CMainFrame& frame) {
    frame.AddPart(std::make_unique<FrameWhiteboardPart>(frame));
    frame.AddPart(std::make_unique<FrameVoicePart>(frame));
    frame.AddPart(std::make_unique<FrameVideoPart>(frame));
    frame.AddPart(std::make_unique<FrameDiscussionPart>(frame));
    frame.AddPart(std::make_unique<FrameFilesPart>(frame));
    frame.AddPart(std::make_unique<FrameCoursePart>(frame));
    frame.AddPart(std::make_unique<FrameSeatPart>(frame));
    frame.AddPart(std::make_unique<FrameScreenPart>(frame));
    frame.AddPart(std::make_unique<FrameToolsPart>(frame));
    frame.AddPart(std::make_unique<FrameQuizPart>(frame));
    frame.AddPart(std::make_unique<FrameCastingPart>(frame));
    frame.AddPart(std::make_unique<FramePrintPart>(frame));
    frame.AddPart(std::make_unique<FrameSettingsPart>(frame));
    frame.AddPart(std::make_unique<FrameControlPart>(frame));
    frame.AddPart(std::make_unique<FrameReelcastPart>(frame));
}
