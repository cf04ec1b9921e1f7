#include "shell/LangString.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTabBar>
#include <QVariant>
#include <QWidget>
#include <cstdarg>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "platform/DialogService.h"
#include "shell/CImageComboBox.h"
#include "shell/LanguageFile.h"
#include "shell/internal/PrintfConversions.h"

namespace {

LanguageFile& ActiveFile() {
    static LanguageFile file;
    return file;
}

// Each translated text remembers, in a dynamic property of the object that shows it, the
// English text it came from and the translation shown. When the object still shows that
// translation, the next translation starts from the English again; a text the program has
// changed since is taken as the new English.
const char kSourcePrefix[] = "qvLang.";

QByteArray SlotName(const char* slot, int index = -1) {
    QByteArray name = QByteArray(kSourcePrefix) + slot;
    if (index >= 0) name += '.' + QByteArray::number(index);
    return name;
}

QString TranslateSlot(QObject* holder, const QByteArray& slot, const QString& current) {
    QString english = current;
    const QStringList remembered = holder->property(slot.constData()).toStringList();
    if (remembered.size() == 2 && remembered[1] == current) english = remembered[0];
    const QString shown = LangTranslateText(english);
    holder->setProperty(slot.constData(), QStringList{english, shown});
    return shown;
}

void RememberSlot(QObject* holder, const QByteArray& slot, const QString& english,
                  const QString& shown) {
    holder->setProperty(slot.constData(), QStringList{english, shown});
}

bool KeepsItems(const QWidget* widget) {
    return widget != nullptr && widget->property(kLangKeepItemsProperty).toBool();
}

// The one text of a widget that stands for its window text, with its setter.
enum class TextKind { kNone, kButton, kLabel, kGroupBox, kLineEdit };

TextKind KindOf(QWidget* w) {
    if (qobject_cast<QAbstractButton*>(w)) return TextKind::kButton;
    if (qobject_cast<QLabel*>(w)) return TextKind::kLabel;
    if (qobject_cast<QGroupBox*>(w)) return TextKind::kGroupBox;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // The edit field of a spin box shows a number, that of a combo box its current entry,
        // which the box's own items take care of.
        QObject* parent = edit->parent();
        if (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent))
            return TextKind::kNone;
        return TextKind::kLineEdit;
    }
    return TextKind::kNone;
}

QString TextOf(QWidget* w, TextKind kind) {
    switch (kind) {
        case TextKind::kButton:
            return static_cast<QAbstractButton*>(w)->text();
        case TextKind::kLabel:
            return static_cast<QLabel*>(w)->text();
        case TextKind::kGroupBox:
            return static_cast<QGroupBox*>(w)->title();
        case TextKind::kLineEdit:
            return static_cast<QLineEdit*>(w)->text();
        case TextKind::kNone:
            break;
    }
    return {};
}

void SetTextOf(QWidget* w, TextKind kind, const QString& text) {
    if (TextOf(w, kind) == text) return;  // no needless change signals
    switch (kind) {
        case TextKind::kButton:
            static_cast<QAbstractButton*>(w)->setText(text);
            break;
        case TextKind::kLabel:
            static_cast<QLabel*>(w)->setText(text);
            break;
        case TextKind::kGroupBox:
            static_cast<QGroupBox*>(w)->setTitle(text);
            break;
        case TextKind::kLineEdit:
            static_cast<QLineEdit*>(w)->setText(text);
            break;
        case TextKind::kNone:
            break;
    }
}

void TranslateOwnText(QWidget* w) {
    if (w->isWindow() && !w->windowTitle().isEmpty())
        w->setWindowTitle(TranslateSlot(w, SlotName("title"), w->windowTitle()));
    const TextKind kind = KindOf(w);
    if (kind == TextKind::kNone) return;
    const QString current = TextOf(w, kind);
    if (current.isEmpty()) return;  // a picture label or an empty field
    SetTextOf(w, kind, TranslateSlot(w, SlotName("text"), current));
}

// One translation pass; every menu is translated once even when reached twice (as a child
// widget and as an action's submenu).
class Pass {
  public:
    void Menu(QWidget* menuWidget, const QList<QAction*>& actions) {
        if (!done_.insert(menuWidget).second) return;
        for (QAction* action : actions) {
            if (action == nullptr || action->isSeparator()) continue;
            if (!action->text().isEmpty())
                action->setText(TranslateSlot(action, SlotName("text"), action->text()));
            if (QMenu* sub = action->menu()) Menu(sub, sub->actions());
        }
    }

    void Tree(QWidget* w, bool children) {
        if (!done_.insert(w).second) return;
        TranslateOwnText(w);
        if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            LangTranslateTabCtrl(tabs);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            LangTranslateComboBox(combo);
        } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
            LangTranslateListHeader(header);
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            done_.erase(w);
            Menu(bar, bar->actions());
        } else if (auto* menu = qobject_cast<QMenu*>(w)) {
            done_.erase(w);
            Menu(menu, menu->actions());
        }
        if (!children) return;
        // Copied first: translating may not add or remove children, but be safe if it does.
        const QObjectList list = w->children();
        for (QObject* child : list) {
            if (auto* cw = qobject_cast<QWidget*>(child)) Tree(cw, true);
        }
    }

  private:
    std::unordered_set<const QWidget*> done_;
};

