#include "screen/CScreenPenWnd.h"

#include <QCloseEvent>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "shell/LangString.h"
#include "whiteboard/LogFont.h"

using namespace screenpen;

namespace {

QFont EngineFont(const PenFont& f) {
    LOGFONTA lf;
    lf.lfHeight = std::clamp(f.height, -1000, 1000);
    lf.lfWeight = std::clamp(f.weight, 0, 1000);
    lf.lfItalic = f.italic;
    lf.lfUnderline = f.underline;
    lf.lfStrikeOut = f.strikeOut;
    std::memcpy(lf.lfFaceName, f.face.data(), std::min<std::size_t>(f.face.size(), 31));
    return FontFromLogFont(lf);
}

}  // namespace

// ---- the text edit ----

CScreenPenEdit::CScreenPenEdit(QWidget* parent, const QRect& rect, const QFont& font)
    : QPlainTextEdit(parent) {
    setGeometry(rect);
    setFrameStyle(QFrame::Box);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SetEditFont(font);
    connect(this, &QPlainTextEdit::textChanged, this, &CScreenPenEdit::AutoSize);
    show();
    setFocus();
}

void CScreenPenEdit::SetEditFont(const QFont& font) {
    setFont(font);
    charHeight_ = std::max(1, QFontMetrics(font).height());
    AutoSize();
}

void CScreenPenEdit::AutoSize() {
    const QFontMetrics m(font());
    int widest = 0, lines = 0;
    for (const QString& line : toPlainText().split('\n')) {
        widest = std::max(widest, m.horizontalAdvance(line));
        ++lines;
    }
    resize(widest + 2 * charHeight_, static_cast<int>(1.2 * charHeight_ * std::max(1, lines)) + 6);
}

void CScreenPenEdit::Close() {
    if (done_) return;
    done_ = true;
    const QString text = toPlainText();
    const QSize size = this->size();
    hide();
    deleteLater();
    emit closed(text, size);
}

void CScreenPenEdit::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ControlModifier)) {
        Close();
        return;
    }
    if (enter) {
        insertPlainText("\n");
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        clear();
        Close();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---- the overlay ----

CScreenPenWnd::CScreenPenWnd(const QRect& screen, const QImage& capture, CommandSink sink,
                             bool withPalette)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      sink_(std::move(sink)) {
    setObjectName("CScreenPenWnd");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(QString::fromUtf8("电子白板"));
    engine_.Create(screen.size(), capture.isNull() ? nullptr : &capture);
    setGeometry(screen);
    UpdateCursor();
    show();
    raise();
    if (withPalette) {
        palette_ = new CScreenPenDlg(this, &engine_, screen);
        palette_->show();
        palette_->raise();
    }
}

CScreenPenWnd::~CScreenPenWnd() {
    if (palette_) delete palette_.data();
}

void CScreenPenWnd::Send(std::span<const BYTE> command) {
    if (sink_ && !command.empty()) sink_(command);
}

void CScreenPenWnd::FlushFreehand() {
    std::vector<PenPoint> points = engine_.TakeFreehand();
    const std::vector<BYTE> command = EncodeFreehand(engine_.settings, points);
    Send(command);
}

QCursor CScreenPenWnd::ToolCursor(int tool) {
    constexpr int kSize = 32;
    if (tool != kToolPencil && tool != kToolEraser && tool != kToolFiller)
        return QCursor(tool == kToolText ? Qt::IBeamCursor : Qt::CrossCursor);
    QPixmap picture(kSize, kSize);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, 1));
    QPoint hot;
    if (tool == kToolPencil) {
        // A slanted pencil, its tip at the bottom left.
        const QPolygon body({{2, 29}, {5, 20}, {22, 3}, {28, 9}, {11, 26}});
        p.setBrush(QColor(250, 200, 60));
        p.drawPolygon(body);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygon({{2, 29}, {4, 23}, {8, 27}}));
        hot = QPoint(2, 29);
    } else if (tool == kToolEraser) {
        // A slanted block, its rubbing edge at the bottom left.
        p.setBrush(QColor(240, 240, 240));
        p.drawPolygon(QPolygon({{2, 22}, {16, 8}, {26, 18}, {12, 30}}));
        p.setBrush(QColor(220, 90, 120));
        p.drawPolygon(QPolygon({{16, 8}, {22, 2}, {30, 12}, {26, 18}}));
        hot = QPoint(4, 24);
    } else {
        // A tipped paint can, the paint dripping from its lip at the bottom left.
        p.setBrush(QColor(160, 160, 170));
        p.drawPolygon(QPolygon({{8, 14}, {18, 4}, {29, 15}, {19, 25}}));
        p.setBrush(Qt::black);
        p.drawEllipse(QPoint(5, 24), 3, 5);
        hot = QPoint(5, 29);
    }
    p.end();
    return QCursor(picture, hot.x(), hot.y());
}

