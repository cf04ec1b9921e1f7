#include "whiteboard/GraphFactory.h"

#include "whiteboard/CGraphBackPicture.h"
#include "whiteboard/CGraphCircle.h"
#include "whiteboard/CGraphEllipse.h"
#include "whiteboard/CGraphGroup.h"
#include "whiteboard/CGraphLine.h"
#include "whiteboard/CGraphPencil.h"
#include "whiteboard/CGraphPicture.h"
#include "whiteboard/CGraphRect.h"
#include "whiteboard/CGraphRoundRect.h"
#include "whiteboard/CTextBoxGraph.h"

std::unique_ptr<CGraph> CreateGroupChild(DWORD type) {
    switch (type) {
        case kGraphPencil:
            return std::make_unique<CGraphPencil>();
        case kGraphLine:
            return std::make_unique<CGraphLine>();
        case kGraphRect:
            return std::make_unique<CGraphRect>();
        case kGraphRoundRect:
            return std::make_unique<CGraphRoundRect>();
        case kGraphCircle:
            return std::make_unique<CGraphCircle>();
        case kGraphEllipse:
            return std::make_unique<CGraphEllipse>();
        case kGraphTextBox:
            return std::make_unique<CTextBoxGraph>();
        default:
            return nullptr;
    }
}

std::unique_ptr<CGraph> CreateGraph(DWORD type, const GraphSettings& settings) {
    switch (type) {
        case kGraphPicture:
            return std::make_unique<CGraphPicture>(settings);
        case kGraphGroup:
            return std::make_unique<CGraphGroup>();
        case kGraphBackPicture:
            return std::make_unique<CGraphBackPicture>(settings);
        default:
            return CreateGroupChild(type);
    }
}
