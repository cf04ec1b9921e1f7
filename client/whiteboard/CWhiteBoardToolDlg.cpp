#include "whiteboard/CWhiteBoardToolDlg.h"

#include <QAction>
#include <QBasicTimer>
#include <QCursor>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QToolBar>
#include <algorithm>
#include <cstring>

#include "base/FixedText.h"
#include "shell/CColourPicker.h"
#include "shell/CColourPickerPopup.h"
#include "shell/CImageComboBox.h"
#include "shell/CImageList.h"
#include "shell/LangString.h"
#include "shell/ToolBarResource.h"
#include "whiteboard/CGraphManager.h"
#include "whiteboard/CWhiteBoardWnd.h"
#include "whiteboard/internal/ToolBoxImages.h"

namespace {

// Places of the controls in the strip, left to right, in pixels.
constexpr int kBarWidth = 140;
constexpr int kToolBoxWidth = 44;
constexpr int kStyleBoxWidth = 84;
constexpr int kColourButtonWidth = 84;
constexpr int kGap = 4;
constexpr int kControlTop = 3;
constexpr int kControlHeight = 24;
// Tip texts are cut as the platform's 80-character tip buffer did.
constexpr int kMaxTipCharacters = 79;
// Entry shown at first in the tool box: the Pencil.
constexpr int kFirstToolEntry = 1;

LOGFONTA LogFontFromFont(const QFont& font, const LOGFONTA& base) {
    LOGFONTA lf = base;
    int pixels = font.pixelSize();
    if (pixels <= 0) pixels = static_cast<int>(font.pointSizeF() * 96.0 / 72.0 + 0.5);
    lf.lfHeight = -pixels;
    lf.lfWidth = 0;
    lf.lfWeight = font.weight();
    lf.lfItalic = font.italic() ? 1 : 0;
    // No effects section: underline and strike-out stay as they were.
    const QByteArray face = font.family().toUtf8();
    const std::size_t n =
        Utf8CutLength(std::string_view(face.constData(), face.size()), LF_FACESIZE - 1);
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::memcpy(lf.lfFaceName, face.constData(), n);
    return lf;
}

bool ChooseFontWithDialog(QWidget* owner, LOGFONTA* font) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, FontFromLogFont(*font), owner, QString(),
                                              QFontDialog::DontUseNativeDialog);
    if (ok) *font = LogFontFromFont(chosen, *font);
    return ok;
}

CWhiteBoardToolDlg::FontChooser& FontChooserSlot() {
    static CWhiteBoardToolDlg::FontChooser chooser = ChooseFontWithDialog;
    return chooser;
}

const char* ButtonName(UINT id) {
    switch (id) {
        case ID_WB_OBJECT:
            return "Object";
        case ID_WB_REFRESH:
            return "Refresh";
        case ID_WB_REFRESH_ALL:
            return "Refresh all";
        case ID_WB_FONT:
            return "Font";
        case ID_WB_PASTE:
            return "Paste";
        case ID_WB_OPEN:
            return "Open";
        default:
            return nullptr;
    }
}

}  // namespace

void CWhiteBoardToolDlg::SetFontChooser(FontChooser chooser) {
    FontChooserSlot() = chooser ? std::move(chooser) : FontChooser(ChooseFontWithDialog);
}

CWhiteBoardToolDlg::CWhiteBoardToolDlg(QWidget* parent)
    : QWidget(parent), MessageTarget(this), timer_(std::make_unique<QBasicTimer>()) {}

CWhiteBoardToolDlg::~CWhiteBoardToolDlg() = default;

CGraphManager* CWhiteBoardToolDlg::Model() const {
    return window_ ? &window_->Model() : nullptr;
}