void CScreenPenWnd::UpdateCursor() {
    setCursor(ToolCursor(engine_.settings.tool));
}

void CScreenPenWnd::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    engine_.PaintLive(p, event->rect());
}

void CScreenPenWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    UpdateCursor();
    if (engine_.TextEntry()) return;
    engine_.OnLButtonDown(event->position().toPoint().x(), event->position().toPoint().y());
    dragging_ = true;
}

void CScreenPenWnd::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    const QPoint at = event->position().toPoint();
    update(engine_.OnMouseMove(at.x(), at.y()));
    if (IsFreehandTool(engine_.settings.tool) && engine_.FreehandCount() >= kFreehandFlushPoints)
        FlushFreehand();
}

void CScreenPenWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (engine_.TextEntry()) {
        // A click while typing only ends the entry.
        if (edit_) edit_->Close();
        dragging_ = false;
        return;
    }
    if (!dragging_) return;
    dragging_ = false;
    const QPoint at = event->position().toPoint();
    if (IsFreehandTool(engine_.settings.tool)) {
        // The last segment goes with this stroke: a full buffer first, then the rest.
        if (engine_.FreehandCount() >= kFreehandFlushPoints - 1) FlushFreehand();
        update(engine_.OnLButtonUp(at.x(), at.y()));
        FlushFreehand();
        return;
    }
    const std::vector<BYTE> command = engine_.BuildCommand(false);
    Send(command);
    update(engine_.OnLButtonUp(at.x(), at.y()));
    if (engine_.TextEntry()) {
        edit_ = new CScreenPenEdit(this, engine_.TextRect(), EngineFont(engine_.settings.font));
        connect(edit_, &CScreenPenEdit::closed, this,
                [this](QString text, QSize size) { OnTextClosed(text, size); });
    }
}

void CScreenPenWnd::OnTextClosed(const QString& text, QSize size) {
    const std::string bytes = text.toLocal8Bit().toStdString();
    engine_.BeginText(bytes, size);
    Send(engine_.BuildCommand(false));
    update(engine_.FinishText(bytes).adjusted(-2, -2, 2, 2));
}

void CScreenPenWnd::OnPaletteCommand(UINT id) {
    switch (id) {
        case kCmdBlackBoard:
            engine_.FillBoard(0x000000);
            Send(EncodeBoardOp(kOpBlackBoard));
            update();
            break;
        case kCmdWhiteBoard:
            engine_.FillBoard(0xFFFFFF);
            Send(EncodeBoardOp(kOpWhiteBoard));
            update();
            break;
        case kCmdRefresh:
            engine_.ClearDrawing();
            Send(EncodeBoardOp(kOpClear));
            update();
            break;
        case kCmdExit:
            close();
            break;
        default:
            break;
    }
    UpdateCursor();
}

void CScreenPenWnd::closeEvent(QCloseEvent* event) {
    event->accept();
    if (closed_) return;
    closed_ = true;
    if (edit_) edit_->Close();
    engine_.FreeResources();
    if (palette_) palette_->hide();
    Send(EncodeBoardOp(kOpClosed));
}

// ---- the palette ----