// Translates its window each time the window is shown.
class OpenHook : public QObject {
  public:
    explicit OpenHook(QWidget* window) : QObject(window) { window->installEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent())
            LangTranslateWindow(static_cast<QWidget*>(watched), TRUE);
        return false;
    }
};

}  // namespace

std::filesystem::path LangSetFile(const std::filesystem::path& path) {
    return ActiveFile().SetPath(path);
}

std::filesystem::path LangGetFile() {
    return ActiveFile().Path();
}

std::string LangString(std::string_view key) {
    return ActiveFile().Lookup(key);
}

QString LangQString(std::string_view key) {
    return QString::fromStdString(ActiveFile().Lookup(key));
}

QString LangTranslateText(const QString& key) {
    return QString::fromStdString(ActiveFile().Lookup(key.toStdString()));
}

std::string LangFormat(const char* englishFormat) {
    if (englishFormat == nullptr) return {};
    const std::string_view english(englishFormat);
    const std::optional<std::string> value = ActiveFile().Find(english);
    if (value && !value->empty() && PrintfConversions::SameArguments(english, *value))
        return LanguageFile::ExpandLineBreaks(*value);
    return LanguageFile::ExpandLineBreaks(english);
}

std::string LangSprintf(const char* englishFormat, ...) {
    const std::string format = LangFormat(englishFormat);
    va_list args;
    va_start(args, englishFormat);
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format.c_str(), args);
    va_end(args);
    std::string out;
    if (needed > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format.c_str(), again);
        out.assign(buffer.data(), static_cast<std::size_t>(needed));
    }
    va_end(again);
    return out;
}

BOOL LangSetWindowText(QWidget* window, std::string_view key) {
    if (window == nullptr) return FALSE;
    const QString english = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    const QString shown = LangQString(key);
    const TextKind kind = KindOf(window);
    if (kind != TextKind::kNone) {
        SetTextOf(window, kind, shown);
        RememberSlot(window, SlotName("text"), english, shown);
    } else {
        window->setWindowTitle(shown);
        RememberSlot(window, SlotName("title"), english, shown);
    }
    return TRUE;
}

int LangMessageBox(QWidget* owner, std::string_view text, std::string_view caption, UINT flags) {
    const QString shownText = LangQString(text);
    const QString shownCaption = LangQString(caption);
    return DialogService::Current().MessageBox(owner, shownText, shownCaption, flags);
}

void LangTranslateWindow(QWidget* window, BOOL children) {
    if (window == nullptr) return;
    Pass pass;
    pass.Tree(window, children != FALSE);
}

void LangTranslateTabCtrl(QTabBar* tabs) {
    if (tabs == nullptr || KeepsItems(tabs) || KeepsItems(tabs->parentWidget())) return;
    for (int i = 0; i < tabs->count(); ++i) {
        const QString current = tabs->tabText(i);
        if (current.isEmpty()) continue;
        const QString shown = TranslateSlot(tabs, SlotName("tab", i), current);
        if (shown != current) tabs->setTabText(i, shown);
    }
}

void LangTranslateListHeader(QHeaderView* header) {
    if (header == nullptr || header->orientation() != Qt::Horizontal) return;
    if (KeepsItems(header) || KeepsItems(header->parentWidget())) return;
    QAbstractItemModel* model = header->model();
    if (model == nullptr) return;
    for (int i = 0; i < model->columnCount(); ++i) {
        const QString current = model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        if (current.isEmpty()) continue;
        const QString shown = TranslateSlot(header, SlotName("column", i), current);
        if (shown != current) model->setHeaderData(i, Qt::Horizontal, shown, Qt::DisplayRole);
    }
}

void LangTranslateComboBox(QComboBox* combo) {
    if (combo == nullptr || KeepsItems(combo)) return;
    if (auto* image = qobject_cast<CImageComboBox*>(combo); image && image->IsOwnerDraw()) return;
    // setItemText keeps each entry's place, data and the current entry.
    for (int i = 0; i < combo->count(); ++i) {
        const QString current = combo->itemText(i);
        if (current.isEmpty()) continue;
        const QString shown = TranslateSlot(combo, SlotName("item", i), current);
        if (shown != current) combo->setItemText(i, shown);
    }
}

void LangTranslateMenu(QMenu* menu) {
    if (menu == nullptr) return;
    Pass pass;
    pass.Menu(menu, menu->actions());
}

void LangTranslateMenu(QMenuBar* menuBar) {
    if (menuBar == nullptr) return;
    Pass pass;
    pass.Menu(menuBar, menuBar->actions());
}

void LangTranslateOnOpen(QWidget* window) {
    if (window == nullptr) return;
    new OpenHook(window);  // owned by window
}

void LangTranslateMenuOnOpen(QMenu* menu) {
    if (menu == nullptr) return;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { LangTranslateMenu(menu); });
}

std::string LangGetLanguageName() {
    return ActiveFile().LanguageName();
}