BOOL CWhiteBoardToolDlg::Create(QWidget* parent, CWhiteBoardWnd* window) {
    if (parent != parentWidget()) setParent(parent);
    window_ = window;
    setMouseTracking(true);
    objectMode_ = false;

    int x = 0;
    bar_ = new QToolBar(this);
    CreateToolBarFromResource(this, bar_, kToolBarResource, x, 0, 0);
    // The toolkit's buttons want more room than the bare pictures.
    bar_->resize(std::max(bar_->sizeHint().width(), kBarWidth), bar_->height());
    x += bar_->width() + kGap;

    auto makeBox = [&](std::unique_ptr<CImageList>* images, const QImage& strip, int imageWidth,
                       int entries, int width) {
        *images = std::make_unique<CImageList>();
        (*images)->Create(imageWidth, kToolBoxImageHeight);
        (*images)->Add(strip, kToolBoxImageKey);
        auto* box = new CImageComboBox(this);
        box->m_pImageList = images->get();
        for (int i = 0; i < entries; ++i)
            box->AddString(i);
        box->setGeometry(x, kControlTop, width, kControlHeight);
        x += width + kGap;
        return box;
    };
    toolBox_ = makeBox(&toolImages_, ToolStrip(), kToolImageWidth, kToolCount, kToolBoxWidth);
    widthBox_ = makeBox(&widthImages_, WidthStrip(kWidths.data(), kWidths.size()), kStyleImageWidth,
                        kWidths.size(), kStyleBoxWidth);
    penStyleBox_ = makeBox(&penStyleImages_, PenStyleStrip(kPenStyles.data(), kPenStyles.size()),
                           kStyleImageWidth, kPenStyles.size(), kStyleBoxWidth);
    brushBox_ = makeBox(&brushImages_, BrushStrip(kBrushes.data(), kBrushes.size()),
                        kStyleImageWidth, kBrushes.size(), kStyleBoxWidth);
    connect(toolBox_, &QComboBox::activated, this, [this] { OnToolChanged(); });
    connect(widthBox_, &QComboBox::activated, this, [this] { OnWidthChanged(); });
    connect(penStyleBox_, &QComboBox::activated, this, [this] { OnPenStyleChanged(); });
    connect(brushBox_, &QComboBox::activated, this, [this] { OnBrushChanged(); });

    penColour_ = new CColourPicker(this, IDC_PEN_COLOUR);
    penColour_->setText(QStringLiteral("FRColor"));
    penColour_->setGeometry(x, kControlTop, kColourButtonWidth, kControlHeight);
    x += kColourButtonWidth + kGap;
    fillColour_ = new CColourPicker(this, IDC_FILL_COLOUR);
    fillColour_->setText(QStringLiteral("BKColor"));
    fillColour_->setGeometry(x, kControlTop, kColourButtonWidth, kControlHeight);
    x += kColourButtonWidth + kGap;

    resize(x, kStripHeight);
    LangTranslateWindow(this, TRUE);
    fullRect_ = geometry();
    timer_->start(kCollapseTimerMs, this);

    widthBox_->setCurrentIndex(0);
    penStyleBox_->setCurrentIndex(0);
    toolBox_->setCurrentIndex(kFirstToolEntry);
    brushBox_->setCurrentIndex(0);
    penColour_->SetColour(0x000000);
    fillColour_->SetColour(0xFF0000);
    UpdateToolTips();
    if (window && window->Settings().autoHideTools) autoHide_ = true;
    show();
    return TRUE;
}

void CWhiteBoardToolDlg::SendStyleChanged() {
    if (window_) SendMessage(window_.data(), WM_COMMAND, ID_WB_STYLE_CHANGED, 0);
}

void CWhiteBoardToolDlg::ShowObjectPressed() {
    if (QAction* object = FindToolBarButton(bar_, ID_WB_OBJECT)) {
        object->setCheckable(true);
        object->setChecked(objectMode_);
    }
}

void CWhiteBoardToolDlg::OnToolChanged() {
    CGraphManager* model = Model();
    const int entry = toolBox_->currentIndex();
    if (model && entry >= 0 && entry < kToolCount) model->tool = entry + kFirstBoxTool;
    objectMode_ = false;
    ShowObjectPressed();
}

void CWhiteBoardToolDlg::OnWidthChanged() {
    CGraphManager* model = Model();
    const int entry = widthBox_->currentIndex();
    if (!model || entry < 0 || entry >= static_cast<int>(kWidths.size())) return;
    model->penWidth = kWidths[entry];
    // Styled pens are one pixel wide.
    if (model->penWidth != 1) {
        model->penStyle = PS_SOLID;
        penStyleBox_->setCurrentIndex(0);
    }
    SendStyleChanged();
}

void CWhiteBoardToolDlg::OnPenStyleChanged() {
    CGraphManager* model = Model();
    const int entry = penStyleBox_->currentIndex();
    if (!model || entry < 0 || entry >= static_cast<int>(kPenStyles.size())) return;
    model->penStyle = kPenStyles[entry];
    if (model->penStyle != PS_SOLID) {
        model->penWidth = 1;
        widthBox_->setCurrentIndex(0);
    }
    SendStyleChanged();
}