namespace {

struct ButtonDef {
    UINT id;
    const char* name;
    const char* mark;  // drawn on the button
};

constexpr ButtonDef kTools[] = {
    {33200, "Pencil", "✎"},
    {33201, "Line", "╱"},
    {33205, "Arrow", "➚"},
    {33202, "Eraser", "⌫"},
    {33206, "Rectangle", "▭"},
    {33207, "Round rectangle", "▢"},
    {33208, "Ellipse", "◯"},
    {33245, "Refresh", "⟳"},
    {33209, "Filled rectangle", "■"},
    {33210, "Filled round rectangle", "▣"},
    {33211, "Filled ellipse", "●"},
    {33203, "Filler", "◍"},
    {33240, "1Line width", "1"},
    {33241, "2line width", "2"},
    {33242, "3line width", "3"},
    {33243, "Dash", "┅"},
    {33183, "Blackboard", "B"},
    {33184, "Whiteboard", "W"},
    {33204, "Text", "A"},
    {33246, "Font", "F"},
};

struct ColourDef {
    UINT id;
    DWORD ref;
};

constexpr ColourDef kColours[] = {
    {33220, 0x000000}, {33221, 0xFFFFFF}, {33222, 0x808080}, {33223, 0xC0C0C0},
    {33224, 0x000080}, {33225, 0x0000FF}, {33226, 0x008080}, {33227, 0x00FFFF},
    {33228, 0x008000}, {33229, 0x00FF00}, {33230, 0x808000}, {33231, 0xFFFF00},
};

int ToolOf(UINT id) {
    switch (id) {
        case 33200:
            return kToolPencil;
        case 33201:
            return kToolLine;
        case 33205:
            return kToolArrow;
        case 33202:
            return kToolEraser;
        case 33206:
            return kToolRect;
        case 33207:
            return kToolRoundRect;
        case 33208:
            return kToolEllipse;
        case 33209:
            return kToolFilledRect;
        case 33210:
            return kToolFilledRoundRect;
        case 33211:
            return kToolFilledEllipse;
        case 33203:
            return kToolFiller;
        case 33204:
            return kToolText;
        default:
            return 0;
    }
}

QIcon Swatch(DWORD ref) {
    QPixmap pix(16, 15);
    pix.fill(QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
                    static_cast<int>((ref >> 16) & 0xFF)));
    QPainter p(&pix);
    p.setPen(Qt::darkGray);
    p.drawRect(0, 0, 15, 14);
    return QIcon(pix);
}

}  // namespace

CScreenPenDlg::CScreenPenDlg(CScreenPenWnd* overlay, CScreenPenEngine* engine, const QRect& screen)
    : QWidget(overlay, Qt::Tool | Qt::WindowStaysOnTopHint), overlay_(overlay), engine_(engine) {
    setObjectName("CScreenPenDlg");
    setWindowTitle(LangQString("Electro-ferula"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    auto* colours = new QGroupBox(this);
    auto* colourGrid = new QGridLayout(colours);
    colourGrid->setSpacing(1);
    int i = 0;
    for (const ColourDef& c : kColours) {
        auto* b = new QToolButton(colours);
        b->setObjectName(QString::number(c.id));
        b->setIcon(Swatch(c.ref));
        b->setCheckable(true);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, id = c.id] { OnCommand(id); });
        colourGrid->addWidget(b, i / 6, i % 6);
        ++i;
    }
    auto* tools = new QGroupBox(this);
    auto* toolGrid = new QGridLayout(tools);
    toolGrid->setSpacing(1);
    i = 0;
    for (const ButtonDef& t : kTools) {
        auto* b = new QToolButton(tools);
        b->setObjectName(QString::number(t.id));
        b->setText(QString::fromUtf8(t.mark));
        b->setToolTip(LangQString(t.name));
        b->setAutoRaise(true);
        b->setCheckable(ToolOf(t.id) != 0 || (t.id >= 33240 && t.id <= 33243));
        connect(b, &QToolButton::clicked, this, [this, id = t.id] { OnCommand(id); });
        toolGrid->addWidget(b, i / 4, i % 4);
        ++i;
    }
    layout->addWidget(colours);
    layout->addWidget(tools);
    chooseFont = [this](QFont* font) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, *font, this);
        if (ok) *font = chosen;
        return ok;
    };
    adjustSize();
    move(screen.right() + 1 - width(), screen.bottom() + 1 - height() - 25);
    CheckGroup(33220, 33233, 33225);
    CheckGroup(33200, 33211, 33200);
    CheckGroup(33240, 33242, 33241);
}

