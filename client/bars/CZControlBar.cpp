#include "bars/CZControlBar.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMainWindow>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cstdio>

#include "bars/internal/BarWidgets.h"
#include "platform/IniFile.h"

namespace {

// Height of the caption strip of a bar without a skin.
constexpr int kPlainCaptionHeight = 16;
// The frame around the client area; a docked bar has a little more, as its edges are shared.
constexpr QMargins kFrameMargins{3, 0, 3, 3};
constexpr QMargins kDockedExtra{2, 0, 2, 2};
constexpr int kCaptionTextX = 6;

}  // namespace

CZControlBar::CZControlBar(QWidget* parent) : QDockWidget(parent) {
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    m_pTitle = new bars_internal::BarTitle(this);
    setTitleBarWidget(m_pTitle);
    m_pBody = new bars_internal::BarBody(this);
    setWidget(m_pBody);
    connect(this, &QDockWidget::topLevelChanged, this, &CZControlBar::OnTopLevelChanged);
    connect(this, &QDockWidget::dockLocationChanged, this,
            [this](Qt::DockWidgetArea) { UpdateFrameMargins(); });
    UpdateFrameMargins();
}

CZControlBar::~CZControlBar() = default;

BOOL CZControlBar::Create(const QString& name, QMainWindow* parent, UINT id, DWORD style) {
    if (parent == nullptr) return FALSE;
    m_dwStyle = style;
    m_nId = id;
    setWindowTitle(name);
    setObjectName(QString::asprintf("QDBar-%u", id));
    if (parentWidget() != parent) setParent(parent);
    Qt::DockWidgetAreas areas;
    if (style & kAlignLeft) areas |= Qt::LeftDockWidgetArea;
    if (style & kAlignTop) areas |= Qt::TopDockWidgetArea;
    if (style & kAlignRight) areas |= Qt::RightDockWidgetArea;
    if (style & kAlignBottom) areas |= Qt::BottomDockWidgetArea;
    setAllowedAreas(areas == Qt::DockWidgetAreas() ? Qt::AllDockWidgetAreas : areas);
    UpdateFrameMargins();
    return TRUE;
}

BOOL CZControlBar::Create(const QString& name, QMainWindow* parent, QSize defaultSize,
                          BOOL /*gripper*/, UINT id, DWORD style) {
    m_szFloat = m_szVert = m_szHorz = defaultSize;
    return Create(name, parent, id, style);
}

void CZControlBar::SetBarSizes(int minHorzCx, int minHorzCy, int minVertCx, int minVertCy,
                               int horzCx, int horzCy, int vertCx, int vertCy) {
    m_szMinHorz = QSize(minHorzCx, minHorzCy);
    m_szMinVert = QSize(minVertCx, minVertCy);
    m_szHorz = QSize(horzCx, horzCy);
    m_szVert = QSize(vertCx, vertCy);
    ApplyPinning();
}

void CZControlBar::SetBorderSizes(QSize horz, QSize vert, QSize floating, QSize minimum) {
    m_szHorz = horz;
    m_szVert = vert;
    m_szFloat = floating;
    m_szMinHorz = m_szMinVert = minimum;
    ApplyPinning();
}

void CZControlBar::ApplyPinning() {
    QSize least(0, 0);
    QSize most(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (IsHorzDocked() && m_szMinHorz.height() == m_szHorz.height()) {
        least.setHeight(m_szHorz.height());
        most.setHeight(m_szHorz.height());
    } else if (IsVertDocked() && m_szMinVert.width() == m_szVert.width()) {
        least.setWidth(m_szVert.width());
        most.setWidth(m_szVert.width());
    }
    setMinimumSize(least);
    setMaximumSize(most);
}

std::string CZControlBar::StateSection(std::string_view prefix, UINT id) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "-QDBar-%u", id);
    return std::string(prefix) + buffer;
}

void CZControlBar::SaveState(IniFile& profile, std::string_view prefix) const {
    const std::string section = StateSection(prefix, m_nId);
    profile.SetInt(section, "sizeHorzCX", m_szHorz.width());
    profile.SetInt(section, "sizeHorzCY", m_szHorz.height());
    profile.SetInt(section, "sizeVertCX", m_szVert.width());
    profile.SetInt(section, "sizeVertCY", m_szVert.height());
    profile.SetInt(section, "sizeFloatCX", m_szFloat.width());
    profile.SetInt(section, "sizeFloatCY", m_szFloat.height());
}

QSize CZControlBar::ClampSize(QSize size, QSize minimum) {
    return {std::clamp(size.width(), minimum.width(), std::max(minimum.width(), kMaxExtent)),
            std::clamp(size.height(), minimum.height(), std::max(minimum.height(), kMaxExtent))};
}

