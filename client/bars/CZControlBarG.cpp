#include "bars/CZControlBarG.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "bars/internal/BarWidgets.h"
#include "shell/LangString.h"

namespace {

constexpr int kPlainStripHeight = 16;
constexpr int kPlainTextX = 6;
constexpr int kCloseButtonSize = 12;
constexpr int kCloseButtonGap = 3;
constexpr int kMinFontPixels = 6;
constexpr int kMaxFontPixels = 72;
const QColor kMeterColour(0x00, 0xFF, 0x00);

QColor FromColorRef(COLORREF c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

void DrawRaisedLine(QPainter& painter, const QPalette& pal, QRect line) {
    painter.fillRect(line, pal.color(QPalette::Button));
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(line.topLeft(), line.topRight());
    painter.drawLine(line.topLeft(), line.bottomLeft());
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(line.bottomLeft(), line.bottomRight());
    painter.drawLine(line.topRight(), line.bottomRight());
}

}  // namespace

CZControlBarG::CZControlBarG(QWidget* parent) : CZControlBar(parent), MessageTarget(this) {
    m_strCaption = LangQString("Video");
    m_font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")});
    m_font.setPixelSize(12);
    m_font.setWeight(QFont::Normal);
    m_levelTimer.setInterval(kLevelTimerMs);
    connect(&m_levelTimer, &QTimer::timeout, this, &CZControlBarG::OnLevelTimer);
}

CZControlBarG::~CZControlBarG() = default;

void CZControlBarG::SetHostedChild(QWidget* child, UINT childId, BOOL gripper, BOOL dragAllowed) {
    m_nChildId = childId;
    m_bGripper = gripper;
    SetDragAllowed(dragAllowed);
    if (child != nullptr) child->setObjectName(QString::asprintf("child-%u", childId));
    SetHostedWidget(child);
}

void CZControlBarG::SetCaptionStyle(const RectValue& levelRect, int fontSize, COLORREF textColour) {
    m_rcLevel = levelRect;
    m_nFontHeight = -fontSize;
    m_font.setPixelSize(std::clamp(std::abs(fontSize), kMinFontPixels, kMaxFontPixels));
    m_crText = textColour;
    UpdateDecoration();
}

void CZControlBarG::SetCaptionBitmap(const QImage& picture, const RectValue& inner, int topCorner,
                                     int bottomCorner) {
    m_skin = bars_internal::MakeSkinFrame(picture, inner, topCorner, bottomCorner);
    m_bHasSkin.store(m_skin.Valid());
    UpdateFrameMargins();
}

void CZControlBarG::SetCaption(const QString& caption) {
    m_strCaption = caption;
    UpdateDecoration();
    if (HostedWidget() != nullptr) HostedWidget()->update();
}

void CZControlBarG::SetHasCloseButton(bool on) {
    m_bCloseButton = on;
    UpdateDecoration();
}

BOOL CZControlBarG::HasGripper() const {
    return m_bGripper && !IsFloating();
}

void CZControlBarG::DrawLevel(int level) {
    const int calls = m_nLevelCalls.fetch_add(1) + 1;
    if (calls % kLevelDrawEvery != 0 || !m_bHasSkin.load()) return;
    m_nLevel.store(level);
    m_bLevelDrawn.store(true);
    // One repaint in flight is enough: it paints whatever level is newest when it runs.
    if (!m_bRepaintQueued.exchange(true))
        QMetaObject::invokeMethod(this, &CZControlBarG::RepaintMeter, Qt::QueuedConnection);
}

void CZControlBarG::RepaintMeter() {
    m_bRepaintQueued.store(false);
    // A meter that already shows this level is not repainted (a silent line stays quiet).
    const int level = m_nLevel.load();
    if (level == m_nDrawnLevel) return;
    m_nDrawnLevel = level;
    const QRect meter = LevelMeterRect();
    if (meter.isEmpty()) return;
    for (QWidget* part : {static_cast<QWidget*>(Title()), static_cast<QWidget*>(Body())}) {
        const QPoint offset = part->mapTo(this, QPoint(0, 0));
        part->update(meter.translated(-offset));
    }
}

void CZControlBarG::OnLevelTimer() {
    if (!m_bLevelDrawn.load()) {
        DrawLevel(0);
        m_nLevelCalls.store(0);
    }
    m_bLevelDrawn.store(false);
}

QRect CZControlBarG::LevelMeterRect() const {
    if (!m_skin.Valid()) return {};
    const QSize picture = m_skin.picture.size();
    return bars_internal::MeterRectOnBar(bars_internal::MeterRectInPicture(m_rcLevel, picture),
                                         picture, size());
}

int CZControlBarG::CaptionHeight() const {
    if (m_skin.Valid()) return m_skin.top;
    if (HasGripper() || isFloating()) return kPlainStripHeight;
    return 0;
}

QMargins CZControlBarG::NcCalcClient(UINT dockBarId) const {
    if (m_skin.Valid()) return {m_skin.left, 0, m_skin.right, m_skin.bottom};
    return CZControlBar::NcCalcClient(dockBarId);
}

QRect CZControlBarG::CloseButtonRect() const {
    const int strip = CaptionHeight();
    if (!m_bCloseButton || strip < kCloseButtonSize / 2) return {};
    const int side = std::min(kCloseButtonSize, strip - 4);
    return {width() - side - kCloseButtonGap, (strip - side) / 2, side, side};
}

void CZControlBarG::OnCloseButton() {
    emit closeClicked();
}

void CZControlBarG::NcPaintGripper(QPainter& painter, const QRect& barRect) {
    if (!m_bTimerStarted) {
        m_bTimerStarted = true;
        m_levelTimer.start();
    }
    const QPalette& pal = palette();
    if (m_skin.Valid()) {
        bars_internal::PaintSkinFrame(painter, m_skin, barRect.size());
        painter.setFont(m_font);
        painter.setPen(FromColorRef(m_crText));
        const int fontPixels = std::abs(m_nFontHeight);
        const int y = (m_skin.top - fontPixels) / 2;
        const QRect close = CloseButtonRect();
        const int textRight = close.isEmpty() ? barRect.width() : close.left();
        painter.drawText(
            QRect(kCaptionTextX, y, std::max(0, textRight - kCaptionTextX), fontPixels + 4),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_strCaption);
        const QRect meter = LevelMeterRect();
        if (!meter.isEmpty()) {
            const QRect source =
                bars_internal::MeterRectInPicture(m_rcLevel, m_skin.picture.size());
            painter.drawImage(meter, m_skin.picture, source);
            const int fill = bars_internal::MeterFill(m_nDrawnLevel, meter.width());
            if (fill > 0)
                painter.fillRect(QRect(meter.left(), meter.top(), fill, meter.height()),
                                 kMeterColour);
        }
    } else {
        painter.fillRect(barRect, pal.color(QPalette::Button));
        painter.setPen(pal.color(QPalette::Dark));
        painter.drawRect(barRect.adjusted(0, 0, -1, -1));
        const int strip = CaptionHeight();
        if (strip > 0) {
            painter.setFont(m_font);
            painter.setPen(pal.color(QPalette::ButtonText));
            const QRect close = CloseButtonRect();
            const int textRight =
                close.isEmpty() ? barRect.width() - kPlainTextX : close.left() - kPlainTextX;
            const QRect textRect(kPlainTextX, 0, std::max(0, textRight - kPlainTextX), strip);
            QRect used;
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             m_strCaption, &used);
            // The gripper: a raised line along the rest of the strip.
            const int gripLeft = used.isEmpty() ? kPlainTextX : used.right() + kPlainTextX;
            const int gripRight = textRight;
            if (gripRight - gripLeft > kGripperWidth)
                DrawRaisedLine(painter, pal,
                               QRect(gripLeft, strip / 2 - 1, gripRight - gripLeft, 3));
        }
    }
    const QRect close = CloseButtonRect();
    if (!close.isEmpty()) {
        painter.setPen(
            QPen(m_skin.Valid() ? FromColorRef(m_crText) : pal.color(QPalette::ButtonText), 1.5));
        const QRect cross = close.adjusted(2, 2, -2, -2);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
    }
}

LRESULT CZControlBarG::OnWindowMessage(UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    if (message == kCaptionMessage) {
        SetCaption(lParam != 0 ? QString::fromUtf8(reinterpret_cast<const char*>(lParam))
                               : LangQString("Video"));
    }
    return 0;
}