QToolButton* CScreenPenDlg::Button(UINT id) const {
    return findChild<QToolButton*>(QString::number(id));
}

void CScreenPenDlg::CheckGroup(UINT first, UINT last, UINT id) {
    for (UINT b = first; b <= last; ++b)
        if (QToolButton* button = Button(b)) button->setChecked(b == id);
}

void CScreenPenDlg::SetColour(UINT id) {
    for (const ColourDef& c : kColours) {
        if (c.id != id) continue;
        engine_->settings.pen = c.ref;
        engine_->settings.second = c.ref;
        CheckGroup(33220, 33233, id);
    }
}

void CScreenPenDlg::SetTool(UINT id) {
    engine_->settings.tool = static_cast<BYTE>(ToolOf(id));
    CheckGroup(33200, 33211, id);
    // The text tool sits outside the tools' range: its button follows the tool.
    if (QToolButton* text = Button(33204)) text->setChecked(id == 33204);
}

void CScreenPenDlg::OnCommand(UINT id) {
    if (ToolOf(id) != 0) {
        SetTool(id);
    } else if (id >= 33220 && id <= 33233) {
        SetColour(id);
    } else {
        switch (id) {
            case 33240:
                engine_->settings.width = 1;
                CheckGroup(33240, 33242, id);
                break;
            case 33241:
            case 33242:
                engine_->settings.width = id == 33241 ? 2 : 5;
                CheckGroup(33240, 33242, id);
                engine_->settings.style = 0;
                dash_ = false;
                if (QToolButton* b = Button(33243)) b->setChecked(false);
                break;
            case 33243:
                dash_ = !dash_;
                if (dash_) {
                    // Dashes are drawn only with one-pixel pens.
                    engine_->settings.width = 1;
                    CheckGroup(33240, 33242, 33240);
                    engine_->settings.style = 1;
                } else {
                    engine_->settings.style = 0;
                }
                if (QToolButton* b = Button(33243)) b->setChecked(dash_);
                break;
            case CScreenPenWnd::kCmdBlackBoard:
                engine_->settings.tool = kToolPencil;
                if (overlay_) overlay_->OnPaletteCommand(id);
                SetColour(33221);
                SetTool(33200);
                break;
            case CScreenPenWnd::kCmdWhiteBoard:
                engine_->settings.tool = kToolPencil;
                if (overlay_) overlay_->OnPaletteCommand(id);
                SetColour(33220);
                SetTool(33200);
                break;
            case CScreenPenWnd::kCmdRefresh:
                if (overlay_) overlay_->OnPaletteCommand(id);
                break;
            case 33246: {
                QFont font = EngineFont(engine_->settings.font);
                if (!chooseFont || !chooseFont(&font)) break;
                PenFont& f = engine_->settings.font;
                const int px = font.pixelSize() > 0 ? font.pixelSize()
                                                    : static_cast<int>(font.pointSizeF() * 96 / 72);
                f.height = -std::max(1, px);
                f.weight = std::clamp(font.weight() * 100 / 100, 100, 900);
                f.italic = font.italic() ? 1 : 0;
                f.underline = font.underline() ? 1 : 0;
                f.strikeOut = font.strikeOut() ? 1 : 0;
                f.face = font.family().toLocal8Bit().left(31).toStdString();
                if (overlay_ && overlay_->Edit()) overlay_->Edit()->SetEditFont(EngineFont(f));
                break;
            }
            default:
                break;
        }
    }
}

void CScreenPenDlg::closeEvent(QCloseEvent* event) {
    // The close box ends the annotation: the overlay closes and takes the palette along.
    event->ignore();
    if (closing_) return;
    closing_ = true;
    if (overlay_) overlay_->OnPaletteCommand(CScreenPenWnd::kCmdExit);
    hide();
}