void CZControlBar::LoadState(const IniFile& profile, std::string_view prefix) {
    const std::string section = StateSection(prefix, m_nId);
    auto read = [&](const char* cx, const char* cy, QSize current, QSize minimum) {
        return ClampSize(QSize(profile.GetInt(section, cx, current.width()),
                               profile.GetInt(section, cy, current.height())),
                         minimum);
    };
    m_szHorz = read("sizeHorzCX", "sizeHorzCY", m_szHorz, m_szMinHorz);
    m_szVert = read("sizeVertCX", "sizeVertCY", m_szVert, m_szMinVert);
    m_szFloat = read("sizeFloatCX", "sizeFloatCY", m_szFloat, m_szMinFloat);
}

UINT CZControlBar::DockBarId() const {
    if (isFloating()) return kDockBarFloat;
    auto* frame = qobject_cast<QMainWindow*>(parentWidget());
    if (frame == nullptr) return 0;
    switch (frame->dockWidgetArea(const_cast<CZControlBar*>(this))) {
        case Qt::TopDockWidgetArea:
            return kDockBarTop;
        case Qt::LeftDockWidgetArea:
            return kDockBarLeft;
        case Qt::RightDockWidgetArea:
            return kDockBarRight;
        case Qt::BottomDockWidgetArea:
            return kDockBarBottom;
        default:
            return 0;
    }
}

BOOL CZControlBar::IsHorzDocked() const {
    const UINT id = DockBarId();
    return id == kDockBarTop || id == kDockBarBottom;
}

BOOL CZControlBar::IsVertDocked() const {
    const UINT id = DockBarId();
    return id == kDockBarLeft || id == kDockBarRight;
}

BOOL CZControlBar::IsFloating() const {
    return !IsHorzDocked() && !IsVertDocked();
}

QSize CZControlBar::StateSize() const {
    if (IsHorzDocked()) return m_szHorz;
    if (IsVertDocked()) return m_szVert;
    return m_szFloat;
}

QSize CZControlBar::sizeHint() const {
    if (DockBarId() == 0) return QDockWidget::sizeHint();
    return StateSize();
}

RowBar CZControlBar::AsRowBar(bool horizontal) const {
    RowBar bar;
    bar.sizing = true;
    bar.minLength = horizontal ? m_szMinHorz.width() : m_szMinVert.height();
    bar.length = horizontal ? m_szHorz.width() : m_szVert.height();
    bar.thickness = horizontal ? m_szHorz.height() : m_szVert.width();
    bar.keepSize = m_bKeepSize;
    return bar;
}

void CZControlBar::TakeRowBar(const RowBar& entry, bool horizontal) {
    if (horizontal) {
        SetHorzSize(QSize(entry.length, entry.thickness));
    } else {
        SetVertSize(QSize(entry.thickness, entry.length));
    }
    m_bKeepSize = entry.keepSize;
}

int CZControlBar::CaptionHeight() const {
    return kPlainCaptionHeight;
}

QMargins CZControlBar::NcCalcClient(UINT dockBarId) const {
    if (m_pHosted != nullptr && (m_dwStyle & kAlignAny) == 0) return {};
    QMargins margins = kFrameMargins;
    if (dockBarId != 0 && dockBarId != kDockBarFloat) margins += kDockedExtra;
    return margins;
}

void CZControlBar::NcPaintGripper(QPainter& painter, const QRect& barRect) {
    const QPalette& pal = palette();
    painter.fillRect(barRect, pal.color(QPalette::Button));
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(barRect.topLeft(), barRect.topRight());
    painter.drawLine(barRect.topLeft(), barRect.bottomLeft());
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(barRect.bottomLeft(), barRect.bottomRight());
    painter.drawLine(barRect.topRight(), barRect.bottomRight());
    const QRect caption(barRect.left() + kCaptionTextX, barRect.top(),
                        barRect.width() - 2 * kCaptionTextX, CaptionHeight());
    painter.setPen(pal.color(QPalette::ButtonText));
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, CaptionText());
}

void CZControlBar::SetHostedWidget(QWidget* child) {
    m_pHosted = child;
    m_pBody->SetHosted(child);
    UpdateFrameMargins();
}

void CZControlBar::UpdateDecoration() {
    m_pTitle->update();
    m_pBody->update();
}

void CZControlBar::UpdateFrameMargins() {
    m_pBody->layout()->setContentsMargins(NcCalcClient(DockBarId()));
    ApplyPinning();
    m_pTitle->updateGeometry();
    UpdateDecoration();
}

void CZControlBar::OnTopLevelChanged(bool floating) {
    if (floating) resize(m_szFloat);
    UpdateFrameMargins();
}

void CZControlBar::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    if (!m_bTrackSizes || !isVisible()) return;
    const QSize size = event->size();
    if (IsHorzDocked()) {
        SetHorzSize(size);
    } else if (IsVertDocked()) {
        SetVertSize(size);
    } else if (isFloating()) {
        SetFloatSize(size);
    }
}

void CZControlBar::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    if (!IsFloating()) m_bKeepSize = true;
}

void CZControlBar::closeEvent(QCloseEvent* event) {
    // A hosted window cannot close the bar; the frame shows and hides it.
    event->ignore();
}