void CWhiteBoardToolDlg::OnBrushChanged() {
    CGraphManager* model = Model();
    const int entry = brushBox_->currentIndex();
    if (!model || entry < 0 || entry >= static_cast<int>(kBrushes.size())) return;
    model->brushStyle = kBrushes[entry];
    SendStyleChanged();
}

void CWhiteBoardToolDlg::OnColourPicked(COLORREF colour, UINT controlId) {
    CGraphManager* model = Model();
    if (!model) return;
    COLORREF* field = controlId == IDC_PEN_COLOUR    ? &model->penColour
                      : controlId == IDC_FILL_COLOUR ? &model->fillColour
                                                     : nullptr;
    if (!field || *field == colour) return;
    *field = colour;
    SendStyleChanged();
}

void CWhiteBoardToolDlg::OnObject() {
    objectMode_ = !objectMode_;
    if (objectMode_) {
        if (CGraphManager* model = Model()) model->tool = CGraphManager::kToolObject;
        ShowObjectPressed();
    } else {
        OnToolChanged();
    }
}

void CWhiteBoardToolDlg::OnFont() {
    CGraphManager* model = Model();
    if (!model || !window_ || !window_->CanDraw()) return;
    LOGFONTA font = model->font;
    if (!FontChooserSlot()(this, &font)) return;
    model->font = font;
    SendStyleChanged();
}

void CWhiteBoardToolDlg::OnCommand(UINT id) {
    switch (id) {
        case ID_WB_OBJECT:
            OnObject();
            return;
        case ID_WB_FONT:
            OnFont();
            return;
        case ID_WB_REFRESH:
        case ID_WB_REFRESH_ALL:
        case ID_WB_PASTE:
        case ID_WB_OPEN:
            if (!window_ || !window_->CanDraw()) return;
            if (forwarder_)
                forwarder_(id);
            else if (IsMessageTarget(parentWidget()))
                SendMessage(parentWidget(), WM_COMMAND, id, 0);
            else
                window_->OnCommand(id);
            return;
        default:
            return;  // Enter, Escape and kIgnoredCommand among them
    }
}

LRESULT CWhiteBoardToolDlg::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        OnCommand(LoWord(wParam));
    } else if (message == WM_COLOUR_PICKED) {
        OnColourPicked(static_cast<COLORREF>(wParam), static_cast<UINT>(lParam));
    }
    return 0;
}

QString CWhiteBoardToolDlg::ToolTipText(UINT id) const {
    const char* name = ButtonName(id);
    if (!name) return QString();
    QString tip = LangQString(name);
    if (window_) {
        const WhiteboardRights rights = window_->Rights();
        if (rights.adminMode && rights.role == WhiteboardRights::kRoleStudent)
            tip += QStringLiteral("----") + LangQString("Adminstrator mode,can not draw");
    }
    return tip.left(kMaxTipCharacters);
}

void CWhiteBoardToolDlg::UpdateToolTips() {
    if (!bar_) return;
    for (QAction* action : bar_->actions()) {
        const UINT id = action->data().toUInt();
        if (id) action->setToolTip(ToolTipText(id));
    }
}

void CWhiteBoardToolDlg::OnTimerTick(QPoint globalCursor) {
    UpdateToolTips();
    if (!autoHide_ || collapsed_) return;
    const QRect onScreen(mapToGlobal(QPoint(0, 0)), size());
    if (onScreen.contains(globalCursor)) return;
    const QRect r = geometry();
    setGeometry(r.left(), r.bottom() + 1 - kCollapsedHeight, r.width(), kCollapsedHeight);
    collapsed_ = true;
}

void CWhiteBoardToolDlg::Expand() {
    if (!collapsed_) return;
    const QRect r = geometry();
    setGeometry(r.left(), r.bottom() + 1 - fullRect_.height(), r.width(), fullRect_.height());
    collapsed_ = false;
}

void CWhiteBoardToolDlg::mouseMoveEvent(QMouseEvent* event) {
    Expand();
    QWidget::mouseMoveEvent(event);
}

void CWhiteBoardToolDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_->timerId())
        OnTimerTick(QCursor::pos());
    else
        QWidget::timerEvent(event);
}

void CWhiteBoardToolDlg::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape do not close the strip.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
