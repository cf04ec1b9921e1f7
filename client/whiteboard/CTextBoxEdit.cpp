#include "whiteboard/CTextBoxEdit.h"

#include <QFontMetricsF>
#include <QScrollBar>
#include <QString>
#include <algorithm>
#include <cmath>

#include "base/FixedText.h"
#include "whiteboard/internal/TextBoxEditWindow.h"

namespace {

std::size_t CountCharacters(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();
         i += Utf8CharLength(static_cast<unsigned char>(text[i])))
        ++n;
    return n;
}

std::string ToCrLf(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QChar('\n'), QStringLiteral("\r\n"));
    return t.toStdString();
}

QString FromCrLf(std::string_view text) {
    QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

}  // namespace

CTextBoxEdit::~CTextBoxEdit() {
    delete window_.data();
}

QWidget* CTextBoxEdit::Window() const {
    return window_.data();
}

BOOL CTextBoxEdit::Create(QWidget* parent, const GraphRect& rect, const QFont& font, int growFlag) {
    grow = growFlag;
    DestroyWindow();
    current_ = rect;
    open_ = true;
    if (parent) {
        auto* window = new TextBoxEditWindow(parent);
        window_ = window;
        window->setGeometry(rect.ToQRect());  // grown to its lines by ApplyFont below
        window->setPlainText(FromCrLf(text));
        window->onEscape = [this] { OnEscape(); };
        QObject::connect(window, &QPlainTextEdit::textChanged, window, [this] {
            SyncFromWindow();
            OnChange();
        });
        window->show();
    }
    ApplyFont(font);
    return TRUE;
}

void CTextBoxEdit::ApplyFont(const QFont& font) {
    font_ = font;
    lineHeightBasis = std::max(font.pixelSize(), 0);
    if (window_) window_->setFont(font);
    OnChange();
    PlaceWindow();
}

std::optional<QSize> CTextBoxEdit::GrownSize(std::string_view text, const QFont& font, int basis) {
    if (CountCharacters(text) >= kMaxGrowCharacters) return std::nullopt;
    const QFontMetricsF metrics(font);
    double w = 0;
    double m = 0;
    double h = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // A character beyond plain ASCII counts as one basis wide.
            w += basis;
            i += Utf8CharLength(c);
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            h += kLineHeightFactor * basis;
            w = 0;
            i += 1;  // the LF is measured as a character of the new line
        } else {
            w += metrics.horizontalAdvance(QChar(c));
            i += 1;
        }
        m = std::max(m, w);
    }
    return QSize(static_cast<int>(m + basis), static_cast<int>(h + kLineHeightFactor * basis + 1));
}

void CTextBoxEdit::OnChange() {
    if (!grow || !open_) return;
    const auto size = GrownSize(text, font_, lineHeightBasis);
    if (!size) return;
    current_.right = current_.left + size->width();
    current_.bottom = current_.top + size->height();
    PlaceWindow();
}

void CTextBoxEdit::PlaceWindow() {
    if (!window_) return;
    // The box keeps its measured size; the window over it is at least as tall as its lines
    // and its frame need, so the line being typed is never cut or scrolled away.
    QRect r = current_.ToQRect();
    const int lines = std::max(window_->blockCount(), 1);
    const int line = static_cast<int>(std::ceil(QFontMetricsF(window_->font()).lineSpacing()));
    const int needed = lines * (line + 1) + 2 * window_->frameWidth() + kEditSlackPixels;
    if (r.height() < needed) r.setHeight(needed);
    window_->setGeometry(r);
    window_->verticalScrollBar()->setValue(0);
    window_->horizontalScrollBar()->setValue(0);
}

void CTextBoxEdit::OnEscape() {
    QWidget* parent = window_ ? window_->parentWidget() : nullptr;
    if (window_) window_->clear();
    text.clear();
    DestroyWindow();
    if (parent) parent->update();
}

void CTextBoxEdit::SyncFromWindow() {
    if (window_) text = ToCrLf(window_->toPlainText());
}

void CTextBoxEdit::DestroyWindow() {
    if (!open_) return;
    SyncFromWindow();
    windowRect = current_;
    open_ = false;
    if (window_) {
        TextBoxEditWindow* window = window_.data();
        window_.clear();
        window->onEscape = nullptr;
        QObject::disconnect(window, nullptr, nullptr, nullptr);
        window->hide();
        window->deleteLater();
    }
}

void CTextBoxEdit::SetFocus() {
    if (window_) window_->setFocus();
}
