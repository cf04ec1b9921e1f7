#include "panes/CBottomView.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <algorithm>

#include "panes/PaneCommands.h"
#include "panes/PaneMixer.h"
#include "shell/LangString.h"

CBottomView::CBottomView(CSysParam& param, QWidget* parent)
    : CSkinFormView(param, kTemplateId, parent) {}

std::unique_ptr<QMenu> CBottomView::BuildContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    const auto add = [this, &menu](UINT id, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setData(static_cast<int>(id));
        connect(a, &QAction::triggered, this, [this, id] { Post(id); });
        return a;
    };
    // One item per recording source line of the sound card, as many as the ids allow.
    if (Mixer() != nullptr) {
        const std::vector<std::string> lines = Mixer()->InputLineNames();
        const std::size_t count =
            std::min<std::size_t>(lines.size(), panecmd::kMicLineLast - panecmd::kMicLineFirst + 1);
        for (std::size_t i = 0; i < count; ++i)
            add(panecmd::kMicLineFirst + static_cast<UINT>(i), QString::fromStdString(lines[i]));
        if (count > 0) menu->addSeparator();
    }
    add(panecmd::kRecordingVolumeProgram, QStringLiteral("Recording volume"));
    LangTranslateMenu(menu.get());
    return menu;
}

void CBottomView::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    menu->exec(event->globalPos());
}
