#include "bars/FrameBars.h"

#include <QMainWindow>

#include "config/CSysParam.h"
#include "shell/LangString.h"

bool FrameBars::Create(QMainWindow& frame, const CSysParam& param, Views views, int screenHeight) {
    if (m_barAV != nullptr) return false;
    const bool seatLeft = param.m_bDockSeatLeft != 0;
    const DWORD sideA = seatLeft ? CZControlBar::kAlignRight : CZControlBar::kAlignLeft;
    const DWORD sideB = seatLeft ? CZControlBar::kAlignLeft : CZControlBar::kAlignRight;
    const Qt::DockWidgetArea areaA = seatLeft ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea;
    const Qt::DockWidgetArea areaB = seatLeft ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea;
    const int side = screenHeight <= kSmallScreenHeight ? kSmallScreenBarSide : kBarSide;

    m_barTop = new CZControlBarG(&frame);
    m_barTop->SetHostedChild(views.top, kTopViewId, FALSE, FALSE);
    m_barTop->Create(QStringLiteral("Top"), &frame, kPaneSize, TRUE, kTopId,
                     CZControlBar::kAlignTop);
    m_barBottom = new CZControlBarG(&frame);
    m_barBottom->SetHostedChild(views.bottom, kBottomViewId, FALSE, FALSE);
    m_barBottom->Create(QStringLiteral("Bottom"), &frame, kPaneSize, TRUE, kBottomId,
                        CZControlBar::kAlignBottom);

    m_barAV = new CZControlBarG(&frame);
    m_barAV->SetHostedChild(views.ownVideo, kOwnVideoViewId, TRUE, TRUE);
    m_barAV->Create(LangQString("Video"), &frame, QSize(side, side), TRUE, kOwnVideoId, sideA);
    m_barSeat = new CZControlBarG(&frame);
    m_barSeat->SetHostedChild(views.memberList, kMemberListViewId, TRUE, TRUE);
    m_barSeat->Create(LangQString("Classroom"), &frame, kMemberListSize, TRUE, kMemberListId,
                      sideB);
    m_barSeat->SetCaption(LangQString("Classroom"));
    for (int i = 0; i < CRVideoBar::kBarCount; ++i) {
        auto* bar = new CRVideoBar(&frame);
        bar->Create(LangQString("Video"), &frame, QSize(side, side), TRUE,
                    CRVideoBar::kFirstBarId + i, sideA);
        bar->SetIndex(i + 1);
        ApplyVideoBarSkin(*bar, param);
        m_VideoBars[static_cast<std::size_t>(i)] = bar;
    }
    m_barAV->SetCaption(LangQString("My Video"));
    ApplyVideoBarSkin(*m_barAV, param);

    frame.addDockWidget(Qt::TopDockWidgetArea, m_barTop);
    frame.addDockWidget(Qt::BottomDockWidgetArea, m_barBottom);
    frame.addDockWidget(areaB, m_barSeat);
    frame.addDockWidget(areaA, m_barAV);
    CZControlBar* previous = m_barAV;
    for (CRVideoBar* bar : m_VideoBars) {
        frame.splitDockWidget(previous, bar, Qt::Vertical);
        previous = bar;
    }
    ApplySkinSizes(param);
    return true;
}

void FrameBars::ApplySkinSizes(const CSysParam& param) {
    auto pin = [](CZControlBar* bar, int width, int height) {
        if (bar == nullptr || width <= 0 || height <= 0) return;
        bar->SetBarSizes(width, height, width, height, width, height, width, height);
    };
    pin(m_barTop, param.m_rcTop.Width(), param.m_rcTop.Height());
    pin(m_barBottom, param.m_rcBottom.Width(), param.m_rcBottom.Height());
    // The member-list pane is laid out for its picture's width (its list, scroll and tab
    // buttons reach its right edge): the bar is wider than the pane by its own frame.
    if (m_barSeat != nullptr) {
        const QMargins frame = m_barSeat->NcCalcClient(CZControlBar::kDockBarLeft);
        pin(m_barSeat, param.m_rcList.Width() + frame.left() + frame.right(),
            param.m_rcList.Height());
    }
    if (m_barSeat != nullptr && param.m_rcList.Width() > 0)
        m_barSeat->SetFloatSize(m_barSeat->VertSize());
}

std::vector<CRVideoBar*> FrameBars::VideoBarList() const {
    return {m_VideoBars.begin(), m_VideoBars.end()};
}

std::vector<CZControlBar*> FrameBars::All() const {
    std::vector<CZControlBar*> all;
    for (CZControlBar* bar :
         {static_cast<CZControlBar*>(m_barAV), static_cast<CZControlBar*>(m_barSeat),
          static_cast<CZControlBar*>(m_barTop), static_cast<CZControlBar*>(m_barBottom)})
        if (bar != nullptr) all.push_back(bar);
    for (CRVideoBar* bar : m_VideoBars)
        if (bar != nullptr) all.push_back(bar);
    return all;
}

CRVideoBar* FrameBars::BarOfUser(DWORD userId) const {
    for (CRVideoBar* bar : m_VideoBars)
        if (bar != nullptr && bar->IsVideoActive() && bar->GetUserId() == userId) return bar;
    return nullptr;
}

CRVideoBar* FrameBars::FreeBar() const {
    for (CRVideoBar* bar : m_VideoBars)
        if (bar != nullptr && !bar->IsVideoActive()) return bar;
    return nullptr;
}
