#include "shell/ToolBarResource.h"

#include <QAction>
#include <QFile>
#include <QPixmap>
#include <QToolBar>

#include "platform/WindowMessages.h"
#include "shell/CDIB.h"
#include "shell/internal/TransparentStretchBlt.h"

// The shell's resources live in a static library: naming their initialiser links them in.
static void InitShellResources() {
    Q_INIT_RESOURCE(shell);
}

namespace {

constexpr int kHeaderWords = 4;
constexpr COLORREF kPictureKey = RGB(255, 0, 255);

WORD WordAt(const QByteArray& data, int index) {
    const auto* p = reinterpret_cast<const BYTE*>(data.constData()) + 2 * index;
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

}  // namespace

BOOL ParseToolBarResource(const QByteArray& data, TOOLBAR_RESOURCE* out) {
    if (!out || data.size() < 2 * kHeaderWords) return FALSE;
    TOOLBAR_RESOURCE r;
    r.version = WordAt(data, 0);
    r.width = WordAt(data, 1);
    r.height = WordAt(data, 2);
    const int count = WordAt(data, 3);
    if (r.version != kToolBarResourceVersion || r.width == 0 || r.height == 0) return FALSE;
    if (data.size() < 2 * (kHeaderWords + count)) return FALSE;
    r.ids.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        r.ids.push_back(WordAt(data, kHeaderWords + i));
    *out = std::move(r);
    return TRUE;
}

void EnsureShellResources() {
    static const bool once = [] {
        InitShellResources();
        return true;
    }();
    (void)once;
}

QString ToolBarResourcePath(UINT id) {
    EnsureShellResources();
    return QStringLiteral(":/shell/toolbar/%1.tbr").arg(id);
}

QString BitmapResourcePath(UINT id) {
    EnsureShellResources();
    return QStringLiteral(":/shell/bitmap/%1.bmp").arg(id);
}

BOOL CreateToolBarFromResource(QWidget* parent, QToolBar* bar, UINT resourceId, int x, int y,
                               UINT bitmapId) {
    if (!bar) return FALSE;
    QFile file(ToolBarResourcePath(resourceId));
    if (!file.open(QIODevice::ReadOnly)) return FALSE;
    TOOLBAR_RESOURCE r;
    if (!ParseToolBarResource(file.readAll(), &r)) return FALSE;
    const int n = static_cast<int>(r.ids.size());

    if (parent != bar->parentWidget()) bar->setParent(parent);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setIconSize(QSize(r.width, r.height));
    bar->setGeometry(x, y, (r.width + kToolBarButtonExtraWidth) * n,
                     r.height + kToolBarExtraHeight);

    // Pictures n at most, one after another in the strip; a missing strip leaves the buttons
    // without pictures.
    CDIB strip;
    QImage pictures;
    if (strip.Load(BitmapResourcePath(bitmapId ? bitmapId : resourceId))) {
        pictures = KeyedImage(strip.ToImage(), kPictureKey);
    }
    int image = 0;
    for (WORD id : r.ids) {
        if (id == 0) {
            bar->addSeparator();
            continue;
        }
        QAction* action = bar->addAction(QString());
        action->setData(static_cast<uint>(id));
        action->setEnabled(true);
        const QRect cell(image * r.width, 0, r.width, r.height);
        if (!pictures.isNull() && image < n && pictures.rect().contains(cell)) {
            action->setIcon(QIcon(QPixmap::fromImage(pictures.copy(cell))));
        }
        ++image;
        QObject::connect(action, &QAction::triggered, bar, [bar, id] {
            SendMessage(bar->parentWidget(), WM_COMMAND, MakeWParam(id, 0), HandleParam(bar));
        });
    }
    bar->show();
    return TRUE;
}

QAction* FindToolBarButton(QToolBar* bar, UINT id) {
    if (!bar) return nullptr;
    for (QAction* a : bar->actions()) {
        if (!a->isSeparator() && a->data().toUInt() == id) return a;
    }
    return nullptr;
}
